// The login model: server list from "server.luac", account histories,
// server choice and the login connection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <fstream>
#include <iterator>
#include "core/gx_app.h"
#include "stores/stores.h"
#include "support/install_fixture.h"
#include "login/login_event.h"
#include "core/window_message_ids.h"
#include "phase_driver.h"
#include "platform/window_messages.h"

namespace {

// Each call loads one script through a new CGXLoginEvent, so the map starts empty for every case.
// The map comes back by value and outlives the temporary install folder. A failed load is recorded
// by EXPECT_TRUE, but the function still returns what the event holds.
std::map<std::u16string, std::string> ServersOf(const std::string& script) {
  testsupport::InstallFolder folder;
  folder.WriteArchive({{"server.luac", script}});
  CGXLoginEvent event;
  EXPECT_TRUE(event.LoadServerList());
  return event.Servers();
}

}  // namespace

// Keys are EnName followed by a number from 1 to Count, and values come from the Address field
// with the same number. In the second case both entries would make DX1: the first one keeps it, so
// only DX2 comes from the second entry.
TEST(LoginEvent, ServerListFromTheServerScript) {
  using Map = std::map<std::u16string, std::string>;
  // The later rows cover loose data. A missing or zero Count yields no server, a Count without its
  // address yields an empty one, and entries that are not tables are passed over. Count = "1"
  // works as a number and the address 80 becomes the text "80". A script without Login_Server
  // still counts as loaded.
  struct Case {
    const char* script;
    Map expected;
  } cases[] = {
      {R"(Login_Server = { { EnName = "DX", Count = 2, Address1 = "a:1", Address2 = "b:2" } })",
       Map{{u"DX1", "a:1"}, {u"DX2", "b:2"}}},
      {R"(Login_Server = { { EnName = "DX", Count = 1, Address1 = "first:1" },
                          { EnName = "DX", Count = 2, Address1 = "second:1", Address2 = "second:2" } })",
       Map{{u"DX1", "first:1"}, {u"DX2", "second:2"}}},
      {R"(Login_Server = { { EnName = "WT", Address1 = "x:1" }, { EnName = "LT", Count = 0 },
                          { EnName = "CN", Count = 1 } })",
       Map{{u"CN1", ""}}},
      {R"(Other = 1)", Map{}},
      {R"(Login_Server = { 5, "text", { EnName = "DX", Count = "1", Address1 = 80 } })", Map{{u"DX1", "80"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ServersOf(c.script), c.expected) << c.script;
}

TEST(LoginEvent, MissingArchiveOrEntryLeavesTheMapAlone) {
  testsupport::InstallFolder folder;
  CGXLoginEvent event;
  EXPECT_FALSE(event.LoadServerList());
  // Now the archive exists but lacks server.luac, which fails just as the missing archive did
  // above.
  folder.WriteArchive({{"Login.luac", "A = 1"}});
  EXPECT_FALSE(event.LoadServerList());
  EXPECT_TRUE(event.Servers().empty());
  event.SetServer(u"DX1", 1);
  EXPECT_FALSE(event.ConnectLogin());  // not in the map: nothing happens
}

TEST(LoginEvent, HistoryRules) {
  QComboBox box;
  box.setEditable(true);
  CGXLoginEvent event;
  event.History0() = {u"alpha01", u"beta002", u"gamma03"};
  ASSERT_TRUE(event.FillAccountBox(&box));
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_FALSE(event.FillAccountBox(nullptr));

  box.clear();
  // The box ends up as name00, the four inserted names, then name01 onwards. Its first 20 rows
  // therefore stop at name15 (1 + 4 + 15), and dropping "ab" and "abc" leaves 18.
  for (int i = 0; i < 25; ++i) box.addItem(QString("name%1").arg(i, 2, 10, QChar('0')));
  box.insertItem(1, "ab");
  box.insertItem(2, "abc");
  box.insertItem(3, "abcd");
  box.insertItem(4, "a-very-long-account-name");
  CGXLoginEvent::History taken;
  ASSERT_TRUE(event.TakeHistory(&box, taken));
  // First 20 entries; 1-3 characters dropped; 12 characters at most.
  ASSERT_EQ(taken.size(), 18u);
  EXPECT_EQ(taken[0], u"name00");
  EXPECT_EQ(taken[1], u"abcd");
  EXPECT_EQ(taken[2], u"a-very-long-");
  EXPECT_EQ(taken.back(), u"name15");
  // A null box fails without touching the list passed in, so the 18 entries of the earlier call
  // remain.
  EXPECT_FALSE(event.TakeHistory(nullptr, taken));
  EXPECT_EQ(taken.size(), 18u);

  CGXLoginEvent::History list = {u"abcd", u"Abcd", u"abcd", u"efgh"};
  event.RemoveAccount(u"Abcd", list);  // exact: the entry abcd stays
  EXPECT_EQ(list, (CGXLoginEvent::History{u"abcd", u"abcd", u"efgh"}));
  event.RemoveAccount(u"abcd", list);  // the first match only
  EXPECT_EQ(list, (CGXLoginEvent::History{u"abcd", u"efgh"}));
  event.RemoveAccount(u"none", list);
  EXPECT_EQ(list.size(), 2u);

  // Addresses are compared, not contents: HistoryFor must hand out the event's own lists so that
  // edits through it are kept. Kind 0 selects the first list, and 3 selects the second.
  EXPECT_EQ(&event.HistoryFor(0), &event.History0());
  EXPECT_EQ(&event.HistoryFor(3), &event.History1());
}

TEST(LoginEvent, ServerChoiceAndStoreRoundTrip) {
  testsupport::InstallFolder folder;
  CGXLoginEvent event;
  // The name is cut to its first 15 characters, A to O, while the number is kept whole in memory.
  event.SetServer(u"ABCDEFGHIJKLMNOPQRST", 300);
  EXPECT_EQ(event.LastServer(), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(event.LastServerNumber(), 300);
  // The server choice made before this load survives it, as the values read back at the end show.
  ASSERT_TRUE(event.LoadConfigStore(ConfigStorePath()));  // created empty
  event.History0() = {u"alpha01"};
  event.History1() = {u"other01"};
  event.SetSavePassword(1);
  event.SetAutoLogin(1);
  CGXApp& app = CGXApp::GetInstance();
  app.SetLoginAccount(u"alpha01", 0);
  app.passwordDigest = u"0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(event.SaveConfigStore());
  // The application object is shared by both events, so its account fields are changed here.
  // Otherwise the checks below would pass even if the second load restored nothing.
  app.accountName.clear();
  app.loginKind = 1;
  CGXLoginEvent fresh;
  ASSERT_TRUE(fresh.LoadConfigStore(ConfigStorePath()));
  EXPECT_EQ(fresh.History0(), event.History0());
  EXPECT_EQ(fresh.History1(), event.History1());
  EXPECT_TRUE(fresh.IsSavePassword());
  EXPECT_TRUE(fresh.IsAutoLogin());
  EXPECT_EQ(fresh.LastServer(), u"ABCDEFGHIJKLMNO");
  // Only the low byte of the number goes through the store: 300 comes back as 44.
  EXPECT_EQ(fresh.LastServerNumber(), 300 & 0xFF);
  EXPECT_EQ(app.accountName, u"alpha01");
  EXPECT_EQ(app.loginKind, 0);
  EXPECT_FALSE(fresh.LoadConfigStore({}));
}

TEST(LoginEvent, RefusedConnectionLeavesTheDialogIdle) {
  testsupport::InstallFolder folder;
  folder.WriteArchive(
      {{"server.luac", R"(Login_Server = { { EnName = "DX", Count = 1, Address1 = "127.0.0.1:1" } })"}});
  // A window standing in for the login dialog records what reaches it.
  std::vector<std::tuple<std::uint32_t, platform::WParam, platform::LParam>> got;
  platform::WindowHandle window =
      platform::RegisterWindow([&](std::uint32_t m, platform::WParam w, platform::LParam l) {
        got.emplace_back(m, w, l);
        return std::intptr_t(0);
      });
  CGXApp& app = CGXApp::GetInstance();
  // The application is a singleton that outlives this test, and the window's callback refers to
  // the local list above. Both the handle and the window are therefore taken down again at the
  // end.
  app.loginDialogWindow = window;
  app.serverName.clear();
  CGXLoginEvent event;
  ASSERT_TRUE(event.LoadServerList());
  event.SetServer(u"DX1", 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(event.ConnectLogin());
  const std::string err = testing::internal::GetCapturedStderr();
  // The box says only that it failed; the address and the reason are on
  // standard error and in log.txt.
  const std::string line = "hallclient: cannot connect to the login server 127.0.0.1:1: connection refused";
  EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
  std::ifstream log(folder.Path() / "log.txt", std::ios::binary);
  // The file must equal this one line, so the failure is logged exactly once, with the suffix that
  // standard error does not get.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), line + "\t[3]\n");
  // The window's messages can still be waiting when ConnectLogin returns; the wait runs events
  // until all three have been delivered.
  ASSERT_TRUE(WaitFor([&] { return got.size() >= 3; }));
  // Busy first, the connection's notice, then idle again: a reply can never
  // arrive before the busy state.
  EXPECT_EQ(std::get<0>(got[0]), UM_LOGIN_STATE);
  EXPECT_EQ(std::get<1>(got[0]), 1u);
  EXPECT_EQ(std::get<0>(got[1]), UM_SHOW_MESSAGE);
  // The notice carries its text as a pointer to UTF-16 characters in the last message parameter.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(std::get<2>(got[1]))), u"登录连接失败！");
  EXPECT_EQ(std::get<0>(got[2]), UM_LOGIN_STATE);
  EXPECT_EQ(std::get<1>(got[2]), 0u);
  EXPECT_EQ(app.serverName, u"");
  EXPECT_EQ(app.QueuedEventCount(), 0u);  // no CODE_LOGIN_PENDING
  app.loginDialogWindow = 0;
  platform::UnregisterWindow(window);
}
