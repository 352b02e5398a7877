// The demo game (五子棋) end to end: installed clients, offscreen, whose
// hall enters the game's room by itself and plays listed moves (or moves
// it chooses) over the game connection against another client or the
// platform's robot; the platform's game server judges.
#include <gtest/gtest.h>

#include <csignal>

#include "desktop_servers.h"
#include "e2e_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool RecordHas(const Platform& p, const std::string& text) { return FindLine(p.Record(), text) >= 0; }

// A player: a demo folder of its own (the client runs once per folder's
// runtime folder) pointed at the shared platform, logged in automatically,
// entering the game's room a second after the start.
struct Player {
  Player(const Platform& platform, const std::string& account, const std::string& password,
         std::vector<std::pair<std::string, std::string>> game) {
    demo.UsePlatform(platform);
    demo.SetHall(5000, 120);
    game.insert(game.begin(), {{"AutoEnter", "1"}, {"MoveDelay", "50"}});
    demo.SetGame(game);
    demo.SetAutoLogin(account, password);
  }
  void Start() { client = demo.StartClient({"-n"}); }
  std::string Log() const { return ReadFile(demo.EngineLog()); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  // The text after `prefix` on the first log line that has it ("" when none).
  std::string LineAfter(const std::string& prefix) const {
    for (const std::string& line : ReadLines(demo.EngineLog())) {
      auto at = line.find(prefix);
      if (at != std::string::npos) return line.substr(at + prefix.size());
    }
    return "";
  }

  DemoFolder demo;
  Process client;
};

// The board as the view logs it: 225 characters, row by row, . x o.
std::string Board(const std::vector<std::pair<int, int>>& black, const std::vector<std::pair<int, int>>& white) {
  std::string board(225, '.');
  for (auto [x, y] : black) board[std::size_t(y * 15 + x)] = 'x';
  for (auto [x, y] : white) board[std::size_t(y * 15 + x)] = 'o';
  return board;
}

// The log's "board …" text ends at the level's tab.
std::string LoggedBoard(const Player& p) {
  std::string board = p.LineAfter("game: board ");
  return board.substr(0, board.find('\t'));
}

// Two players at one table of a platform without a robot: the demo
// account black (it joins first, and the first seated is black), the test
// account white, each playing its listed moves.
struct Table {
  Table(const std::string& blackMoves, const std::string& whiteMoves)
      : platform(shared.Path(), {"--robot-after", "0"}),
        black(platform, "demo", "demo123", {{"Moves", blackMoves}}),
        white(platform, "test", "test1234", {{"Moves", whiteMoves}}) {}
  // True once both play: black seated first, then white.
  bool Start() {
    black.Start();
    if (!WaitFor([&] { return RecordHas(platform, "colour=black"); }, 90s)) return false;
    white.Start();
    return true;
  }

