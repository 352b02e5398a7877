// Webpull against a real HTTP server on loopback, writing real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "webpull/webpull.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Error notices, as the callback reports them from the worker threads.
struct Notices {
  // Guards the three vectors, which grow together: entry i of each belongs to the same notice.
  std::mutex lock;
  std::vector<HTTP_TASK> tasks;
  std::vector<int> httpStatuses;
  std::vector<std::thread::id> threads;
};
// The error callback has no parameter for a context, so this global leads it to the running test's
// notices. RecordError uses it without a check, so callbacks may only come between SetUp and
// TearDown.
Notices* gNotices = nullptr;

void WEBPULL_CALL RecordError(HTTP_TASK task, int, int httpStatus) {
  std::lock_guard<std::mutex> guard(gNotices->lock);
  gNotices->tasks.push_back(task);
  gNotices->httpStatuses.push_back(httpStatus);
  gNotices->threads.push_back(std::this_thread::get_id());
}

// Gives each test its own server and folders: the server offers what lies in base_/server, and
// downloads go to base_/local. Tests either use Fetch for a whole download or call the HTTP_Task
// functions themselves when they need to act in the middle of one.
class WebpullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base_ / "server");
    fs::create_directories(base_ / "local");
    server_ = std::make_unique<testsupport::TestHttpServer>(base_ / "server");
    gNotices = &notices_;
  }
  void TearDown() override {
    // The server goes first, while its folder and the notices still exist.
    server_.reset();
    gNotices = nullptr;
  }

  // The path is pasted in unescaped, so "a b/c.txt" reaches Webpull with its blank and Webpull has
  // to escape it.
  std::string Url(const std::string& path) const { return "http://" + server_->Address() + "/" + path; }

  // Opens, starts and waits for a task to end; returns its final status.
  int Fetch(const std::string& url, const std::string& localPath, HTTP_TASK* kept = nullptr) {
    HTTP_TASK task = HTTP_Task_Open();
    EXPECT_NE(task, 0);
    HTTP_Task_Init(task, url.c_str(), localPath.c_str(), "", "");
    // Set before the task is started, since an error may be reported from a worker thread as soon
    // as it runs.
    HTTP_SetErrorCB(task, &RecordError);
    EXPECT_NE(HTTP_Task_Execute(task), 0);
    int status = WaitForEnd(task);
    // A caller that passes `kept` can still ask the ended task for its figures, and must then
    // release and close it itself.
    if (kept) {
      *kept = task;
    } else {
      HTTP_Task_Release(task);
      HTTP_Task_Close(task);
    }
    return status;
  }

  // Polls every 10 ms until the task completes or fails. After 60 seconds it returns whatever
  // status the task has, so a stuck transfer fails the caller's comparison instead of hanging the
  // test run.
  static int WaitForEnd(HTTP_TASK task) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int status = HTTP_Task_GetStatus(task);
    while (status != HTTP_TASK_COMPLETE && status != HTTP_TASK_FAILED && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      status = HTTP_Task_GetStatus(task);
    }
    return status;
  }

  // Files of the local folder other than the expected ones (left-over temporaries).
  std::vector<std::string> LocalEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(base_ / "local")) {
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), base_ / "local").string());
    }
    // Directory iteration has no fixed order, so the names are sorted to compare with a written
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempFolder temp_;
  // Initialised from temp_, so it must stay declared after it.
  const fs::path base_ = temp_.Path();
  std::unique_ptr<testsupport::TestHttpServer> server_;
  Notices notices_;
};

