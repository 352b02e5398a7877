// The window shape over a 550 x 350 skin, against a per-pixel baseline that
// adds each run to the region one by one; and FillCities over a list of 34
// provinces (it runs on every notification of the province list), against
// its budget of 5 ms and against the bare archive read and script run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <map>
#include "support/install_fixture.h"
#include "login/gx_image.h"
#include "login/login_res.h"
#include "login/region_lists.h"
#include "login/window_shape.h"
#include "resources/gxp_file_loader.h"

namespace {

// The path keeps Qt's default odd-even fill, so the area inside both the rectangle and the ellipse
// stays magenta and becomes the hole. Antialiasing is left off: blended edge pixels would match
// neither of the two colours.
QImage Skin() {
  QImage img(550, 350, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, 550, 350), 24, 24);
  path.addEllipse(QRectF(200, 100, 150, 150));  // a hole in the middle
  p.fillPath(path, QColor(30, 90, 180));
  return img;
}

// The straightforward form: one pixel read at a time, each run added to the region.
QRegion NaiveRegion(const QImage& img) {
  QRegion region;
  for (int y = 0; y < img.height(); ++y) {
    int x = 0;
    while (x < img.width()) {
      while (x < img.width() && IsKeyColour(img.pixel(x, y))) ++x;
      // The rest of the row was key colour, so there is no run left to add.
      if (x >= img.width()) break;
      int s = x;
      while (x < img.width() && !IsKeyColour(img.pixel(x, y))) ++x;
      // A run covers s up to but not including x. A row through the middle of the hole gives two
      // runs, about 0 to 200 and 350 to 550, each 200 wide.
      region += QRect(s, y, x - s, 1);
    }
  }
  return region;
}

// The picture and the window are built once, outside the timed loop, so only the shaping is
// measured.
void BM_ShapeByKeyColour(benchmark::State& state) {
  CGXImage picture;
  picture.Create(nullptr, Skin(), {0, 0, 550, 350});
  QWidget window;
  window.resize(550, 350);
  for (auto _ : state) benchmark::DoNotOptimize(ShapeByKeyColour(&window, {&picture}));
}
BENCHMARK(BM_ShapeByKeyColour)->Unit(benchmark::kMicrosecond);

void BM_ShapeBaselinePerPixel(benchmark::State& state) {
  QImage img = Skin();
  for (auto _ : state) benchmark::DoNotOptimize(NaiveRegion(img));
}
BENCHMARK(BM_ShapeBaselinePerPixel)->Unit(benchmark::kMicrosecond);

// Builds Lua source for 34 provinces of 12 cities with 10 counties each, 408 cities and 4080
// counties in all. City codes step by 20 per province, more than its 12 cities, so no two cities
// share one: province 17, city 3 gets 1343, and its county 5 gets 170305.
std::string ProvinceScript() {
  std::string s = "PROVINCE_LIST = {\n";
  for (int p = 0; p < 34; ++p) {
    s += "  { NAME = \"省份" + std::to_string(p) + "\", CITY = {\n";
    for (int c = 0; c < 12; ++c) {
      s += "    { NAME = \"城市" + std::to_string(p) + "_" + std::to_string(c) + "\", CODE = \"" +
           std::to_string(1000 + p * 20 + c) + "\", CITY = {";
      for (int k = 0; k < 10; ++k)
        s += " { NAME = \"区县" + std::to_string(k) + "\", CODE = \"" + std::to_string(p * 10000 + c * 100 + k) +
             "\" },";
      s += " } },\n";
    }
    s += "  } },\n";
  }
  return s + "}\n";
}

// The lists keep to the boxes and script handed to them, so they are declared last: built after
// those members and destroyed before them. The archive is written before the first fill.
struct RegionSetup {
  RegionSetup() : lists(&province, &city, &county, script) {
    folder.WriteArchive({{"ProvinceList.luac", ProvinceScript()}});
    lists.FillProvinces();
    province.setCurrentIndex(17);
  }
  testsupport::InstallFolder folder;
  QComboBox province, city, county;
  CResScript script;
  CRegionLists lists;
};

void BM_FillCities34Provinces(benchmark::State& state) {
  RegionSetup setup;
  for (auto _ : state) setup.lists.FillCities();
  // Shows in the output that the timed calls really left cities in the box.
  state.counters["cities"] = setup.city.count();
}
BENCHMARK(BM_FillCities34Provinces)->Unit(benchmark::kMillisecond);

void BM_RegionScriptReadAndRun(benchmark::State& state) {
  RegionSetup setup;
  for (auto _ : state) {
    // A new loader for each iteration makes the archive be opened and read again every time.
    CGXPFileLoader loader;
    loader.Open(LoginArchivePath());
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    loader.ReadEntry("ProvinceList.luac", &bytes, &size);
    setup.script.LoadBuffer(bytes, size);
    setup.script.Close();
  }
}
BENCHMARK(BM_RegionScriptReadAndRun)->Unit(benchmark::kMillisecond);

// Prints each run's mean time and the ratios that matter at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows and runs without iterations are left out. The accumulated time is in seconds
    // over all iterations: 0.5 s over 1000 gives 0.0005.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds_[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark left out by the filter has no entry, so its ratio is skipped. The names must
    // match the reported ones exactly, including any suffix that an added argument or option
    // brings.
    auto ratio = [&](const char* a, const char* b) {
      if (seconds_.count(a) && seconds_.count(b) && seconds_[b] > 0)
        std::printf("ratio %s / %s = %.3f\n", a, b, seconds_[a] / seconds_[b]);
    };
    ratio("BM_ShapeByKeyColour", "BM_ShapeBaselinePerPixel");
    ratio("BM_FillCities34Provinces", "BM_RegionScriptReadAndRun");
    if (seconds_.count("BM_FillCities34Provinces"))
      std::printf("FillCities: %.3f ms, %.3f of the 5 ms budget\n", seconds_["BM_FillCities34Provinces"] * 1e3,
                  seconds_["BM_FillCities34Provinces"] / 5e-3);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. An empty
  // value counts as unset.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
