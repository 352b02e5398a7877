// Webpull against a server that misbehaves: bodies without a length, cut
// and chunked bodies, answers that ignore ranges or lack validators, files
// that change between runs, and downloads interrupted and resumed later.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/fault_server.h"
#include "support/file_holds.h"
#include "support/files.h"
#include "webpull/webpull.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::Holds;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The callback receives no pointer to the test, so the count has to be global; SetUp sets it back
// to zero so that each test sees only its own notices.
std::atomic<int> gNotices{0};
void WEBPULL_CALL CountNotice(HTTP_TASK, int, int) { gNotices.fetch_add(1); }

// Fixture that gives each test a fresh folder pair and its own server. Files written under
// "server" are what the server offers, and downloads land under "local". A test sets the faults
// first, then calls Fetch for a download run to its end, or Interrupt and later Fetch for one that
// is resumed.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = testsupport::ScratchFolder("webpull_fault");
    fs::remove_all(base_);
    fs::create_directories(base_ / "server");
    fs::create_directories(base_ / "local");
    server_ = std::make_unique<testsupport::FaultServer>(base_ / "server", base_ / "control");
    ASSERT_TRUE(server_->Running());
    gNotices = 0;
  }
  void TearDown() override {
    // The server goes first because it works on folders below base_. After a failure the folder
    // stays, so its contents can be examined.
    server_.reset();
    if (!HasFailure()) fs::remove_all(base_);
  }

  std::string Url(const std::string& path) const { return "http://" + server_->Address() + "/" + path; }
  std::string Local(const std::string& name) const { return (base_ / "local" / name).string(); }

  // The callback is set before the task is executed, so that an early error is counted too. The
  // caller owns the returned task and must release and close it.
  HTTP_TASK Start(const std::string& path, const std::string& local) {
    const HTTP_TASK task = HTTP_Task_Open();
    HTTP_Task_Init(task, Url(path).c_str(), local.c_str(), "", "");
    HTTP_SetErrorCB(task, &CountNotice);
    EXPECT_NE(HTTP_Task_Execute(task), 0);
    return task;
  }
  // After 90 seconds this returns the last status seen, which is neither complete nor failed, so a
  // hung download fails the caller's comparison instead of blocking the suite.
  static int WaitForEnd(HTTP_TASK task) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    int status = HTTP_Task_GetStatus(task);
    while (status != HTTP_TASK_COMPLETE && status != HTTP_TASK_FAILED && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      status = HTTP_Task_GetStatus(task);
    }
    return status;
  }
  int Fetch(const std::string& path, const std::string& local) {
    const HTTP_TASK task = Start(path, local);
    const int status = WaitForEnd(task);
    HTTP_Task_Release(task);
    HTTP_Task_Close(task);
    return status;
  }
  // Starts a download, waits until the server holds it at its stall point,
  // and stops it there, as a program that is ended would.
  void Interrupt(const std::string& path, const std::string& local) {
    const HTTP_TASK task = Start(path, local);
    ASSERT_TRUE(server_->WaitForStall("/" + path));
    ASSERT_TRUE(WaitFor([&] { return HTTP_Task_GetTotalHaveFileSize(task) > 0; }));
    // Every byte sent before the stall has been written once the count stops.
    std::int64_t have = -1;
    // Two samples in a row, 20 ms apart, must be equal and match stallAt_. Since have starts at
    // -1, the first sample can't pass as steady. A test must therefore set stallAt_ to the same
    // number as its "stall_at" fault before calling Interrupt.
    ASSERT_TRUE(WaitFor([&] {
      const std::int64_t now = HTTP_Task_GetTotalHaveFileSize(task);
      const bool steady = now == have;
      have = now;
      std::this_thread::sleep_for(20ms);
      return steady && now == stallAt_;
    }));
    HTTP_Task_Release(task);
    HTTP_Task_Close(task);
  }
  // The condition is checked before the deadline, so it runs at least once. It may be called many
  // times and may keep state between calls, as the one in Interrupt does.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  std::vector<std::string> LocalEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base_ / "local")) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting makes the comparison with an expected
    // list dependable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path base_;
  std::unique_ptr<testsupport::FaultServer> server_;
  std::int64_t stallAt_ = 0;
};

// What makes a body whole: an announced length reached, or the last chunk.
struct BodyCase {
  const char* name;
  // A complete JSON object, braces included, unlike the faults of ResumeCase.
  const char* faults;  // for "/f.dat"
  int status;
  int notices;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyTest : public FaultTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyTest, OnlyABodyOfAnnouncedLengthIsComplete) {
  const BodyCase& c = GetParam();
  const std::string data = RandomBytes(300 * 1024, 7);
  WriteFile(base_ / "server" / "f.dat", data);
  WriteFile(Local("f.dat"), "installed");
  server_->SetFaults(std::string("{\"/f.dat\": ") + c.faults + "}");
  EXPECT_EQ(Fetch("f.dat", Local("f.dat")), c.status);
  EXPECT_TRUE(Holds(Local("f.dat"), c.status == HTTP_TASK_COMPLETE ? data : "installed"));
  EXPECT_EQ(gNotices.load(), c.notices);
  // Nothing is left beside the file, whether it came or was given up.
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
  for (const testsupport::FaultRequest& request : server_->Requests()) EXPECT_EQ(request.version, "HTTP/1.1");
}