TEST_F(WebpullTest, CompleteDownloadReplacesTheFileAndReportsItsFigures) {
  // 3 * 1024 * 1024 + 17 is 3145745 bytes, an odd size, so the transfer cannot end on an even
  // block boundary.
  const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 1);
  WriteFile(base_ / "server" / "big.dat", data);
  WriteFile(base_ / "local" / "big.dat", "old");
  HTTP_TASK task = 0;
  ASSERT_EQ(Fetch(Url("big.dat"), (base_ / "local" / "big.dat").string(), &task), HTTP_TASK_COMPLETE);
  // The figures are read after the end but before the task is closed, because a closed handle no
  // longer knows them.
  EXPECT_EQ(HTTP_Task_GetTotalFileSize(task), static_cast<int64_t>(data.size()));
  EXPECT_EQ(HTTP_Task_GetTotalHaveFileSize(task), static_cast<int64_t>(data.size()));
  EXPECT_GT(HTTP_Task_GetDownloadRate(task), 0.0);
  EXPECT_EQ(HTTP_Task_GetTimeLeft(task), 0);
  EXPECT_GE(HTTP_Task_GetTimeRuned(task), 0);
  HTTP_Task_Release(task);
  HTTP_Task_Close(task);
  EXPECT_EQ(ReadFile(base_ / "local" / "big.dat"), data);
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"big.dat"});
  EXPECT_TRUE(notices_.tasks.empty());
}

