-- The demo game group "game": its name and rules text, for the hall's list.
GAME_INFO = {
  name = "五子棋",
  players = 2,
  rules = "黑白双方轮流落子，先在横、竖或斜方向连成五子者胜。",
}
