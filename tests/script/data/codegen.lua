-- Constructs whose compiled code takes the less common shapes: loops whose
-- expressions jump, captures of loop variables, breaks out of blocks with
-- upvalues, open results of calls and varargs, conditions as values. Runs
-- without libraries and returns one text that sums up what it computed.
local out = {}
local function put(v) out[#out + 1] = v end
local function join(t, n)
  local s = ""
  for i = 1, n or #t do s = s .. "," .. tostringish(t[i]) end
  return s
end
function tostringish(v)
  if v == nil then return "nil" elseif v == true then return "T" elseif v == false then return "F" end
  return v .. ""
end

-- An iterator without the base library.
local function iter(t, i)
  i = i + 1
  local v = t[i]
  if v ~= nil then return i, v end
end
local function values(t) return iter, t, 0 end

local a, b, c = 1, 2, nil
-- A generic for whose last expression is a condition: the jump over the
-- loaded booleans goes straight to TFORLOOP.
local n = 0
for i, v in iter, {5, 6, 7}, (a < b) and 0 or 1 do n = n + i * v end
put(n)
for i in iter, {1, 2}, (a > b) or c or 0 do n = n + i end
put(n)

-- Numeric loops with jumping bounds, negative and fractional steps, nested.
local s = 0
for i = (a < b) and 1 or 2, (c or 3), (a == 1) and 1 or -1 do
  for j = i, 1, -1 do s = s + j end
  for k = 0, 1, 0.5 do s = s + k end
end
put(s)
for i = 10, 1 do s = -1 end
put(s)

-- Loop variables captured, then broken out of.
local fs = {}
for i = 1, 5 do
  local j = i * 2
  fs[#fs + 1] = function() return i + j end
  if i == 3 then break end
end
local t = 0
for _, f in values(fs) do t = t + f() end
put(t)
local w = 0
while true do
  local x = w
  fs[1] = function() return x end
  w = w + 1
  if w > 3 then break end
end
put(fs[1]())
repeat
  local y = w
  fs[2] = function() return y end
  w = w - 1
until y < 2
put(fs[2]())

-- Open results: varargs and calls as last arguments, items and returns.
local function pack(...) return {...}, select and 0 or 0 end
local function three() return 1, 2, 3 end
local function count(...)
  local t = {...}
  return #t, ...
end
put(join({count(three())}))
put(join({count(three(), three())}))
put(join(pack(three(), 4, three())))
local function tail(...) return count(...) end
put(join({tail(7, 8)}))
local function first(...) return (...) end
put(first(9, 10))

-- Conditions as values, and/or chains, not, comparisons.
local cond = {a < b, a > b, not c, c and 1 or 2, a == 1 and b == 2, (c or a) <= b, not (a < b) or b}
put(join(cond, 7))

-- Closures several levels deep sharing upvalues.
local function counter()
  local k = 0
  return function()
    return function()
      k = k + 1
      return k
    end
  end
end
local inc = counter()()
inc()
inc()
put(inc())

-- Method calls and long concatenations.
local obj = {v = "o"}
function obj:m(x, y) return self.v .. x .. y end
put(obj:m("a", "b") .. "c" .. 1 .. 2)

return join(out)
