Hall\Script\Util.lua
Hall\Script\Net.lua
