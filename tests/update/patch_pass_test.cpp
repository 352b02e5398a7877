// Passes over a release with patches (made by the zstd command's
// --patch-from) over a real server and the real download library: a
// patched file is installed with exactly the bytes of the whole one, and a
// patch that is missing, cut, tampered with, made over another base or
// listed wrongly leaves the pass to fetch the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "update/install_dir.h"
#include "update/patch_index.h"
#include "update/release_check.h"
#include "update/sha256.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

class PatchPassTest : public InstallFixture {
 public:
  using InstallFixture::base_;
  using InstallFixture::Served;
  using InstallFixture::WriteServed;

  void SetUp() override {
    InstallFixture::SetUp();
    ServePlatformGroups("1.0.0");
    std::string verLua = ReadFile(Served("ver.lua"));
    verLua.replace(verLua.find("hall_image=1.0.0"), 16, "hall_image=1.0.1");
    WriteServed("ver.lua", verLua);
    WriteServed("verser.ini", "[vers]\r\n");
    // An archive of 20 MiB with one 4 KiB entry changed in the middle.
    const std::string entry = RandomBytes(20u << 20, 1);
    std::string changed = entry;
    changed.replace(10u << 20, 4096, RandomBytes(4096 + 16, 2));
    oldArchive_ = GroupArchive(entry);
    newArchive_ = GroupArchive(changed);
    WriteInstall("hall/image/image.gxp", oldArchive_);
    WriteServed("hall/image/image.gxp", newArchive_);
    WriteFile(base_ / "old.gxp", oldArchive_);
    ASSERT_TRUE(Tool("zstd -q -f -3 --long=26 --patch-from=old.gxp served/hall/image/image.gxp -o patch.zst"));
    patch_ = ReadFile(base_ / "patch.zst");
    ServePatch(patch_);
    ServeIndex(oldArchive_, newArchive_);
  }
  void TearDown() override {
    pass_.reset();
    InstallFixture::TearDown();
  }

  bool Tool(const std::string& command) const {
    return std::system(("cd '" + base_.string() + "' && " + command).c_str()) == 0;
  }
  std::string PatchPath(const std::string& base) const {
    return update::PatchPathFor("hall/image/image.gxp", update::Sha256(base));
  }
  void ServePatch(const std::string& bytes, const std::string& base = "") {
    WriteServed(PatchPath(base.empty() ? oldArchive_ : base), bytes);
  }
  void ServeIndex(const std::string& base, const std::string& target, std::size_t size = 0) {
    update::PatchEntry entry{"hall/image/image.gxp", update::Sha256(base), PatchPath(base), update::Sha256(target),
                             size ? size : target.size()};
    WriteServed("PATCHES", update::PatchIndex::Format({entry}));
  }

  std::string RunPass() {
    host_ = TestHost();
    pass_ = MakeDialogPass(host_, pending_);
    return RunPassToEnd(*pass_, host_);
  }

  // Paths once each: the library tries a missing file more than once.
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths = server_->RequestedPaths();
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
  }

  void ExpectNewArchiveInstalled(const std::string& log) {
    ASSERT_EQ(host_.endedWith, update::kDialogCancel) << log;
    EXPECT_TRUE(ReadFile(Install("hall/image/image.gxp")) == newArchive_) << "the installed archive differs";
    EXPECT_EQ(update::ReadIniValue(Install("hall/image/game.ini"), "VERSION", "version"), "1.0.1");
    for (const auto& entry : fs::directory_iterator(Install("hall/image"))) {
      EXPECT_EQ(entry.path().filename().string().find(".gxstage-"), std::string::npos) << entry.path();
    }
  }

  std::string oldArchive_, newArchive_, patch_;
  TestHost host_;
  std::string pending_;
  std::unique_ptr<update::CUpdatePass> pass_;
};

TEST_F(PatchPassTest, APatchedArchiveIsTheWholeFileForAFractionOfItsBytes) {
  const std::string log = RunPass();
  ExpectNewArchiveInstalled(log);
  EXPECT_EQ(Requested(),
            (std::vector<std::string>{"/ver.lua", "/verser.ini", "/PATCHES", "/" + PatchPath(oldArchive_)}));
  EXPECT_LT(patch_.size(), newArchive_.size() / 100);
  EXPECT_EQ(Count(log, "update: patched hall\\image\\image.gxp"), 1u) << log;
}

