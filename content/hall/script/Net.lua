-- The hall's packets. Requests go out as schema tables (GXSocket.SendHall)
-- or as packets built field by field (GXPacket + GXSocket.TCPSend); answers
-- arrive in l_GameWnd:lf_PacketMessage and are read with GXPacket.Read.
--
--   1001 -> room list request (empty)
--   1002 <- UINT16 count, per room UINT32 id, UINT16 players, WCHAR name (16)
--   1003 -> chat: WCHAR text (63 units and the terminator)
--   1004 <- chat broadcast: WCHAR nickname (13), WCHAR text (64)
--   1005 -> notice request (empty)
--   1006 <- UINT16 n, ACHAR n: an XML notice
--   1101 -> head picture request on the picture connection: UINT8 head
--   1102 <- UINT8 head, UINT32 n, n bytes of a bitmap
Net = {
  ROOM_REQUEST = 1001, ROOM_LIST = 1002, CHAT = 1003, CHAT_BROADCAST = 1004,
  NOTICE_REQUEST = 1005, NOTICE = 1006, HEAD_REQUEST = 1101, HEAD = 1102,
  -- Connection states of CODE_CONNECTION events (lf_SystemMessage).
  CODE_CONNECTION = 4, CONNECTED = 1, FAILED = 2, CLOSED = 3,
}

function Net.RequestRooms()
  return GXSocket.SendHall(Net.ROOM_REQUEST, 0, {})
end

function Net.RequestNotice()
  return GXSocket.SendHall(Net.NOTICE_REQUEST, 0, {})
end

function Net.SendChat(text)
  return GXSocket.SendHall(Net.CHAT, 0, { { T = "WCHAR", L = 63, V = text } })
end

-- Built by hand: GXPacket.New, Write, TCPSend, Delete.
function Net.RequestHead(head)
  local packet = GXPacket.New(Net.HEAD_REQUEST, 1)
  GXPacket.Write(packet, GXPacket.UINT8, 0, head)
  GXSocket.TCPSend(GXSocket.SOCKET_PIC, packet)
  GXPacket.Delete(packet)
end

function Net.ReadRooms(packet)
  local rooms = {}
  local count = GXPacket.Read(packet, GXPacket.UINT16, 0)
  for i = 1, count do
    local id = GXPacket.Read(packet, GXPacket.UINT32, 0)
    local players = GXPacket.Read(packet, GXPacket.UINT16, 0)
    local name = GXPacket.Read(packet, GXPacket.WCHAR, 16)
    rooms[i] = { id = id, players = players, name = name }
  end
  return rooms
end

function Net.ReadChat(packet)
  local nickname = GXPacket.Read(packet, GXPacket.WCHAR, 13)
  local text = GXPacket.Read(packet, GXPacket.WCHAR, 64)
  return nickname, text
end

-- The notice as a table: { title = "...", items = { [1] = "...", ... } }.
function Net.ReadNotice(packet)
  local n = GXPacket.Read(packet, GXPacket.UINT16, 0)
  local xml = GXPacket.Read(packet, GXPacket.ACHAR, n)
  return GXXml.XML2LuaTable(xml)
end

-- Saves the picture as DownLoad\Head\headN.bmp; the name, or nil.
function Net.SaveHead(packet)
  local head = GXPacket.Read(packet, GXPacket.UINT8, 0)
  local n = GXPacket.Read(packet, GXPacket.UINT32, 0)
  local name = "head" .. head .. ".bmp"
  if n > 0 and GXSocket.SaveToFile(0, name, n, packet) then
    return "DownLoad\\Head\\" .. name
  end
  return nil
end
