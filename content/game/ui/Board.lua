-- Where the demo game puts its parts in the 1024 x 724 hall window, its
-- pictures and its sounds. The board picture is 15 lines of 15, 36 pixels
-- apart, with a margin of 28 pixels around them.
GAME_BOARD = {
  lines = 15, spacing = 36, margin = 28,
  x = 40, y = 90,  -- the board picture's top-left corner
  panel = { x = 670, y = 96 },
  images = {
    background = "Game\\Image\\game_bg.png",
    board = "Game\\Image\\board.png",
    black = "Game\\Image\\black.png",
    white = "Game\\Image\\white.png",
    last = "Game\\Image\\last.png",
    five = "Game\\Image\\five.png",
    button = "Game\\Image\\btn_game.png",
  },
  burst = { file = "Game\\Image\\burst.psi", texture = "Game\\Image\\spark.png", rect = "0,0,32,32" },
  buttons = {
    { value = "game_again", x = 690, y = 580, w = 130, h = 36, caption = "再来一局" },
    { value = "game_back", x = 850, y = 580, w = 130, h = 36, caption = "返回大厅" },
  },
}

-- The game's sounds: files beside the game's archives (the media player
-- opens files), under the installation folder.
GAME_SOUNDS = {
  stone = "Game\\Sound\\stone.wav",
  win = "Game\\Sound\\win.wav",
}
