// An engine, a texture and description files for the particle tests.
#pragma once
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "media/particles.h"
#include "platform/codepage.h"
#include "spritekern/engine.h"
#include "spritekern/random.h"
#include "support/temp_folder.h"

namespace mediatest {

// Emits upwards from a point: 10 per second, endless, 1 s lives, speed 100,
// no spread, no forces, size 1, opaque white.
inline ParticleDescription BasicDescription() {
  // Value-initialisation zeroes every field not set below, so spread and forces stay at 0 and a
  // test changes only the fields it is about.
  ParticleDescription d{};
  d.emission = 10;
  d.lifetime = -1.0f;
  d.particleLifeMin = d.particleLifeMax = 1.0f;
  d.speedMin = d.speedMax = 100.0f;
  d.sizeStart = d.sizeEnd = 1.0f;
  d.colorStart = d.colorEnd = CGXColor(1.0f, 1.0f, 1.0f, 1.0f);
  return d;
}

// Writes the struct's raw memory as the file. A smaller `bytes` cuts the end off; a larger one
// pads with 0x5A, so sizeof d + 4 adds four such bytes.
inline void WriteDescription(const std::filesystem::path& file, const ParticleDescription& d,
                             std::size_t bytes = ParticleDescription::kSize) {
  std::string data(reinterpret_cast<const char*>(&d), sizeof d);
  data.resize(bytes, '\x5A');
  std::ofstream(file, std::ios::binary) << data;
}

class ParticleEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      // The application keeps references to argc and argv, so they are static and live as long as
      // it does.
      static int argc = 1;
      static char name[] = "media_tests";
      static char* argv[] = {name, nullptr};
      static QGuiApplication app(argc, argv);
    }
  }

  void SetUp() override {
    engine = CreateEngineObject(96, 96, 1, nullptr);
    ASSERT_NE(engine, nullptr);
    manager = std::make_unique<ParticleManager>(engine);
    QImage texture(8, 8, QImage::Format_ARGB32);
    texture.fill(0xFFFFFFFF);
    ASSERT_TRUE(texture.save(QString::fromStdString((folder / "spark.png").string())));
    WriteDescription(folder / "basic.psi", BasicDescription());
    // A fixed seed before each test makes its random draws repeatable, whichever tests ran
    // earlier.
    CGXRandom::Seed(20240611);
  }
  void TearDown() override {
    // The manager was built on the engine pointer, so it goes first. The null check matters
    // because TearDown also runs when an assertion in SetUp failed.
    manager.reset();
    if (engine) engine->Release();
  }

  std::u16string Path(const std::string& name) const { return platform::Utf8ToWide((folder / name).string()); }
  // The defaults take the whole 8 by 8 texture, with (4, 4) as its middle.
  int Add(const std::string& description = "basic.psi", CGXRect rect = CGXRect(0, 0, 8, 8), float ax = 4,
          float ay = 4) {
    return manager->AddPS(Path(description), Path("spark.png"), rect, ax, ay);
  }
  // Starts a frame, draws the systems and shows it; the picture is ShownFrame().
  void RenderFrame() {
    // Particles are not advanced here; a test calls UpdateAll beforehand.
    engine->SetSwitch(ENGINE_SWITCH_CLEAR, true);
    engine->TickStep1(0);
    engine->TickStep3();
    manager->RenderAll();
    engine->TickStep4();
  }

  testsupport::TempFolder folder;
  IGXEngine* engine = nullptr;
  std::unique_ptr<ParticleManager> manager;
};

}  // namespace mediatest
