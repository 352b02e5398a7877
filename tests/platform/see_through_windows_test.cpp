// Which displays blend a window's see-through pixels (so a skinned window
// clears its cut-outs) and which need a window shape.
#include <gtest/gtest.h>

#include "platform/see_through_windows.h"
#include "support/qt_app.h"

namespace {

TEST(SeeThroughWindows, WaylandAndComposedX11BlendEveryOtherDisplayNeedsAShape) {
  struct Case {
    const char* platform;
    bool compositingManager;
    bool blends;
  };
  const Case cases[] = {
      {"wayland", false, true},    {"wayland-egl", false, true}, {"xcb", true, true},       {"xcb", false, false},
      {"offscreen", false, false}, {"offscreen", true, false},   {"minimal", false, false}, {"windows", false, false},
      {"eglfs", false, false},     {"", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::BlendsSeeThroughPixels({c.platform, c.compositingManager}), c.blends)
        << c.platform << " with" << (c.compositingManager ? "" : "out") << " a compositing manager";
}

TEST(SeeThroughWindows, TheRunningDisplayIsAsked) {
  testsupport::App();
  const platform::DisplayFacts facts = platform::CurrentDisplayFacts();
  EXPECT_EQ(facts.platform, "offscreen");  // as the tests run
  EXPECT_FALSE(facts.compositingManager);
  EXPECT_FALSE(platform::BlendsSeeThroughPixels(facts));
}

}  // namespace