// What is wrong with the patch, and what the pass asks for because of it.
struct BadPatch {
  const char* name;
  std::function<void(PatchPassTest&)> spoil;
  bool patchRequested;
  const char* logLine;
};
void PrintTo(const BadPatch& c, std::ostream* os) { *os << c.name; }

class BadPatchTest : public PatchPassTest, public ::testing::WithParamInterface<BadPatch> {};

TEST_P(BadPatchTest, FallsBackToTheWholeFile) {
  const BadPatch& c = GetParam();
  c.spoil(*this);
  const std::string log = RunPass();
  ExpectNewArchiveInstalled(log);
  std::vector<std::string> expected{"/ver.lua", "/verser.ini", "/PATCHES"};
  if (c.patchRequested) expected.push_back("/" + PatchPath(oldArchive_));
  expected.push_back("/hall/image/image.gxp");
  EXPECT_EQ(Requested(), expected);
  EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
  EXPECT_EQ(Count(log, "update: patch ") + Count(log, "update: no patches"), 1u) << log;
  EXPECT_EQ(log.find("update: patched"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Patches, BadPatchTest,
    ::testing::Values(
        BadPatch{"tampered",
                 [](PatchPassTest& t) {
                   std::string bytes = t.patch_;
                   bytes[bytes.size() / 2] ^= 0x40;
                   t.ServePatch(bytes);
                 },
                 true, "not used (the patch"},
        BadPatch{"cut", [](PatchPassTest& t) { t.ServePatch(t.patch_.substr(0, t.patch_.size() / 2)); }, true,
                 "not used (the patch"},
        BadPatch{"missing", [](PatchPassTest& t) { fs::remove(t.Served(t.PatchPath(t.oldArchive_))); }, true,
                 "not used (its download failed"},
        BadPatch{"made_over_another_base",
                 [](PatchPassTest& t) {
                   WriteFile(t.base_ / "other.gxp", RandomBytes(t.oldArchive_.size(), 3));
                   ASSERT_TRUE(
                       t.Tool("zstd -q -f -3 --long=26 --patch-from=other.gxp served/hall/image/image.gxp "
                              "-o other.zst"));
                   t.ServePatch(ReadFile(t.base_ / "other.zst"));
                 },
                 true, "not used ("},
        BadPatch{"wrong_target_digest",
                 [](PatchPassTest& t) { t.ServeIndex(t.oldArchive_, t.oldArchive_ + "x", t.newArchive_.size()); }, true,
                 "is not the listed"},
        BadPatch{"larger_than_its_target",
                 [](PatchPassTest& t) {
                   t.ServePatch(RandomBytes(64 << 10, 4));
                   t.ServeIndex(t.oldArchive_, t.newArchive_.substr(0, 1000));
                 },
                 true, "not used (the patch is larger than its target)"},
        BadPatch{"broken_index", [](PatchPassTest& t) { t.WriteServed("PATCHES", "hall/image/image.gxp 12\n"); }, false,
                 "no patches: PATCHES line 1: not five fields"},
        BadPatch{"missing_index", [](PatchPassTest& t) { fs::remove(t.Served("PATCHES")); }, false,
                 "no patches: PATCHES: its download failed"}));

TEST_F(PatchPassTest, ABaseOtherThanTheInstalledCopyIsNotFetched) {
  ServeIndex(oldArchive_ + "other", newArchive_);
  const std::string log = RunPass();
  ExpectNewArchiveInstalled(log);
  EXPECT_EQ(Requested(), (std::vector<std::string>{"/ver.lua", "/verser.ini", "/PATCHES", "/hall/image/image.gxp"}));
}

TEST_F(PatchPassTest, AnInterruptedPatchIsResumedByTheNextPass) {
  server_->HoldAfter("/" + PatchPath(oldArchive_), static_cast<std::int64_t>(patch_.size() / 2));
  host_ = TestHost();
  pass_ = MakeDialogPass(host_, pending_);
  pass_->StartPass();
  ASSERT_TRUE(
      Drive(*pass_, host_, [&] { return pass_->HaveBytes() > 0 && pass_->CurrentFile() == "hall\\image\\image.gxp"; }));
  pass_.reset();  // the program ends in the middle of the patch
  server_->ReleaseHeld();
  server_->ClearRequests();
  const std::string log = RunPass();
  ExpectNewArchiveInstalled(log);
  EXPECT_EQ(Count(log, "update: patched hall\\image\\image.gxp"), 1u) << log;
  const std::vector<std::string> requested = Requested();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "/hall/image/image.gxp"), 0) << log;
}

}  // namespace
}  // namespace updatetest
