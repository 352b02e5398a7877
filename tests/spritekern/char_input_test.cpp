// Typed characters: CharText without Lua, through the script table, and
// the character events of input-method text and keys without a key code.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest/QTest>

#include "char_text.h"
#include "engine_fixture.h"

namespace {

// Expected texts are raw CP936 bytes, so 0x4F60 becomes the two bytes C4 E3. The code is a signed
// 64-bit number, which lets -1 and 0x110000 reach CharText unchanged; like control characters,
// lone surrogates and characters outside the code page, they give an empty text.
TEST(CharText, GivesTheCharacterInTheCodePage) {
  struct Case {
    std::int64_t code;
    std::string text;
  } cases[] = {
      {'a', "a"},
      {' ', " "},
      {0x4F60, "\xC4\xE3"},  // 你
      {0xFF01, "\xA3\xA1"},  // ！
      {13, ""},
      {8, ""},
      {0x7F, ""},
      {0x85, ""},  // control characters
      {0xD800, ""},
      {0xDFFF, ""},   // lone surrogates
      {0x1F600, ""},  // no CP936 form
      {-1, ""},
      {0x110000, ""},
      {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(spritekern::CharText(c.code), c.text) << c.code;
}

TEST_F(EngineTest, CharTextInTheScriptTable) {
  lua_State* L = luaL_newstate();
  engine->RegisterScriptFunctions(L);
  // 20320 is 0x4F60 in decimal. The colon call passes the Spritekern table itself as first
  // argument, so the function has to find the 65 behind it. A string that is no number gives an
  // empty text, not a script error.
  ASSERT_EQ(luaL_dostring(L, "a = Spritekern.CharText(20320) b = Spritekern:CharText(65) c = Spritekern.CharText('x')"),
            0)
      << lua_tostring(L, -1);
  for (auto [name, want] : {std::pair{"a", "\xC4\xE3"}, {"b", "A"}, {"c", ""}}) {
    lua_getglobal(L, name);
    // lua_tostring gives null for nil, which STREQ tells apart from "", so `c` must really be an
    // empty string.
    EXPECT_STREQ(lua_tostring(L, -1), want) << name;
    lua_pop(L, 1);
  }
  lua_close(L);
}

TEST_F(EngineTest, InputMethodTextAndKeysWithoutAKeyCodeBecomeCharacterEvents) {
  QWidget window;
  window.resize(64, 48);
  ASSERT_TRUE(engine->AttachWindow(&window));
  window.show();
  QWidget* canvas = window.findChild<QWidget*>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->testAttribute(Qt::WA_InputMethodEnabled));
  // Drains the receiver: each recorded event must be a press with key code 0, and its value is
  // taken as one UTF-16 unit. Clearing the list lets the next call see only newer events.
  auto characters = [&] {
    std::u16string text;
    for (const EngineEvent& e : receiver.events) {
      EXPECT_EQ(e.kind, ENGINE_EVENT_KEY);
      EXPECT_EQ(e.key.keyCode, 0);
      EXPECT_EQ(e.key.pressed, 1);
      text.push_back(char16_t(e.key.value));
    }
    receiver.events.clear();
    return text;
  };

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你好"));
  QApplication::sendEvent(canvas, &commit);
  EXPECT_EQ(characters(), u"你好");
  QInputMethodEvent composing(QStringLiteral("ni"), {});  // still being composed: nothing
  QApplication::sendEvent(canvas, &composing);
  EXPECT_EQ(characters(), u"");

  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
  QApplication::sendEvent(canvas, &press);
  // The release carries the same text as the press, yet one character is expected for the pair:
  // only the press types.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
  QApplication::sendEvent(canvas, &release);
  EXPECT_EQ(characters(), u"中");

  // A key that types two units: its key event, then the characters.
  QKeyEvent two(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("ab"));
  QApplication::sendEvent(canvas, &two);
  ASSERT_EQ(receiver.events.size(), 3u);
  EXPECT_EQ(receiver.events[0].key.keyCode, 65);
  EXPECT_EQ(receiver.events[0].key.value, 0);
  // The key event has code 65 and would fail the key code check in `characters`, so it is taken
  // out first.
  receiver.events.erase(receiver.events.begin());
  EXPECT_EQ(characters(), u"ab");

  // The keyboard switch silences committed input-method text too, not just keys.
  engine->SetSwitch(ENGINE_SWITCH_KEYBOARD, false);
  QApplication::sendEvent(canvas, &commit);
  EXPECT_TRUE(receiver.events.empty());
}

}  // namespace