  DemoFolder shared;  // holds the platform's files and record
  Platform platform;
  Player black, white;
};

TEST(E2EGame, TwoPlayersPlayToAWinAndAMoveOnAStoneIsRefusedWithItsReason) {
  // Black makes five in the row y = 7; white's first move is on black's
  // first stone, then it builds the row below.
  Table t("7,7 8,7 9,7 10,7 11,7", "7,7 7,8 8,8 9,8 10,8");
  ASSERT_TRUE(t.platform.Ready());
  ASSERT_TRUE(t.Start()) << t.black.Log();
  const Platform& platform = t.platform;
  const Player &black = t.black, &white = t.white;
  ASSERT_TRUE(WaitFor([&] { return black.LogHas("game: over") && white.LogHas("game: over"); }, 90s))
      << black.Log() << white.Log();

  // The room card's "进入": the address from the hall server, the game
  // connection, a seat at the room's table, the game.
  for (const Player* p : {&black, &white}) {
    EXPECT_TRUE(p->LogHas("hall: game 五子棋 loaded")) << p->Log();
    EXPECT_TRUE(p->LogHas("hall: enter room 4"));
    EXPECT_TRUE(p->LogHas("game: connection 1"));
    EXPECT_TRUE(p->LogHas("game: seated table 1"));
    EXPECT_FALSE(p->LogHas("Lua error")) << p->Log();
  }
  EXPECT_TRUE(black.LogHas("game: start colour 1 black 演示玩家 white 测试员"));
  EXPECT_TRUE(white.LogHas("game: start colour 2 black 演示玩家 white 测试员"));
  // The refusal reached white with the server's reason text.
  EXPECT_TRUE(white.LogHas("game: refused 2 此处已有棋子")) << white.Log();
  EXPECT_TRUE(RecordHas(platform, "x=7 y=7 reason=occupied"));
  // Both saw the same nine stones and the same result.
  const std::string expected = Board({{7, 7}, {8, 7}, {9, 7}, {10, 7}, {11, 7}}, {{7, 8}, {8, 8}, {9, 8}, {10, 8}});
  EXPECT_EQ(LoggedBoard(black), expected);
  EXPECT_EQ(LoggedBoard(white), expected);
  const std::string over = black.LineAfter("game: over ");
  EXPECT_EQ(over.rfind("result=1 黑方胜 cause=1 line=", 0), 0u) << over;
  EXPECT_NE(over.find("moves=9"), std::string::npos) << over;
  EXPECT_EQ(white.LineAfter("game: over "), over);
  EXPECT_TRUE(RecordHas(platform, "end table=4-1 result=black cause=five moves=9")) << ReadFile(platform.RecordFile());
  EXPECT_TRUE(RecordHas(platform, "move table=4-1 colour=white x=10 y=8 n=8"));
}

TEST(E2EGame, APlayerKilledMidGameLosesAndTheOtherIsToldItWon) {
  Table t("7,7 8,7 9,7", "7,8 8,8");
  ASSERT_TRUE(t.platform.Ready());
  ASSERT_TRUE(t.Start()) << t.black.Log();
  const Platform& platform = t.platform;
  Player& white = t.white;
  // Five stones, then white has no move listed and waits for its turn to end.
  ASSERT_TRUE(WaitFor([&] { return white.LogHas("game: move n=5 "); }, 90s)) << white.Log();
  t.black.client.Kill();
  ASSERT_TRUE(WaitFor([&] { return white.LogHas("game: over"); }, 30s)) << white.Log();
  EXPECT_EQ(white.LineAfter("game: over "), "result=2 白方胜 cause=3 moves=5\t[2]") << white.Log();
  EXPECT_TRUE(RecordHas(platform, "end table=4-1 result=white cause=opponent-left moves=5"));
  EXPECT_TRUE(white.client.Running()) << "the winner's client goes on";
}

TEST(E2EGame, TheRobotSitsDownAfterTheWaitAndTheGameIsPlayedToAnEnd) {
  DemoFolder shared;
  Platform platform(shared.Path(), {"--robot-after", "1"});
  ASSERT_TRUE(platform.Ready());
  // Two games (再来一局 after the first), then 返回大厅.
  Player player(platform, "demo", "demo123",
                {{"AutoPlay", "1"}, {"ShotResult", "1"}, {"AutoAgain", "1"}, {"AutoBack", "1"}});
  player.Start();
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("hall: back in the hall"); }, 150s)) << player.Log();
  EXPECT_TRUE(player.LogHas("game: start colour 1 black 演示玩家 white 机器人"));
  EXPECT_FALSE(player.LogHas("game: refused")) << "the automatic player only plays empty points";
  EXPECT_FALSE(player.LogHas("Lua error")) << player.Log();

  const auto record = platform.Record();
  int from = 0;
  for (int game = 1; game <= 2; ++game) {
    const int seated = FindLine(record, "seated sylid=1001 table=4-1 colour=black", from);
    ASSERT_GE(seated, 0) << "game " << game << "\n" << ReadFile(platform.RecordFile());
    const int robot = FindLine(record, "robot seated table=4-1", seated);
    const int end = FindLine(record, "end table=4-1 result=", seated);
    ASSERT_GE(robot, 0) << "game " << game;
    ASSERT_GT(end, robot) << "game " << game;
    // The platform's end and the client's agree on the moves.
    const std::string& endLine = record[std::size_t(end)];
    EXPECT_NE(player.LineAfter("game: over ").find(endLine.substr(endLine.find("moves="))), std::string::npos)
        << endLine << "\n"
        << player.Log();
    from = end + 1;
  }
  // 返回大厅 after the second: the view tells the server it leaves the
  // table and closes the game connection; the hall is shown again.
  EXPECT_GE(FindLine(record, "packet conn=game type=2008 length=0", from), 0);
  EXPECT_GE(FindLine(record, "left sylid=1001 table=4-1", from), 0);
  EXPECT_TRUE(player.client.Running());

  std::string shot = player.LineAfter("game: screenshot ");
  shot = shot.substr(0, shot.find('\t'));
  for (char& c : shot)
    if (c == '\\') c = '/';
  EXPECT_TRUE(fs::exists(player.demo.Path() / shot)) << shot;
}

