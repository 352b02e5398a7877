/*
 * Tests SoundManager with generated audio files and real playback, first through C++ and then
 * through the Lua table SHMusic. The mixer runs on its own time, so a sound has two states:
 * ChannelActive tells whether the mixer is playing it, and `playing` is the manager's own record.
 * The two can differ until PollSounds brings the record up to date by dropping a finished one-shot
 * sound or restarting a looping one. Focus changes also take effect at a poll, so the tests set
 * the focus and then poll. The option bytes are shared with the manager, and a change made after
 * its construction counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/audio_files.h"
#include "lua_state.h"
#include "media/sound.h"
#include "platform/codepage.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace {

using testsupport::TempFolder;
using testsupport::WaitFor;

// Holds the folder and the options that the managers use. Each test creates its manager as a
// local, so it is gone before the options it reads are destroyed.
class SoundTest : public ::testing::Test {
 protected:
  std::u16string Wide(const std::filesystem::path& p) { return platform::Utf8ToWide(p.string()); }
  // A WAV tone of `ms` milliseconds, as a path for Create.
  std::u16string Tone(const std::string& name, int ms) {
    // The file is written before the path is returned, so the result can go straight to Create.
    testsupport::WriteWav(folder / name, ms);
    return Wide(folder / name);
  }
  // A fatal gtest assertion needs a function returning void, so this one records the failure and
  // returns 0, an id that the manager's calls ignore.
  std::int32_t CreateOrFail(SoundManager& sounds, const std::u16string& path) {
    std::optional<std::int32_t> id = sounds.Create(path);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  // Waits for the mixer to reach the end of the sound (no poll meanwhile).
  bool WaitForEnd(const SoundManager& sounds, std::int32_t id) {
    // A sound that is no longer found does not count as ended, so one dropped too early makes the
    // wait fail instead of passing unnoticed.
    return WaitFor([&] {
      const Sound* s = sounds.Find(id);
      return s && !s->ChannelActive();
    });
  }

  TempFolder folder;
  OptionsData options;
};

TEST_F(SoundTest, OpensWavOggAndMp3) {
  SoundManager sounds(options);
  testsupport::WriteOgg(folder / "tone.ogg", 200);
  testsupport::WriteMp3(folder / "quiet.mp3", 300);
  std::optional<std::int32_t> wav = sounds.Create(Tone("tone.wav", 200));
  std::optional<std::int32_t> ogg = sounds.Create(Wide(folder / "tone.ogg"));
  std::optional<std::int32_t> mp3 = sounds.Create(Wide(folder / "quiet.mp3"));
  // Stops the test here, because the lines below dereference all three results.
  ASSERT_TRUE(wav && ogg && mp3);
  EXPECT_EQ(*wav, 1);
  EXPECT_EQ(*ogg, 2);
  EXPECT_EQ(*mp3, 3);
  // The tolerance depends on the format: 5 ms for the WAV, 30 ms for the Ogg, and for the 300 ms
  // MP3 just a lower bound of 150, as MP3 audio is coded in whole frames.
  EXPECT_NEAR(sounds.Find(*wav)->DurationMs(), 200, 5);
  EXPECT_NEAR(sounds.Find(*ogg)->DurationMs(), 200, 30);
  EXPECT_GT(sounds.Find(*mp3)->DurationMs(), 150u);
}

TEST_F(SoundTest, FilesThatCannotBeOpenedGiveNoResult) {
  SoundManager sounds(options);
  std::ofstream(folder / "notes.txt") << "these are not the samples you are looking for\n";
  std::ofstream(folder / "empty.wav");
  std::ofstream(folder / "cut.wav") << "RIFF\x24\x00\x00\x00WAVEfmt ";
  // A directory with a .wav name: the extension alone must not be enough to open something.
  std::filesystem::create_directory(folder / "folder.wav");
  for (const char* name : {"missing.wav", "notes.txt", "empty.wav", "cut.wav", "folder.wav"}) {
    EXPECT_FALSE(sounds.Create(Wide(folder / name)).has_value()) << name;
  }
  EXPECT_FALSE(sounds.Create(u"").has_value());
  EXPECT_EQ(sounds.Count(), 0u);
  // Failed opens use up no id. The value is the last id given out, not the coming one: it is 0
  // here, and 3 in IdsKeepRisingAfterClear once id 3 exists.
  EXPECT_EQ(sounds.NextSoundId(), 0);
}

TEST_F(SoundTest, CreateTracesTheFileAndRemoveTracesTheRemoval) {
  SoundManager sounds(options);
  std::u16string path = Tone("a.wav", 100);
  // Captures both the trace of Create and that of Remove; the text is searched piece by piece
  // below.
  testing::internal::CaptureStderr();
  std::int32_t id = CreateOrFail(sounds, path);
  sounds.Remove(id);
  sounds.Remove(id);  // gone: no second trace
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("添加文件:"), std::string::npos) << err;
  // One separator throughout, as scripts write paths.
  std::string shown = platform::WideToUtf8(path);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  EXPECT_NE(err.find("添加文件:\n\n" + shown + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find(std::string(34, '+')), std::string::npos) << err;
  // Keeps the position of the first removal heading so that the search two lines down can start
  // just after it and prove there is no second one.
  std::size_t removed = err.find("删除文件:");
  EXPECT_NE(removed, std::string::npos) << err;
  EXPECT_EQ(err.find("删除文件:", removed + 1), std::string::npos) << err;
  EXPECT_NE(err.find("- - - - - - - - - - - - - - - - - - - -"), std::string::npos) << err;
  EXPECT_EQ(sounds.Count(), 0u);
}

TEST_F(SoundTest, PlayWithGameSoundOffRemovesTheId) {
  SoundManager sounds(options);
  // Set after the manager was built, so the switch has to be read at the time of the call.
  options.bytes[10] = 0;  // bGameSound off
  std::int32_t id = CreateOrFail(sounds, Tone("a.wav", 300));
  sounds.Play(id);
  // Play with the switch off does more than stay silent: it removes the sound. The Stop and
  // LoopPlay below therefore meet an unknown id.
  EXPECT_EQ(sounds.Find(id), nullptr);
  EXPECT_FALSE(sounds.IsPlaying(id));
  sounds.Stop(id);
  sounds.LoopPlay(id);
  EXPECT_EQ(sounds.Count(), 0u);
}

TEST_F(SoundTest, LoopPlayWithBkSoundOffNeitherPlaysNorLoops) {
  SoundManager sounds(options);
  options.bytes[8] = 0;  // bBkSound off
  std::int32_t id = CreateOrFail(sounds, Tone("a.wav", 300));
  sounds.LoopPlay(id);
  const Sound* s = sounds.Find(id);
  // Unlike Play with its switch off, a refused LoopPlay keeps the sound, with both flags still
  // false.
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->looping);
  EXPECT_FALSE(s->playing);
  EXPECT_FALSE(s->ChannelActive());
  // Switched on later, a regained focus resumes only looping sounds: not this one.
  options.bytes[8] = 1;
  sounds.SetMainWindowFocused(true);
  sounds.PollSounds();
  EXPECT_TRUE(sounds.FocusActive());
  EXPECT_FALSE(s->ChannelActive());
  // Passes over this sound, since the refused LoopPlay never marked it as looping.
  sounds.PlayLooping(true);
  EXPECT_FALSE(s->ChannelActive());
}

TEST_F(SoundTest, OneShotSoundIsDroppedAtTheFirstPollAfterItsEnd) {
  SoundManager sounds(options);
  // Long enough that the poll right after Play comes before the end, even
  // on a loaded machine.
  std::int32_t id = CreateOrFail(sounds, Tone("a.wav", 1500));
  sounds.Play(id);
  EXPECT_TRUE(sounds.IsPlaying(id));
  EXPECT_TRUE(sounds.Find(id)->ChannelActive());
  sounds.PollSounds();  // still playing: kept
  EXPECT_TRUE(sounds.IsPlaying(id));
  ASSERT_TRUE(WaitForEnd(sounds, id));
  // The mixer has finished, but the manager's record changes only with the poll below.
  EXPECT_TRUE(sounds.IsPlaying(id));  // nobody polled yet
  testing::internal::CaptureStderr();
  // The removal at a natural end is traced, in contrast to the silent drop on focus loss.
  sounds.PollSounds();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sounds.Find(id), nullptr);
  EXPECT_FALSE(sounds.IsPlaying(id));
  EXPECT_NE(err.find("删除文件:"), std::string::npos);
}

TEST_F(SoundTest, LoopingSoundRestartsAfterItsEnd) {
  SoundManager sounds(options);
  // Long enough that the check right after the poll comes before the next end.
  std::int32_t id = CreateOrFail(sounds, Tone("loop.wav", 400));
  sounds.LoopPlay(id);
  const Sound* s = sounds.Find(id);
  ASSERT_TRUE(s && s->looping && s->playing);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(WaitForEnd(sounds, id)) << round;
    sounds.PollSounds();
    // The same pointer shows that the sound is restarted in place, not created anew, so `s` stays
    // valid through the rounds.
    ASSERT_EQ(sounds.Find(id), s) << round;
    EXPECT_TRUE(s->ChannelActive()) << round;  // started again from the beginning
    EXPECT_TRUE(sounds.IsPlaying(id));
  }
}

// Stopped between its end and the next poll: the poll rewinds it but does
// not start it again; the next LoopPlay plays it from the beginning.
TEST_F(SoundTest, LoopingSoundStoppedAtItsEndStaysStopped) {
  SoundManager sounds(options);
  std::int32_t id = CreateOrFail(sounds, Tone("loop.wav", 300));
  sounds.LoopPlay(id);
  const Sound* s = sounds.Find(id);
  ASSERT_TRUE(WaitForEnd(sounds, id));
  // The end has been reached but not yet polled. Stop clears `playing`, and the poll must respect
  // that and not treat the end as a reason to restart.
  sounds.Stop(id);
  sounds.PollSounds();
  ASSERT_EQ(sounds.Find(id), s) << "a looping sound is kept";
  EXPECT_FALSE(s->playing);
  EXPECT_FALSE(s->ChannelActive());
  sounds.PollSounds();
  EXPECT_FALSE(s->ChannelActive()) << "no second completion notice";
  sounds.LoopPlay(id);
  EXPECT_TRUE(s->playing);
  EXPECT_TRUE(s->ChannelActive());
}

TEST_F(SoundTest, StopPausesAndPlayResumes) {
  SoundManager sounds(options);
  std::int32_t id = CreateOrFail(sounds, Tone("a.wav", 2000));
  sounds.Play(id);
  // A paused sound has an inactive channel just like a finished one, so the poll below must tell
  // the two apart; otherwise it would drop this sound and Play could not resume it.
  sounds.Stop(id);
  const Sound* s = sounds.Find(id);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->playing);
  EXPECT_FALSE(s->ChannelActive());
  sounds.PollSounds();  // a paused sound has not ended
  ASSERT_EQ(sounds.Find(id), s);
  sounds.Play(id);
  EXPECT_TRUE(s->playing);
  EXPECT_TRUE(s->ChannelActive());
}

TEST_F(SoundTest, FocusLossStopsLoopingAndDropsOneShotSounds) {
  SoundManager sounds(options);
  std::int32_t music = CreateOrFail(sounds, Tone("music.wav", 3000));
  std::int32_t effect = CreateOrFail(sounds, Tone("effect.wav", 3000));
  std::int32_t idle = CreateOrFail(sounds, Tone("idle.wav", 3000));
  sounds.LoopPlay(music);
  sounds.Play(effect);
  // The focus is gained and polled first, so that losing it afterwards is a real change.
  sounds.SetMainWindowFocused(true);
  sounds.PollSounds();
  EXPECT_TRUE(sounds.FocusActive());

  sounds.SetMainWindowFocused(false);
  // Captured to prove a silence: the two sounds disappear in this poll without a removal heading.
  testing::internal::CaptureStderr();
  sounds.PollSounds();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(sounds.FocusActive());
  EXPECT_EQ(sounds.Find(effect), nullptr);
  EXPECT_EQ(sounds.Find(idle), nullptr);  // not playing, but not looping either
  EXPECT_EQ(err.find("删除文件:"), std::string::npos) << "dropped without a trace";
  const Sound* m = sounds.Find(music);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->playing);
  EXPECT_FALSE(m->ChannelActive());

  sounds.SetMainWindowFocused(true);
  sounds.PollSounds();
  EXPECT_TRUE(sounds.FocusActive());
  // `m` may still be used because the looping sound was stopped, not dropped; its looping mark is
  // what lets the regained focus start it again.
  EXPECT_TRUE(m->playing);
  EXPECT_TRUE(m->ChannelActive());
}

TEST_F(SoundTest, FocusReturnWithBkSoundOffResumesNothing) {
  SoundManager sounds(options);
  std::int32_t music = CreateOrFail(sounds, Tone("music.wav", 3000));
  sounds.LoopPlay(music);
  sounds.SetMainWindowFocused(true);
  sounds.PollSounds();
  sounds.SetMainWindowFocused(false);
  sounds.PollSounds();
  options.bytes[8] = 0;
  sounds.SetMainWindowFocused(true);
  sounds.PollSounds();
  // While the switch is off the manager does not take up the focused state. The regained focus
  // stays pending, which is why a later poll can resume the music without another focus call.
  EXPECT_FALSE(sounds.FocusActive());
  EXPECT_FALSE(sounds.Find(music)->ChannelActive());
  // Once the switch is back on, the next poll resumes it.
  options.bytes[8] = 1;
  sounds.PollSounds();
  EXPECT_TRUE(sounds.FocusActive());
  EXPECT_TRUE(sounds.Find(music)->ChannelActive());
}

TEST_F(SoundTest, PlayLoopingRunsOnlyLoopingSoundsAndOnlyWithATrueFlag) {
  SoundManager sounds(options);
  std::int32_t music = CreateOrFail(sounds, Tone("music.wav", 3000));
  std::int32_t effect = CreateOrFail(sounds, Tone("effect.wav", 3000));
  sounds.LoopPlay(music);
  // Stop clears `playing` but keeps the looping mark, by which PlayLooping finds the sound again.
  sounds.Stop(music);
  sounds.PlayLooping(false);
  EXPECT_FALSE(sounds.IsPlaying(music));
  EXPECT_FALSE(sounds.Find(music)->ChannelActive());
  sounds.PlayLooping(true);
  EXPECT_TRUE(sounds.IsPlaying(music));
  EXPECT_TRUE(sounds.Find(music)->ChannelActive());
  // The effect was created but never started with LoopPlay, so it is not a looping sound and stays
  // silent.
  EXPECT_FALSE(sounds.IsPlaying(effect));
  EXPECT_FALSE(sounds.Find(effect)->ChannelActive());
}

TEST_F(SoundTest, IdsKeepRisingAfterClear) {
  SoundManager sounds(options);
  std::u16string path = Tone("a.wav", 100);
  EXPECT_EQ(CreateOrFail(sounds, path), 1);
  // The same path opened twice gives two sounds with separate ids.
  EXPECT_EQ(CreateOrFail(sounds, path), 2);
  sounds.Play(1);
  sounds.Clear();
  EXPECT_EQ(sounds.Count(), 0u);
  EXPECT_FALSE(sounds.IsPlaying(1));
  // The count goes on from 2 to 3 after Clear, so an old id still held by a script cannot hit a
  // newer sound.
  EXPECT_EQ(CreateOrFail(sounds, path), 3);
  EXPECT_EQ(sounds.NextSoundId(), 3);
}

TEST_F(SoundTest, UnknownIdsAndIdZeroDoNothing) {
  SoundManager sounds(options);
  std::int32_t id = CreateOrFail(sounds, Tone("a.wav", 300));
  for (std::int32_t bad : {0, -1, 99}) {
    sounds.Play(bad);
    sounds.LoopPlay(bad);
    sounds.Stop(bad);
    sounds.Remove(bad);
    EXPECT_FALSE(sounds.IsPlaying(bad));
  }
  // Removing unknown ids must not touch the one real sound, and playing them must not start it.
  EXPECT_EQ(sounds.Count(), 1u);
  EXPECT_FALSE(sounds.IsPlaying(id));
}

TEST_F(SoundTest, DeletedFileDoesNotDisturbThePoll) {
  SoundManager sounds(options);
  std::u16string path = Tone("gone.wav", 60);
  std::int32_t id = CreateOrFail(sounds, path);
  // The file disappears between Create and Play; reaching the end and dropping the sound must work
  // without it.
  std::filesystem::remove(folder / "gone.wav");
  sounds.Play(id);
  ASSERT_TRUE(WaitForEnd(sounds, id));
  sounds.PollSounds();
  EXPECT_EQ(sounds.Count(), 0u);
}

TEST_F(SoundTest, WithoutAnAudioDeviceNothingOpensAndNothingFails) {
  // A live manager would already hold the device, and the changed driver name would then have no
  // effect.
  ASSERT_EQ(SoundManager::Current(), nullptr) << "the device is opened per process";
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // Copied at once, since setenv may invalidate the pointer that getenv returned.
  std::string restore = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    // Lives in its own block so that it is destroyed before the variable is restored and the
    // second manager opens the device.
    SoundManager sounds(options);
    std::u16string path = Tone("a.wav", 100);
    EXPECT_FALSE(sounds.Create(path).has_value());
    // With no device these calls and polls have nothing to act on; they only have to return
    // normally.
    sounds.Play(1);
    sounds.LoopPlay(1);
    sounds.PlayLooping(true);
    sounds.SetMainWindowFocused(true);
    sounds.PollSounds();
    sounds.SetMainWindowFocused(false);
    sounds.PollSounds();
    sounds.Clear();
    EXPECT_EQ(sounds.NextSoundId(), 0);
  }
  if (saved) {
    setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
  } else {
    // A variable that was not set before is removed again, as an empty value would not be the same
    // state.
    unsetenv("SDL_AUDIODRIVER");
  }
  // The device opens again once a driver is there.
  SoundManager sounds(options);
  EXPECT_TRUE(sounds.Create(Tone("b.wav", 100)).has_value());
}

TEST_F(SoundTest, ScriptTable) {
  // Must exist before the chunk runs: the script is never handed a manager and works on the
  // current one.
  SoundManager sounds(options);
  mediatest::LuaState lua;
  std::string path = (folder / "s.wav").string();
  testsupport::WriteWav(folder / "s.wav", 2000);
  lua_pushstring(lua.get(), path.c_str());
  lua_setglobal(lua.get(), "path");
  // select('#', ...) counts results and so tells no value from nil. A failed Create returns
  // nothing at all. IsPlaying returns false for an unknown id such as 99, but nothing for 0 or a
  // text that is not a number.
  ASSERT_EQ(lua.Run(R"(
    for _, name in ipairs({"Create", "Play", "LoopPlay", "Stop", "IsPlaying", "PlayGroudMusic",
                           "PlayAll", "Remove", "Clear"}) do
      assert(type(SHMusic[name]) == "function", name)
    end
    id = SHMusic.Create(path)
    assert(id == 1)
    assert(select('#', SHMusic.Create(path .. ".missing")) == 0)
    assert(select('#', SHMusic.Create({})) == 0)
    assert(select('#', SHMusic.Create()) == 0)
    assert(select('#', SHMusic.Create(12)) == 0)  -- a number is a name; no such file
    assert(SHMusic.IsPlaying(id) == false)
    SHMusic:LoopPlay(id)                  -- a method call: the id is still the last argument
    assert(SHMusic.IsPlaying(id) == true)
    SHMusic.Stop(tostring(id))            -- a numeric text reads as the number
    assert(SHMusic.IsPlaying(id) == false)
    SHMusic.PlayAll(false)
    assert(SHMusic.IsPlaying(id) == false)
    SHMusic.PlayGroudMusic(true)
    assert(SHMusic.IsPlaying(id) == true)
    assert(SHMusic.IsPlaying(99) == false)
    assert(select('#', SHMusic.IsPlaying(0)) == 0)
    assert(select('#', SHMusic.IsPlaying("x")) == 0)
    SHMusic.Play("x"); SHMusic.Remove({}); SHMusic.Stop()
    assert(SHMusic.IsPlaying(id) == true)
    SHMusic.Remove(id)
    assert(SHMusic.IsPlaying(id) == false)
    second = SHMusic.Create(path)
    SHMusic.Clear()
    third = SHMusic.Create(path)
  )"),
            "");
  // The first sound had id 1 and was removed, the second was cleared, and neither id is given out
  // again; just the third is left to count.
  EXPECT_EQ(lua.Number("second"), 2);
  EXPECT_EQ(lua.Number("third"), 3);
  EXPECT_EQ(sounds.Count(), 1u);
}

TEST(SoundScriptWithoutManager, CallsDoNothing) {
  // With no manager Create still returns no value and IsPlaying still returns false, so scripts
  // need no special case.
  ASSERT_EQ(SoundManager::Current(), nullptr);
  mediatest::LuaState lua;
  EXPECT_EQ(lua.Run(R"(
    assert(select('#', SHMusic.Create("a.wav")) == 0)
    SHMusic.Play(1); SHMusic.LoopPlay(1); SHMusic.Stop(1); SHMusic.Remove(1)
    SHMusic.PlayAll(true); SHMusic.PlayGroudMusic(true); SHMusic.Clear()
    assert(SHMusic.IsPlaying(1) == false)
  )"),
            "");
}

}  // namespace