struct FailureCase {
  const char* name;
  int answerStatus;        // 0: the file is simply missing, -1: nothing listens
  std::int64_t cutAt;      // >= 0: every answer is cut after this many bytes
  int expectedHttpStatus;  // -1: any success status
  std::size_t attempts;    // requests the server sees (when it listens)
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Adds the failure case as a parameter to the folders, server and notices of WebpullTest.
class WebpullFailureTest : public WebpullTest, public ::testing::WithParamInterface<FailureCase> {};

// A file the server says is not there fails at once; what may pass (a busy
// or failing server, a cut) is tried three times.
TEST_P(WebpullFailureTest, EveryAttemptFailsThenOneNoticeAndTheInstalledFileStays) {
  const FailureCase& c = GetParam();
  WriteFile(base_ / "server" / "f.dat", RandomBytes(512 * 1024, 2));
  WriteFile(base_ / "local" / "f.dat", "installed");
  // Only the "missing" case asks for a file that was never written, so its 404 comes from the
  // server's own lookup. The "cut" case also has status 0, but its cutAt of 100000 keeps it on
  // f.dat.
  std::string path = c.answerStatus == 0 && c.cutAt < 0 ? "missing.dat" : "f.dat";
  if (c.answerStatus > 0) server_->AnswerStatus("/f.dat", c.answerStatus);
  // A count of 100 is far above the three attempts, so each one is cut. Even if each resumed,
  // three parts of 100000 bytes stay below the file's 524288.
  if (c.cutAt >= 0) server_->CutAfter("/f.dat", c.cutAt, 100);
  // The refused case goes to a port where nothing listens, so there is no HTTP answer and the
  // expected status is 0.
  std::string url = c.answerStatus < 0
                        ? "http://127.0.0.1:" + std::to_string(testsupport::TestHttpServer::UnusedPort()) + "/f.dat"
                        : Url(path);
  HTTP_TASK task = 0;
  EXPECT_EQ(Fetch(url, (base_ / "local" / "f.dat").string(), &task), HTTP_TASK_FAILED);
  // A refused connection never reaches this server, so its request count says nothing about the
  // attempts.
  if (c.answerStatus >= 0) {
    EXPECT_EQ(server_->Requests().size(), c.attempts);
  }
  {
    // The notices were written on a worker thread. The block ends before the task is released, so
    // the lock is not held during that call.
    std::lock_guard<std::mutex> guard(notices_.lock);
    ASSERT_EQ(notices_.tasks.size(), 1u);
    EXPECT_EQ(notices_.tasks[0], task);
    if (c.expectedHttpStatus < 0) {  // a cut answer: 200, or 206 for a resumed part
      EXPECT_TRUE(notices_.httpStatuses[0] == 200 || notices_.httpStatuses[0] == 206) << notices_.httpStatuses[0];
    } else {
      EXPECT_EQ(notices_.httpStatuses[0], c.expectedHttpStatus);
    }
    // The callback must come from another thread than the one that started the task.
    EXPECT_NE(notices_.threads[0], std::this_thread::get_id());
  }
  HTTP_Task_Release(task);
  HTTP_Task_Close(task);
  EXPECT_EQ(ReadFile(base_ / "local" / "f.dat"), "installed");
  // After a final failure no work files may stay beside the installed file, unlike after a release
  // in mid-transfer.
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
}

// 404 and 410 end after one request, while 408 and 429 get three like the 5xx answers, so the
// cases pin down that not every 4xx status is final.
INSTANTIATE_TEST_SUITE_P(Failures, WebpullFailureTest,
                         ::testing::Values(FailureCase{"missing", 0, -1, 404, 1}, FailureCase{"gone", 410, -1, 410, 1},
                                           FailureCase{"not_found", 404, -1, 404, 1},
                                           FailureCase{"server_error", 500, -1, 500, 3},
                                           FailureCase{"unavailable", 503, -1, 503, 3},
                                           FailureCase{"request_timeout", 408, -1, 408, 3},
                                           FailureCase{"too_many_requests", 429, -1, 429, 3},
                                           FailureCase{"refused", -1, -1, 0, 0}, FailureCase{"cut", 0, 100000, -1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebpullTest, ACutTransferResumesWhereItStopped) {
  const std::string data = RandomBytes(2 * 1024 * 1024, 3);
  WriteFile(base_ / "server" / "f.dat", data);
  // Only the first answer is cut, at 700000 of 2097152 bytes, so the second request can finish the
  // file.
  server_->CutAfter("/f.dat", 700000, 1);
  ASSERT_EQ(Fetch(Url("f.dat"), (base_ / "local" / "f.dat").string()), HTTP_TASK_COMPLETE);
  EXPECT_EQ(ReadFile(base_ / "local" / "f.dat"), data);
  EXPECT_TRUE(notices_.tasks.empty());  // recovered: no error for the caller
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  // rfind with position 0 tests for a prefix. The exact offset is left open; the next check only
  // demands that it is not zero, as a restart from the beginning would be.
  EXPECT_EQ(requests[1].range.rfind("bytes=", 0), 0u);
  EXPECT_NE(requests[1].range, "bytes=0-");
}

TEST_F(WebpullTest, ATransferInProgressIsSeenReceivingAndCanBeStopped) {
  WriteFile(base_ / "server" / "slow.dat", RandomBytes(400 * 1024, 4));
  WriteFile(base_ / "local" / "slow.dat", "installed");
  server_->HoldAfter("/slow.dat", 64 * 1024);  // the rest never comes
  HTTP_TASK task = HTTP_Task_Open();
  const std::string local = (base_ / "local" / "slow.dat").string();
  HTTP_Task_Init(task, Url("slow.dat").c_str(), local.c_str(), "", "");
  HTTP_SetErrorCB(task, &RecordError);
  ASSERT_NE(HTTP_Task_Execute(task), 0);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Waits until the held 65536 bytes have been counted, since the checks below would otherwise
  // race with the transfer. The deadline ends the loop if they never come.
  while (HTTP_Task_GetTotalHaveFileSize(task) < 64 * 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(HTTP_Task_GetStatus(task), HTTP_TASK_RECEIVING);
  EXPECT_EQ(HTTP_Task_GetTotalFileSize(task), 400 * 1024);
  EXPECT_EQ(HTTP_Task_GetTotalHaveFileSize(task), 64 * 1024);
  // Releasing stops the transfer, but the handle stays valid for the status check until it is
  // closed.
  HTTP_Task_Release(task);
  EXPECT_NE(HTTP_Task_GetStatus(task), HTTP_TASK_COMPLETE);
  HTTP_Task_Close(task);
  EXPECT_EQ(ReadFile(base_ / "local" / "slow.dat"), "installed");
  // What came stays in the hidden work files, for a later task to resume.
  EXPECT_EQ(LocalEntries(), (std::vector<std::string>{".slow.dat.part", ".slow.dat.tag", "slow.dat"}));
  // These 65536 bytes are the reason the later request must start at "bytes=65536-".
  EXPECT_EQ(fs::file_size(base_ / "local" / ".slow.dat.part"), 64u * 1024);
  EXPECT_TRUE(notices_.tasks.empty());

  // Lets the held answer go, so that the second download of the same path can run to its end.
  server_->ReleaseHeld();
  ASSERT_EQ(Fetch(Url("slow.dat"), local), HTTP_TASK_COMPLETE);
  EXPECT_EQ(server_->Requests().back().range, "bytes=65536-");
  // A completed download removes both work files.
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"slow.dat"});
}

TEST_F(WebpullTest, WindowsStylePathsAndNamesThatNeedEscaping) {
  WriteFile(base_ / "server" / "a b" / "c.txt", "content");
  fs::create_directories(base_ / "local" / "Sub");
  // The path mixes both separators and the wrong case: "LOCAL" for "local" and "sub" for "Sub".
  // The download must land in the existing folders, which is why the result is read back under
  // their real names.
  std::string local = base_.string() + "/LOCAL\\sub\\c.txt";
  ASSERT_EQ(Fetch(Url("a b/c.txt"), local), HTTP_TASK_COMPLETE);
  EXPECT_EQ(ReadFile(base_ / "local" / "Sub" / "c.txt"), "content");
}

TEST_F(WebpullTest, ProgramFilesAreExecutableAndReplacedFilesKeepTheirMode) {
  WriteFile(base_ / "server" / "new.exe", "#!/bin/sh\n");
  WriteFile(base_ / "server" / "kept.dat", "x");
  WriteFile(base_ / "local" / "kept.dat", "old");
  // 0640 differs from the usual 0644 of a new file, so finding it again afterwards shows that the
  // mode was taken over from the replaced file.
  fs::permissions(base_ / "local" / "kept.dat", fs::perms(0640));
  ASSERT_EQ(Fetch(Url("new.exe"), (base_ / "local" / "new.exe").string()), HTTP_TASK_COMPLETE);
  ASSERT_EQ(Fetch(Url("kept.dat"), (base_ / "local" / "kept.dat").string()), HTTP_TASK_COMPLETE);
  // There was no local new.exe before, so its executable bit cannot come from a replaced file.
  EXPECT_NE(fs::status(base_ / "local" / "new.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(base_ / "local" / "kept.dat").permissions(), fs::perms(0640));
}

TEST_F(WebpullTest, UnknownHandlesAndMisuseAreHarmless) {
  // Neither 0 nor a number that was never opened is a task; both read as failed, and the calls
  // below must do nothing with them.
  EXPECT_EQ(HTTP_Task_GetStatus(0), HTTP_TASK_FAILED);
  EXPECT_EQ(HTTP_Task_GetStatus(987654), HTTP_TASK_FAILED);
  EXPECT_EQ(HTTP_Task_Execute(987654), 0);
  EXPECT_EQ(HTTP_Task_GetTotalFileSize(987654), 0);
  HTTP_Task_Release(987654);
  HTTP_Task_Close(987654);

  HTTP_TASK task = HTTP_Task_Open();
  EXPECT_EQ(HTTP_Task_Execute(task), 0);  // not initialised
  // Initialising with null texts must not crash, and leaves the task as unable to start as before.
  HTTP_Task_Init(task, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(HTTP_Task_Execute(task), 0);
  WriteFile(base_ / "server" / "x.dat", "x");
  const std::string local = (base_ / "local" / "x.dat").string();
  // The last two texts may be null, here with the same effect as the empty ones Fetch passes.
  HTTP_Task_Init(task, Url("x.dat").c_str(), local.c_str(), nullptr, nullptr);
  EXPECT_NE(HTTP_Task_Execute(task), 0);
  // The refused second start must not disturb the first, which still completes below.
  EXPECT_EQ(HTTP_Task_Execute(task), 0);  // already started
  EXPECT_EQ(WaitForEnd(task), HTTP_TASK_COMPLETE);
  HTTP_Task_Close(task);  // releases on its own
  // Closing a closed handle does nothing, and afterwards it reads as failed like an unknown one.
  HTTP_Task_Close(task);
  EXPECT_EQ(HTTP_Task_GetStatus(task), HTTP_TASK_FAILED);
}

TEST_F(WebpullTest, AMissingFolderFailsWithoutCreatingAnything) {
  WriteFile(base_ / "server" / "x.dat", "x");
  // The folder "no" does not exist. The task has to fail with a single notice rather than create
  // the folder.
  EXPECT_EQ(Fetch(Url("x.dat"), (base_ / "local" / "no" / "x.dat").string()), HTTP_TASK_FAILED);
  EXPECT_EQ(notices_.tasks.size(), 1u);
  EXPECT_FALSE(fs::exists(base_ / "local" / "no"));
}

}  // namespace