// The body is 307200 bytes, so a cut after 100000 falls well inside it. A body without a length
// fails even when all of it arrives, since its end looks just like a cut. With "cut_times" at 1
// the task recovers by itself: it completes and gives no notice, even if the server ignores the
// range.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyTest,
    ::testing::Values(
        BodyCase{"length", "{}", HTTP_TASK_COMPLETE, 0},
        BodyCase{"close_delimited_whole", "{\"no_length\": true}", HTTP_TASK_FAILED, 1},
        BodyCase{"close_delimited_cut", "{\"no_length\": true, \"cut_after\": 100000}", HTTP_TASK_FAILED, 1},
        BodyCase{"chunked_whole", "{\"chunked\": true}", HTTP_TASK_COMPLETE, 0},
        BodyCase{"chunked_cut", "{\"chunked\": true, \"cut_after\": 100000}", HTTP_TASK_FAILED, 1},
        BodyCase{"length_cut_once", "{\"cut_after\": 100000, \"cut_times\": 1}", HTTP_TASK_COMPLETE, 0},
        BodyCase{"cut_once_range_ignored", "{\"cut_after\": 100000, \"cut_times\": 1, \"ignore_range\": true}",
                 HTTP_TASK_COMPLETE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A download stopped half-way is taken up again by a later task for the same
// file, guarded by the validator the server sent, or started over.
struct ResumeCase {
  const char* name;
  // Bare JSON members without braces, because the test may put "stall_at" in front of them.
  const char* faults;
  bool changeFile;      // the server's file changes while the download rests
  const char* ifRange;  // the later task resumes guarded by "etag" or "date", or "" starts over
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public FaultTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, AnInterruptedDownloadIsResumedOrStartedOver) {
  const ResumeCase& c = GetParam();
  std::string data = RandomBytes(400 * 1024, 9);
  WriteFile(base_ / "server" / "f.dat", data);
  WriteFile(Local("f.dat"), "installed");
  stallAt_ = 150000;
  // The comma is added only when more members follow: "" gives {"stall_at": 150000}, and the
  // no_etag case gives {"stall_at": 150000, "no_etag": true}.
  std::string faults = std::string("{\"/f.dat\": {\"stall_at\": 150000") + (*c.faults ? ", " : "") + c.faults + "}}";
  server_->SetFaults(faults);
  Interrupt("f.dat", Local("f.dat"));
  EXPECT_TRUE(Holds(Local("f.dat"), "installed"));
  EXPECT_EQ(gNotices.load(), 0);

  if (c.changeFile) {
    // Both size and bytes differ from the first version, so old and new parts joined together
    // could not pass the final comparison.
    data = RandomBytes(380 * 1024, 10);
    std::this_thread::sleep_for(10ms);  // a new modification time, whatever the clock's grain
    WriteFile(base_ / "server" / "f.dat", data);
  }
  // The stall is dropped so that the second download can finish, while the case's other faults
  // stay in force.
  server_->SetFaults(std::string("{\"/f.dat\": {") + c.faults + "}}");
  EXPECT_EQ(Fetch("f.dat", Local("f.dat")), HTTP_TASK_COMPLETE);
  EXPECT_TRUE(Holds(Local("f.dat"), data));
  EXPECT_EQ(gNotices.load(), 0);
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});

  const std::vector<testsupport::FaultRequest> requests = server_->Requests();
  // One request per download: even when the file has changed or the range is ignored, the answer
  // to the guarded request must be enough, without a third.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  if (std::string(c.ifRange).empty()) {
    EXPECT_EQ(requests[1].range, "");
    EXPECT_EQ(requests[1].ifRange, "");
  } else {
    // The first 150000 bytes are numbered 0 to 149999, so the rest begins at 150000.
    EXPECT_EQ(requests[1].range, "bytes=150000-");
    if (std::string(c.ifRange) == "etag") {
      // A strong entity tag starts with a quote; a weak one starts with W/ and may not be used in
      // If-Range.
      EXPECT_EQ(requests[1].ifRange.front(), '"') << requests[1].ifRange;
    } else {
      EXPECT_NE(requests[1].ifRange.find("GMT"), std::string::npos) << requests[1].ifRange;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         ::testing::Values(ResumeCase{"etag", "", false, "etag"},
                                           ResumeCase{"changed_file", "", true, "etag"},
                                           ResumeCase{"no_etag", "\"no_etag\": true", false, "date"},
                                           ResumeCase{"no_validators", "\"no_validators\": true", false, ""},
                                           ResumeCase{"range_ignored", "\"ignore_range\": true", false, "etag"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, ANameAsLongAsTheFileSystemAllowsDownloads) {
  // Common file systems allow 255 bytes in a name, which leaves only five for anything appended to
  // this one while the download is unfinished.
  const std::string name = std::string(246, 'n') + ".dat";  // 250 bytes
  const std::string data = RandomBytes(200 * 1024, 11);
  WriteFile(base_ / "server" / name, data);
  stallAt_ = 50000;
  server_->SetFaults("{\"/" + name + "\": {\"stall_at\": 50000}}");
  Interrupt(name, Local(name));
  server_->SetFaults("{}");
  EXPECT_EQ(Fetch(name, Local(name)), HTTP_TASK_COMPLETE);
  EXPECT_TRUE(Holds(Local(name), data));
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{name});
  // The later task must find the partial data again under this long name, or it would ask for the
  // whole file.
  EXPECT_EQ(server_->Requests().back().range, "bytes=50000-");
}

}  // namespace
