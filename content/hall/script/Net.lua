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
--   1007 -> enter a room, 1008 <- its game server (the game's Packets.lua)
--   1101 -> head picture request on the picture connection: UINT8 head
--   1102 <- UINT8 head, UINT32 n, n bytes of a bitmap
Net = {
  ROOM_REQUEST = 1001, ROOM_LIST = 1002, CHAT = 1003, CHAT_BROADCAST = 1004,
  NOTICE_REQUEST = 1005, NOTICE = 1006, GAME_ADDRESS = 1008, HEAD_REQUEST = 1101, HEAD = 1102,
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

-- Bytes of the body not read yet. Counts and lengths in a packet are the
-- sender's word only: every read of a list or a length checks them against
-- what is left, so a damaged or hostile packet cannot make the hall read on
-- past its end (reads past the body give nothing) or loop for long.
function Net.Left(packet)
  return GXPacket.Size(packet) - GXPacket.Rpos(packet)
end

-- One room of the list: UINT32 id, UINT16 players, WCHAR name of 16 units.
Net.ROOM_BYTES = 4 + 2 + 16 * 2

-- The rooms the list holds; as many as its body has, whatever its count says.
function Net.ReadRooms(packet)
  local rooms = {}
  if Net.Left(packet) < 2 then return rooms end
  local count = GXPacket.Read(packet, GXPacket.UINT16, 0)
  for i = 1, count do
    if Net.Left(packet) < Net.ROOM_BYTES then break end
    local id = GXPacket.Read(packet, GXPacket.UINT32, 0)
    local players = GXPacket.Read(packet, GXPacket.UINT16, 0)
    local name = GXPacket.Read(packet, GXPacket.WCHAR, 16)
    rooms[i] = { id = id, players = players, name = name }
  end
  return rooms
end

-- Nickname and text, or nil for a body too short to hold them.
function Net.ReadChat(packet)
  if Net.Left(packet) < (13 + 64) * 2 then return nil end
  local nickname = GXPacket.Read(packet, GXPacket.WCHAR, 13)
  local text = GXPacket.Read(packet, GXPacket.WCHAR, 64)
  return nickname, text
end

-- The notice as a table: { title = "...", items = { [1] = "...", ... } }.
-- nil when the body is shorter than its length says.
function Net.ReadNotice(packet)
  if Net.Left(packet) < 2 then return nil end
  local n = GXPacket.Read(packet, GXPacket.UINT16, 0)
  if n > Net.Left(packet) then return nil end
  local xml = GXPacket.Read(packet, GXPacket.ACHAR, n)
  return GXXml.XML2LuaTable(xml)
end

-- Saves the picture as DownLoad\Head\headN.bmp; the name, or nil.
function Net.SaveHead(packet)
  if Net.Left(packet) < 5 then return nil end
  local head = GXPacket.Read(packet, GXPacket.UINT8, 0)
  local n = GXPacket.Read(packet, GXPacket.UINT32, 0)
  local name = "head" .. head .. ".bmp"
  if n > 0 and n <= Net.Left(packet) and GXSocket.SaveToFile(0, name, n, packet) then
    return "DownLoad\\Head\\" .. name
  end
  return nil
end
