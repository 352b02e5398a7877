Hall\Script\Util.lua
Hall\Script\Net.lua
Hall\Script\HallWnd.lua