// A game server that answers a move with damaged packets: a stone of no
// colour off the board, bodies too short, a result and a five that do not
// exist. The view drops what it cannot use and goes on without an error.
TEST(E2EGame, DamagedGamePacketsAreDroppedWithoutAScriptError) {
  DemoFolder shared;
  const fs::path rules = shared.Path() / "platform" / "rules.lua";
  testsupport::WriteFile(rules, R"(on[2004] = function(conn, body)
  conn:Send(2005, 0, { { T = "UINT8", V = 9 }, { T = "UINT8", V = 200 }, { T = "UINT8", V = 3 }, { T = "UINT16", V = 1 } })
  conn:Send(2005, 0, { { T = "UINT8", V = 1 } })
  conn:Send(2006, 0, { { T = "UINT8", V = 2 } })
  conn:Send(2003, 0, {})
  conn:Send(2007, 0, { { T = "UINT8", V = 9 }, { T = "UINT8", V = 7 }, { T = "UINT8", V = 200 }, { T = "UINT8", V = 3 },
                       { T = "UINT8", V = 250 }, { T = "UINT8", V = 0 } })
end
)");
  Platform platform(shared.Path(), {"--robot-after", "1", "--rules", rules.string()});
  ASSERT_TRUE(platform.Ready());
  Player player(platform, "demo", "demo123", {{"Moves", "7,7"}, {"ShotResult", "1"}});
  player.Start();
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: screenshot "); }, 90s)) << player.Log();
  EXPECT_TRUE(player.LogHas("game: over result=9 ? cause=7 line=200,3-250,0 moves=0")) << player.Log();
  EXPECT_FALSE(player.LogHas("game: move ")) << "no stone of no colour, none off the board";
  EXPECT_FALSE(player.LogHas("game: refused")) << "a refusal without its text is dropped";
  EXPECT_FALSE(player.LogHas("Lua error")) << player.Log();
  EXPECT_TRUE(player.client.Running());
}

// A click on point (x, y) of the board in a client under `display`: the
// main window sits at the screen's top-left corner.
bool ClickPoint(const VirtualDisplay& display, const fs::path& log, int x, int y) {
  const int px = 40 + 28 + 36 * x, py = 90 + 28 + 36 * y;  // content/game/ui/Board.lua
  Process click =
      Process::Start("/usr/bin/xdotool", {"mousemove", std::to_string(px), std::to_string(py), "click", "1"},
                     log.parent_path(), {{"DISPLAY", display.Display()}}, log);
  return click.Wait(20s) == 0;
}

// The person plays: under a real X server, a click on a point places a
// stone (the robot answers), a click on a stone comes back refused with
// the server's reason.
TEST(E2EGame, AClickOnAPointPlacesAStoneAndAClickOnAStoneIsRefused) {
  if (!HaveXvfb() || !fs::exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs them)";
  VirtualDisplay x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  DemoFolder shared;
  Platform platform(shared.Path(), {"--robot-after", "1"});
  ASSERT_TRUE(platform.Ready());
  Player player(platform, "demo", "demo123", {});
  player.client = player.demo.StartClient({"-n"}, x.ClientEnvironment());
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: start colour 1"); }, 90s)) << player.Log();
  const fs::path clicks = player.demo.Path() / "run" / "xdotool.log";
  ASSERT_TRUE(ClickPoint(x, clicks, 7, 7)) << ReadFile(clicks);
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: move n=1 colour=1 x=7 y=7"); }, 30s)) << player.Log();
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: move n=2 colour=2"); }, 30s)) << player.Log();
  ASSERT_TRUE(ClickPoint(x, clicks, 7, 7));
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: refused 2 此处已有棋子"); }, 30s)) << player.Log();
  ASSERT_TRUE(ClickPoint(x, clicks, 2, 12));
  ASSERT_TRUE(WaitFor([&] { return player.LogHas("game: move n=3 colour=1 x=2 y=12"); }, 30s)) << player.Log();
  EXPECT_TRUE(RecordHas(platform, "refused sylid=1001 x=7 y=7 reason=occupied"));
  player.client.Kill();
}

}  // namespace
}  // namespace e2e
