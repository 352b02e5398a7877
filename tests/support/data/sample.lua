-- Exercises every constant type, nested functions, upvalues, varargs and locals.
local greeting = "hello"
local function sum(first, ...)
  local total = first
  local args = {...}
  for i = 1, #args do total = total + args[i] end
  return total
end
local function counter()
  local n = 0
  return function() n = n + 1; return n end
end
local next_value = counter()
next_value()
local flags = { yes = true, no = false, none = nil, pi = 3.25 }
local parts = {}
for i = 1, 3 do parts[#parts + 1] = greeting .. i end
return sum(1, 2, 3), next_value(), flags.yes, flags.pi, parts[3]
