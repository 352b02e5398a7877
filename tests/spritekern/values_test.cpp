/*
 * Checks the small value types and helpers against results worked out by hand: colours, vectors,
 * rectangles, their text forms, random numbers and the block allocator. Most cases sit on an edge,
 * such as a zero vector, swapped bounds or a block freed twice. The random generator and the
 * allocator are shared by the whole process, so those tests set a seed first or compare with a
 * count taken at the start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "spritekern/allocator.h"
#include "spritekern/random.h"
#include "spritekern/script_file.h"
#include "spritekern/values.h"

TEST(ColorTest, FromAndToHardwareColour) {
  CGXColor c(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  // The round trip must return the same bytes. Packing a half gives the lower neighbour: 0.5 * 255
  // = 127.5 becomes 0x7F in the check below.
  EXPECT_EQ(c.GetHWColor(), 0x80FF4000u);
  // Components outside 0..1 are clamped when packed.
  EXPECT_EQ(CGXColor(2.0f, -1.0f, 0.5f, 1.0f).GetHWColor(), 0xFFFF007Fu);
  // Scaling includes alpha, so 0.5 becomes 1. These fractions are exact in binary, so the sum can
  // be compared directly.
  CGXColor sum = CGXColor(0.25f, 0.25f, 0.25f, 0.5f) * 2.0f;
  sum += CGXColor(0.0f, 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(sum, CGXColor(0.5f, 1.0f, 0.5f, 1.0f));
}

TEST(VectorTest, NormalizeAndAngle) {
  CGXVector v(3.0f, 4.0f);
  EXPECT_FLOAT_EQ(v.Length(), 5.0f);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  // A zero vector has no direction; normalizing it must leave it at zero and not divide by its
  // length.
  CGXVector zero;
  zero.Normalize();
  EXPECT_EQ(zero, CGXVector(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(CGXVector(0.0f, 1.0f).Angle(), float(M_PI / 2));
  EXPECT_FLOAT_EQ(CGXVector(-1.0f, 0.0f).Angle(), float(M_PI));
  // With an argument the result is the angle between the two vectors, whatever their lengths.
  EXPECT_NEAR(CGXVector(1.0f, 0.0f).Angle(CGXVector(0.0f, 2.0f)), M_PI / 2, 1e-6);
}

TEST(RectTest, ClearAndEncapsulate) {
  CGXRect r(5, 5, 6, 6);
  // After clearing, the first point alone sets the edges. Otherwise the old left edge at 5 would
  // remain and the width would be 10 - 5 = 5.
  r.Clear();
  r.Encapsulate(10, 20);
  EXPECT_EQ(r.GetWidth(), 0.0f);
  r.Encapsulate(4, 30);
  // This point lies within 4 to 10 and 20 to 30, so it changes nothing.
  r.Encapsulate(7, 25);
  EXPECT_EQ(r.left, 4.0f);
  EXPECT_EQ(r.top, 20.0f);
  EXPECT_EQ(r.GetWidth(), 6.0f);
  EXPECT_EQ(r.GetHeight(), 10.0f);
  EXPECT_TRUE(r.TestPoint(4, 20));
  // The left and top edges belong to the rectangle, but the right edge at 10 does not.
  EXPECT_FALSE(r.TestPoint(10, 20));
}

TEST(ScriptFileTest, ColourTexts) {
  struct Case {
    const char* text;
    bool ok;
    CGXColor expected;
  };
  // Six hex digits or three numbers mean full alpha. Listed numbers are kept as they are, so -1 is
  // not clamped. Five digits, a field that is no number, or a fifth number make the text invalid.
  const Case cases[] = {
      {"#80FF0000", true, CGXColor(0x80FF0000u)},
      {"0xFF00FF00", true, CGXColor(0xFF00FF00u)},
      {"#0000FF", true, CGXColor(0xFF0000FFu)},
      {" 1, 0.5, 0 ", true, CGXColor(1.0f, 0.5f, 0.0f, 1.0f)},
      {"-1,0,0,0.25", true, CGXColor(-1.0f, 0.0f, 0.0f, 0.25f)},
      {"", false, {}},
      {"#12345", false, {}},
      {"1,x,0", false, {}},
      {"1,2,3,4,5", false, {}},
  };
  for (const Case& c : cases) {
    // The odd starting value shows whether a failed parse has touched the output.
    CGXColor out(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(CGXScriptFile::GetColor(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.expected : CGXColor(9.0f, 9.0f, 9.0f, 9.0f)) << c.text;
  }
}

TEST(ScriptFileTest, RectTexts) {
  CGXRect r;
  // The last two numbers are width and height, so right is 10 + 30 and bottom is 20 + 40.
  ASSERT_TRUE(CGXScriptFile::GetRect("10,20,30,40", r));
  EXPECT_EQ(r.left, 10.0f);
  EXPECT_EQ(r.top, 20.0f);
  EXPECT_EQ(r.right, 40.0f);
  EXPECT_EQ(r.bottom, 60.0f);
  CGXRect part;
  // A position without a size is accepted, and right reads 0.
  ASSERT_TRUE(CGXScriptFile::GetRect("1.5, 2", part));
  EXPECT_EQ(part.left, 1.5f);
  EXPECT_EQ(part.top, 2.0f);
  EXPECT_EQ(part.right, 0.0f);
  CGXRect untouched(1, 2, 3, 4);
  EXPECT_FALSE(CGXScriptFile::GetRect("", untouched));
  EXPECT_FALSE(CGXScriptFile::GetRect("a,b", untouched));
  EXPECT_EQ(untouched.right, 3.0f);
}

TEST(RandomTest, IntBoundsAreInclusiveAndSeedsRepeat) {
  // With a fixed seed the 2000 draws are the same on each run, so finding all ten values does not
  // depend on luck.
  CGXRandom::Seed(42);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = CGXRandom::Random_Int(0, 9);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 9);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);  // both ends are drawn
  EXPECT_EQ(CGXRandom::Random_Int(5, 5), 5);
  // Bounds in the wrong order still give a number between them.
  int swapped = CGXRandom::Random_Int(3, 1);
  EXPECT_TRUE(swapped >= 1 && swapped <= 3);

  auto draws = [] {
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) v.push_back(CGXRandom::Random_Float(-2.0f, 2.0f));
    return v;
  };
  CGXRandom::Seed(7);
  auto first = draws();
  CGXRandom::Seed(7);
  EXPECT_EQ(draws(), first);
  for (float f : first) {
    EXPECT_GE(f, -2.0f);
    // Unlike the integer version, the upper bound is excluded, except that equal bounds return
    // that value.
    EXPECT_LT(f, 2.0f);
  }
  EXPECT_EQ(CGXRandom::Random_Float(1.5f, 1.5f), 1.5f);
}

TEST(RandomTest, SeededFromTheEnvironment) {
  ::setenv("GX_RANDOM_SEED", "1234", 1);
  ASSERT_TRUE(CGXRandom::SeedFromEnvironment());
  // The first draw is finished before the second begins, and the checks below rely on that order.
  int a = CGXRandom::Random_Int(0, 1000000), b = CGXRandom::Random_Int(0, 1000000);
  CGXRandom::Seed(1234);
  EXPECT_EQ(CGXRandom::Random_Int(0, 1000000), a);
  EXPECT_EQ(CGXRandom::Random_Int(0, 1000000), b);
  ::setenv("GX_RANDOM_SEED", "12x", 1);
  // Digits followed by other text are refused as a whole, and so is an unset variable.
  EXPECT_FALSE(CGXRandom::SeedFromEnvironment());
  ::unsetenv("GX_RANDOM_SEED");
  EXPECT_FALSE(CGXRandom::SeedFromEnvironment());
}

TEST(AllocatorTest, FreesOnlyWhatItGave) {
  CGXAllocator& a = CGXAllocator::Instance();
  // Other code in the process may hold blocks, so only the difference is checked.
  std::size_t before = a.LiveBlocks();
  auto* block = static_cast<unsigned char*>(a.Allocate(64));
  ASSERT_NE(block, nullptr);
  // New blocks are filled with zeros; the last byte is looked at.
  EXPECT_EQ(block[63], 0);
  EXPECT_EQ(a.LiveBlocks(), before + 1);
  int local = 0;
  // A refused call must leave the count alone. Address and size both have to match a live block.
  EXPECT_FALSE(a.Free(&local, 4));  // never given out
  EXPECT_FALSE(a.Free(block, 32));  // wrong size
  EXPECT_TRUE(a.Free(block, 64));
  EXPECT_FALSE(a.Free(block, 64));  // twice
  EXPECT_EQ(a.LiveBlocks(), before);
  // Zero bytes and anything above the maximum give null.
  EXPECT_EQ(a.Allocate(0), nullptr);
  EXPECT_EQ(a.Allocate(CGXAllocator::kMaxBlock + 1), nullptr);
}
