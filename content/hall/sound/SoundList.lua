-- The hall's sounds: name -> file in the installation folder (the media
-- player opens files, so the sounds are installed beside the archive).
SOUND_LIST = {
  music = "Hall\\Sound\\bk_music.wav",
  click = "Hall\\Sound\\click.wav",
  chat = "Hall\\Sound\\chat.wav",
  welcome = "Hall\\Sound\\welcome.wav",
}
