// Per-frame cost of 20 particle systems with 500 live particles each
// (UpdateAll alone, and whole frames: update, clear, draw, show; the goal is
// under 4 ms of wall time and under 8 ms of CPU with two drawing threads),
// and of PollSounds over 100 open sounds.
//
// Frames report `wall_ms` and `cpu_ms` per frame, the CPU being that of
// every thread of the process (the drawing helpers included). Baselines of
// the same scene in the same run: `exact_*`, every particle filtered pixel
// by pixel by the engine's blitter (switch 9 off), and `painter_*`, drawn by
// QPainter one particle at a time (switch 8 off).
//
//   media_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/audio_files.h"
#include "media/particles.h"
#include "media/sound.h"
#include "platform/codepage.h"
#include "spritekern/random.h"
#include "support/temp_folder.h"
#include "support/process_cpu.h"

namespace {

constexpr int kSystems = 20;

// 20 systems spread over a 1024 x 724 frame, each kept at its 500-particle
// limit. Kinds: 0 spinning, shrinking particles that only fade out; 1 the
// same fading from one colour to another (every particle its own tint);
// 2 particles drawn unturned at scale 1 (the engine's plain blit).
class ParticleScene {
 public:
  explicit ParticleScene(int kind) {
    const bool colourChanges = kind == 1;
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(0xFFFFFFFF);
    dot.save(QString::fromStdString((folder_ / "dot.png").string()));
    ParticleDescription d{};
    d.emission = 400;
    d.lifetime = -1.0f;
    d.particleLifeMin = 1.5f, d.particleLifeMax = 2.5f;
    d.spread = 6.2831855f;
    d.speedMin = 20, d.speedMax = 80;
    d.gravityMin = 10, d.gravityMax = 30;
    d.radialAccelMin = -5, d.radialAccelMax = 5;
    d.tangentialAccelMin = -10, d.tangentialAccelMax = 10;
    d.sizeStart = 1.0f, d.sizeEnd = 0.4f, d.sizeVar = 0.2f;
    d.spinStart = 0.0f, d.spinEnd = 2.0f;
    if (kind == 2) d.sizeEnd = 1.0f, d.sizeVar = 0.0f, d.spinEnd = 0.0f;
    d.colorStart = CGXColor(1.0f, 0.9f, 0.3f, 1.0f);
    d.colorEnd = colourChanges ? CGXColor(0.8f, 0.1f, 0.0f, 0.0f) : CGXColor(1.0f, 0.9f, 0.3f, 0.0f);
    std::ofstream(folder_ / "fx.psi", std::ios::binary).write(reinterpret_cast<const char*>(&d), sizeof d);

    engine_ = CreateEngineObject(1024, 724, 1, nullptr);
    manager_ = std::make_unique<ParticleManager>(engine_);
    CGXRandom::Seed(1);
    for (int i = 0; i < kSystems; ++i) {
      int id = manager_->AddPS(Wide("fx.psi"), Wide("dot.png"), CGXRect(0, 0, 16, 16), 8, 8);
      manager_->Find(id)->FireAt(float(80 + (i % 5) * 200), float(100 + (i / 5) * 170));
    }
    for (int i = 0; i < 100; ++i) manager_->UpdateAll(ParticleManager::kFrameStep);
  }
  ~ParticleScene() {
    manager_.reset();
    engine_->Release();
  }

  int LiveParticles() {
    int live = 0;
    for (int id = 1; id <= kSystems; ++id) {
      if (ParticleSystem* ps = manager_->Find(id)) live += ps->particleCount;
    }
    return live;
  }
  ParticleManager& manager() { return *manager_; }
  IGXEngine& engine() { return *engine_; }
  void SetThreads(int threads) { engine_->SetDrawingThreads(threads); }
  // One frame as the main window runs it: start, clear, draw, show.
  void Frame() {
    engine_->TickStep1(0);
    manager_->UpdateAll(ParticleManager::kFrameStep);
    engine_->TickStep3();
    manager_->RenderAll();
    engine_->TickStep4();
  }

 private:
  std::u16string Wide(const char* name) { return platform::Utf8ToWide((folder_ / name).string()); }
  testsupport::TempFolder folder_;
  IGXEngine* engine_ = nullptr;
  std::unique_ptr<ParticleManager> manager_;
};

void BM_UpdateAll(benchmark::State& state) {
  ParticleScene scene(0);
  for (auto _ : state) scene.manager().UpdateAll(ParticleManager::kFrameStep);
  state.counters["live"] = scene.LiveParticles();
}
BENCHMARK(BM_UpdateAll)->Unit(benchmark::kMillisecond);

// Kind (0 spinning, 1 colour-fading, 2 plain) and drawing threads.
void BM_Frame(benchmark::State& state) {
  ParticleScene scene(static_cast<int>(state.range(0)));
  scene.SetThreads(static_cast<int>(state.range(1)));
  scene.engine().SetSwitch(ENGINE_SWITCH_BLITTER, false);
  const testsupport::CallCost painter = testsupport::CostOfCalls(10, [&] { scene.Frame(); });
  scene.engine().SetSwitch(ENGINE_SWITCH_BLITTER, true);
  scene.engine().SetSwitch(ENGINE_SWITCH_PREPARED, false);
  scene.Frame();  // texels kept from here on
  const testsupport::CallCost exact = testsupport::CostOfCalls(20, [&] { scene.Frame(); });
  scene.engine().SetSwitch(ENGINE_SWITCH_PREPARED, true);
  for (int i = 0; i < 60; ++i) scene.Frame();  // copies prepared for the sizes and turns seen
  const testsupport::CostMeter meter;
  for (auto _ : state) scene.Frame();
  const testsupport::CallCost frame = meter.PerCall(double(state.iterations()));
  state.counters["live"] = scene.LiveParticles();
  state.counters["wall_ms"] = frame.wallSeconds * 1e3;
  state.counters["cpu_ms"] = frame.cpuSeconds * 1e3;
  state.counters["exact_wall_ms"] = exact.wallSeconds * 1e3;
  state.counters["exact_cpu_ms"] = exact.cpuSeconds * 1e3;
  state.counters["painter_wall_ms"] = painter.wallSeconds * 1e3;
  state.counters["painter_cpu_ms"] = painter.cpuSeconds * 1e3;
  state.counters["vs_exact"] = exact.wallSeconds / frame.wallSeconds;
  state.counters["vs_painter"] = painter.wallSeconds / frame.wallSeconds;
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 8}})
    ->ArgNames({"kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_PollSounds(benchmark::State& state) {
  testsupport::TempFolder folder;
  testsupport::WriteWav(folder / "long.wav", 3000);
  OptionsData options;
  SoundManager sounds(options);
  std::u16string path = platform::Utf8ToWide((folder / "long.wav").string());
  for (int i = 0; i < 100; ++i) {
    std::optional<std::int32_t> id = sounds.Create(path);
    if (!id) {
      state.SkipWithError("no audio device");
      return;
    }
    // Half background music, a quarter effects playing, a quarter idle.
    if (i % 2 == 0)
      sounds.LoopPlay(*id);
    else if (i % 4 == 1)
      sounds.Play(*id);
  }
  sounds.SetMainWindowFocused(true);
  for (auto _ : state) sounds.PollSounds();
  state.counters["sounds"] = double(sounds.Count());
}
BENCHMARK(BM_PollSounds)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
