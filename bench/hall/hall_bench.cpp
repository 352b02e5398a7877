// One frame of the main window (Tick: the three script callbacks and the
// engine's steps) at 1024 x 724 with N sprites drawn by the hall script, M
// of which move every frame (an unchanged frame is neither drawn nor
// shown); and the cost of one callback dispatch against a bare lua_pcall of
// the same function. Frames report `wall_us` and `cpu_us` per frame, the
// CPU being that of every thread of the process. Sprites are drawn by the
// engine's blitter; `painter_*` is the same frame with QPainter drawing
// everything one drawing at a time (the blitter switched off), in the same
// run, and `vs_painter` the ratio of wall times; `helpers` the drawing
// helpers woken per frame.
//
//   hall_bench [--benchmark_...]   (QT_QPA_PLATFORM=offscreen is set if unset)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "core/gx_app.h"
#include "hall/main_wnd.h"
#include "platform/message_loop.h"
#include "spritekern/log_manager.h"
#include "support/archives.h"
#include "support/temp_folder.h"
#include "support/process_cpu.h"

namespace {

const char* kScript = R"(
count = 0
moving = 0
hallLike = 0
t = 0
l_GameWnd = {}
function l_GameWnd:lf_InitWindow()
  plain = Spritekern.CreateSprite('Hall\\Image\\ball.png', '')
  tinted = Spritekern.CreateSprite('Hall\\Image\\ball.png', '')
  Spritekern.SetSpriteAnchor(plain, 16, 16)
  Spritekern.SetSpriteAnchor(tinted, 16, 16)
  Spritekern.SetSpriteColor(tinted, 0xC0FF8040)
end
function l_GameWnd:lf_FrameUpdate() t = t + 1 return true end
-- What the demo hall draws when idle: its backdrop, a dozen texts (two of
-- them measured), nine buttons.
local buttons = false
local function HallLike()
  if not buttons then
    buttons = true
    for i = 1, 9 do Spritekern.CreateButton(i, 20 + i * 105, 630, 100, 32, 'button ' .. i) end
  end
  Spritekern.DrawImage('Hall\\Image\\bg.png', 0, 0)
  for i = 1, 12 do
    local text = 'line ' .. i .. ' of the hall, player 1234'
    local w = 0
    if i <= 2 then w = Spritekern.TextWidth(text, 14) end
    Spritekern.DrawText(text, 200 + w % 3, 10 + i * 22, 14, 0xFFFFFFFF)
  end
end
function l_GameWnd:lf_BeginRender()
  if hallLike > 0 then HallLike() end
  for i = 1, count do
    local x = (i * 37) % 1000 + 12
    local y = (i * 53) % 700 + 12
    if i <= moving then x = x + t % 40 end
    if i % 2 == 0 then
      Spritekern.DrawSprite(plain, x, y, 0, 1)
    else
      Spritekern.DrawSprite(tinted, x, y, i * 0.1, 1.25)
    end
  end
  return true
end
function l_GameWnd:lf_EndRender() return true end
)";

