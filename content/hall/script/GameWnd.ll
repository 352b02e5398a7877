Hall\Script\Version.lua
Hall\Script\Util.lua
Hall\Script\Net.lua
Hall\Script\Rooms.lua
Hall\Script\Chat.lua
Hall\Script\Effects.lua
Hall\Script\Clock.lua
Hall\Script\HallWnd.lua
