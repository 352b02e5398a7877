on[0] = function(conn, body)
  local a, b = body:Read("UINT8", 0), body:Read("ACHAR", 3)
  Log(tostring(a) .. tostring(b) .. conn:Role() .. conn:SylId() .. body:Size() .. #body:Bytes())
  conn:Send(1, 0, { { T = "TIME", V = { 2024, 1, 2, 3, 4, 5, 6, 7 } }, { T = "GAMECODE", V = { 1, 2, 3, 4 } } })
  conn:SendAll(2, 4, { { T = "DOUBLE", V = 1.5 } })
  conn:Close()
end
on[4242] = function(conn, body) local s = string.rep("x", 100) for i = 1, 10 do s = s .. s end end
on[4246] = function(conn, body) local t = nil; t.x = 1 end
on[4247] = function(conn, body) while true do end end
