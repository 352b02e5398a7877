-- Layout of the demo game's board: 15 lines of 15, 20 pixels apart.
GAME_BOARD = { lines = 15, spacing = 20, x = 10, y = 10, image = "Game\\Image\\board.png" }
