-- The demo game group "game": its name and rules text, for the hall's list,
-- and the entries of its scripts, which the hall runs (GXGame.DoGXPScript)
-- in this order once it has read this file.
GAME_INFO = {
  name = "五子棋",
  players = 2,
  rules = "黑白双方轮流落子，黑方先行；先在横、竖或斜方向连成恰好五子者胜，六子以上的长连不算；棋盘下满无人连五为和棋。",
  scripts = {
    "Game\\UI\\Board.luac",
    "Game\\Script\\Rules.luac",
    "Game\\Script\\Packets.luac",
    "Game\\Script\\View.luac",
  },
}
