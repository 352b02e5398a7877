-- Where the hall puts its parts (a 1024 x 724 window).
HALL_LAYOUT = {
  rooms = { x = 50, y = 180, cols = 4, dx = 106, dy = 120, size = 96 },
  chat = { x = 516, y = 170, lineH = 24 },
  input = { x = 512, y = 588 },
  buttons = {
    { value = "rooms", x = 40, y = 630, w = 110, h = 32, caption = "刷新房间", image = "Hall\\Image\\btn_rooms.png" },
    { value = "music", x = 160, y = 630, w = 110, h = 32, caption = "音乐开关", image = "Hall\\Image\\btn_music.png" },
    { value = "shot", x = 280, y = 630, w = 110, h = 32, caption = "截图", image = "Hall\\Image\\btn_shot.png" },
    { value = "back", x = 874, y = 12, w = 110, h = 32, caption = "返回登录", image = "Hall\\Image\\btn_back.png" },
    { value = "send", x = 924, y = 630, w = 80, h = 32, caption = "发送", image = "Hall\\Image\\btn_send.png" },
    { value = "hello", x = 510, y = 630, w = 120, h = 32, caption = "大家好！" },
    { value = "play", x = 640, y = 630, w = 140, h = 32, caption = "有人来一局吗？" },
    { value = "auto", x = 400, y = 630, w = 100, h = 32, caption = "自动登录" },
    { value = "enter", x = 350, y = 524, w = 110, h = 32, caption = "进入", image = "Hall\\Image\\btn_rooms.png" },
    { value = "reconnect", x = 790, y = 630, w = 120, h = 32, caption = "重新连接" },
  },
}