std::string BallPng() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(90, 200, 255));
  p.setPen(QColor(255, 255, 255));
  p.drawEllipse(2, 2, 28, 28);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string BackdropPng() {
  QImage image(1024, 724, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x / 4, y / 3, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

struct Hall {
  Hall() {
    std::string list = "Hall\\Script\\bench.lua\r\n";
    testsupport::MakeArchive(folder / "hall/Script/script.gxp",
                             {{"Hall\\Script\\GameWnd.ll", list}, {"Hall\\Script\\bench.luac", kScript}});
    testsupport::MakeArchive(folder / "hall/Image/image.gxp",
                             {{"Hall\\Image\\ball.png", BallPng()}, {"Hall\\Image\\bg.png", BackdropPng()}});
    window = CSHMainWnd::Instance();
    window->Create(u"bench", 1024, 724);
  }
  ~Hall() {
    platform::SendWindowMessage(window->Window(), platform::WM_CLOSE_MESSAGE, 0, 0);
    platform::RunFrameLoop(std::chrono::milliseconds(1), [] { return false; });
    CGXLogManager::GetSingletonPtr()->CloseLogFile();
  }
  void SetGlobal(const char* name, int n) {
    lua_State* L = window->HallWindow().State();
    lua_pushinteger(L, n);
    lua_setglobal(L, name);
  }
  testsupport::ProgramFolder folder;
  CSHMainWnd* window = nullptr;
};

// (sprites, of which moving every frame, the demo hall's idle drawings,
// drawing threads: 0 the default)
void BM_Frame(benchmark::State& state) {
  Hall hall;
  hall.SetGlobal("count", int(state.range(0)));
  hall.SetGlobal("moving", int(state.range(1)));
  hall.SetGlobal("hallLike", int(state.range(2)));
  IGXEngine* engine = hall.window->Engine();
  if (state.range(3) > 0) engine->SetDrawingThreads(int(state.range(3)));
  engine->SetSwitch(ENGINE_SWITCH_BLITTER, false);
  const testsupport::CallCost painter = testsupport::CostOfCalls(50, [&] { hall.window->Tick(); });
  engine->SetSwitch(ENGINE_SWITCH_BLITTER, true);
  hall.window->Tick();
  const std::uint64_t shown0 = engine->PresentedCount(), woken0 = engine->DrawingHelperWakeups();
  const testsupport::CostMeter meter;
  for (auto _ : state) hall.window->Tick();
  const double frames = double(state.iterations());
  const testsupport::CallCost frame = meter.PerCall(frames);
  state.counters["wall_us"] = frame.wallSeconds * 1e6;
  state.counters["cpu_us"] = frame.cpuSeconds * 1e6;
  state.counters["shown"] = double(engine->PresentedCount() - shown0) / frames;
  state.counters["helpers"] = double(engine->DrawingHelperWakeups() - woken0) / frames;
  state.counters["painter_wall_us"] = painter.wallSeconds * 1e6;
  state.counters["painter_cpu_us"] = painter.cpuSeconds * 1e6;
  state.counters["vs_painter"] = painter.wallSeconds / frame.wallSeconds;
  if (state.range(0) == 1 && state.range(2) == 1) {
    const char* dir = std::getenv("GX_BENCH_FRAME_PNG");
    if (dir) engine->ShownFrame().save(dir, "PNG");
  }
}
BENCHMARK(BM_Frame)
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 1, 0})
    ->Args({1, 1, 1, 0})
    ->Args({200, 0, 0, 0})
    ->Args({200, 1, 0, 0})
    ->Args({200, 200, 0, 0})
    // A light frame (the hall, one sprite moving) and a heavy one (200
    // moving) on one drawing thread and on eight.
    ->Args({1, 1, 1, 1})
    ->Args({1, 1, 1, 8})
    ->Args({200, 200, 0, 1})
    ->Args({200, 200, 0, 8})
    ->ArgNames({"sprites", "moving", "hall", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_CallbackDispatch(benchmark::State& state) {
  Hall hall;
  CGXBaseWindow& window = hall.window->HallWindow();
  for (auto _ : state) benchmark::DoNotOptimize(window.FrameUpdate());
}
BENCHMARK(BM_CallbackDispatch)->Unit(benchmark::kNanosecond);

// The same Lua function called with a bare lua_pcall, no lookup.
void BM_BarePcall(benchmark::State& state) {
  Hall hall;
  lua_State* L = hall.window->HallWindow().State();
  lua_getglobal(L, "l_GameWnd");
  lua_getfield(L, -1, "lf_FrameUpdate");
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -3);
    lua_pcall(L, 1, 1, 0);
    benchmark::DoNotOptimize(lua_toboolean(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}
BENCHMARK(BM_BarePcall)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
