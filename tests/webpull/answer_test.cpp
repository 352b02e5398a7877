// Webpull against answers that no well-behaved file server gives: empty
// bodies, statuses that are not the file, encoded or mis-measured bodies,
// ranges that do not add up, trickles and stalls, and work files that were
// tampered with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "support/raw_http_server.h"
#include "support/file_holds.h"
#include "support/files.h"
#include "webpull/webpull.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Holds;
using testsupport::RandomBytes;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::RawStep;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Small limits, so that a trickle is given up within a test's patience.
constexpr int kTestLowSpeedBytes = 1024;
constexpr int kTestLowSpeedSeconds = 1;

std::atomic<int> gNotices{0};
std::atomic<int> gLastHttpStatus{0};
void WEBPULL_CALL CountNotice(HTTP_TASK, int, int httpStatus) {
  gLastHttpStatus = httpStatus;
  gNotices.fetch_add(1);
}

class AnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    base_ = fs::temp_directory_path() / ("webpull_answer_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(base_);
    fs::create_directories(base_ / "local");
    gNotices = 0;
    gLastHttpStatus = 0;
  }
  void TearDown() override {
    server_.reset();
    if (!HasFailure()) fs::remove_all(base_);
  }

  void Serve(RawHttpServer::Responder respond) { server_ = std::make_unique<RawHttpServer>(std::move(respond)); }
  // Every request gets the same bytes.
  void ServeAlways(const std::string& answer) {
    Serve([answer](const RawRequest&) { return RawAnswer{{RawStep::Send, answer, 0}}; });
  }
  fs::path Local(const std::string& name = "f.dat") const { return base_ / "local" / name; }

  // Downloads /f.dat into Local(); the final status, or -1 when the task
  // had not ended within the limit.
  int Fetch(std::chrono::seconds limit = 60s) {
    const HTTP_TASK task = HTTP_Task_Open();
    const std::string url = server_->Url("/f.dat");
    const std::string local = Local().string();
    HTTP_Task_Init(task, url.c_str(), local.c_str(), "", "");
    HTTP_SetErrorCB(task, &CountNotice);
    HTTP_Task_SetLowSpeed(task, kTestLowSpeedBytes, kTestLowSpeedSeconds);
    EXPECT_NE(HTTP_Task_Execute(task), 0);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = HTTP_Task_GetStatus(task);
    while (status != HTTP_TASK_COMPLETE && status != HTTP_TASK_FAILED) {
      if (std::chrono::steady_clock::now() >= deadline) {
        status = -1;
        break;
      }
      std::this_thread::sleep_for(5ms);
      status = HTTP_Task_GetStatus(task);
    }
    HTTP_Task_Release(task);
    HTTP_Task_Close(task);
    return status;
  }
  std::vector<std::string> LocalEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base_ / "local")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A part left by an earlier task, as that task would have left it.
  void PlantPart(const std::string& bytes, const std::string& validator) {
    WriteFile(Local(".f.dat.part"), bytes);
    WriteFile(Local(".f.dat.tag"), server_->Url("/f.dat") + "\n" + validator + "\n");
  }

  fs::path base_;
  std::unique_ptr<RawHttpServer> server_;
};

// What an answer makes of the installed file: replaced by `file`, or kept.
struct BodyCase {
  const char* name;
  const char* answer;
  bool complete;
  const char* file;  // when complete
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class AnswerBodyTest : public AnswerTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(AnswerBodyTest, OnlyAWholeIdentityBodyOf200IsTheFile) {
  const BodyCase& c = GetParam();
  WriteFile(Local(), "installed");
  ServeAlways(c.answer);
  const int status = Fetch();
  ASSERT_EQ(status, c.complete ? HTTP_TASK_COMPLETE : HTTP_TASK_FAILED);
  EXPECT_TRUE(Holds(Local(), c.complete ? c.file : "installed"));
  EXPECT_EQ(gNotices.load(), c.complete ? 0 : 1);
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
  // The file is asked for as it is, never encoded.
  for (const RawRequest& request : server_->Requests()) EXPECT_EQ(request.Field("Accept-Encoding"), "identity");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerBodyTest,
    ::testing::Values(
        BodyCase{"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, ""},
        BodyCase{"empty_with_etag", "HTTP/1.1 200 OK\r\nETag: \"e\"\r\nContent-Length: 0\r\n\r\n", true, ""},
        BodyCase{"empty_chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true, ""},
        BodyCase{"no_content", "HTTP/1.1 204 No Content\r\n\r\n", false, nullptr},
        BodyCase{"not_modified", "HTTP/1.1 304 Not Modified\r\nETag: \"e\"\r\n\r\n", false, nullptr},
        BodyCase{"non_authoritative",
                 "HTTP/1.1 203 Non-Authoritative\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"
                 "<html></html>",
                 false, nullptr},
        BodyCase{"multiple_choices",
                 "HTTP/1.1 300 Multiple Choices\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"
                 "<html></html>",
                 false, nullptr},
        BodyCase{"partial_unasked",
                 "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 5\r\n\r\nhello", false,
                 nullptr},
        BodyCase{"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\n\x1f\x8b\x08\x00\x00",
                 false, nullptr},
        BodyCase{"coded_transfer",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\n\x1f\x8b\x08\x00\x00\r\n0\r\n\r\n",
                 false, nullptr},
        BodyCase{"identity_named", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello",
                 true, "hello"},
        BodyCase{"short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", false, nullptr},
        BodyCase{"length_not_a_number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false, nullptr},
        BodyCase{"two_lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello", false,
                 nullptr},
        BodyCase{"chunked_against_length",
                 "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                 false, nullptr},
        // What follows the announced length is not part of the answer.
        BodyCase{"more_than_announced", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", true, "hello"},
        BodyCase{"http_1_0", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// A part left by an earlier task is continued only by a 206 whose range is
// exactly the rest of that very file; any other 206 starts the file over.
struct RangeCase {
  const char* name;
  std::vector<std::string> fields;  // of the 206 answer, besides the validator
  bool continues;                   // the part is continued (one request)
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class AnswerRangeTest : public AnswerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AnswerRangeTest, OnlyTheRestOfTheSameFileContinuesAPart) {
  const RangeCase& c = GetParam();
  const std::string data = RandomBytes(2000, 5);
  const RangeCase fields = c;
  Serve([data, fields](const RawRequest& request) {
    if (request.Field("Range").empty()) {
      return RawAnswer{
          {RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {"ETag: \"v1\"", "Content-Length: 2000"}, data), 0}};
    }
    std::vector<std::string> head = fields.fields;
    head.push_back("ETag: \"v1\"");
    return RawAnswer{
        {RawStep::Send, RawHttpServer::Answer("HTTP/1.1 206 Partial Content", head, data.substr(1000)), 0}};
  });
  WriteFile(Local(), "installed");
  PlantPart(data.substr(0, 1000), "\"v1\"");
  ASSERT_EQ(Fetch(), HTTP_TASK_COMPLETE);
  EXPECT_TRUE(Holds(Local(), data));
  EXPECT_EQ(gNotices.load(), 0);
  const std::vector<RawRequest> requests = server_->Requests();
  ASSERT_EQ(requests.size(), c.continues ? 1u : 2u);
  EXPECT_EQ(requests[0].Field("Range"), "bytes=1000-");
  if (!c.continues) {
    EXPECT_EQ(requests[1].Field("Range"), "");
  }
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AnswerRangeTest,
    ::testing::Values(
        RangeCase{"the_rest", {"Content-Range: bytes 1000-1999/2000", "Content-Length: 1000"}, true},
        RangeCase{"the_rest_no_length", {"Content-Range: bytes 1000-1999/2000", "Connection: close"}, true},
        RangeCase{"huge_length", {"Content-Range: bytes 1000-1999/2000", "Content-Length: 9223372036854775807"}, false},
        RangeCase{"huge_length_unknown_total",
                  {"Content-Range: bytes 1000-1999/*", "Content-Length: 9223372036854775807"},
                  false},
        RangeCase{"huge_end",
                  {"Content-Range: bytes 1000-9223372036854775806/9223372036854775807", "Content-Length: 1000"},
                  false},
        RangeCase{
            "total_past_int64", {"Content-Range: bytes 1000-1999/99999999999999999999", "Content-Length: 1000"}, false},
        RangeCase{"other_start", {"Content-Range: bytes 900-1899/2000", "Content-Length: 1000"}, false},
        RangeCase{"end_past_total", {"Content-Range: bytes 1000-1999/1500", "Content-Length: 1000"}, false},
        RangeCase{"length_not_range", {"Content-Range: bytes 1000-1999/2000", "Content-Length: 999"}, false},
        RangeCase{"not_up_to_the_end", {"Content-Range: bytes 1000-1499/2000", "Content-Length: 500"}, false},
        RangeCase{"unknown_total", {"Content-Range: bytes 1000-1999/*", "Content-Length: 1000"}, false},
        RangeCase{"negative_start", {"Content-Range: bytes -1000-1999/2000", "Content-Length: 1000"}, false},
        RangeCase{"no_range", {"Content-Length: 1000"}, false},
        RangeCase{"several_ranges", {"Content-Type: multipart/byteranges; boundary=x", "Content-Length: 1000"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A kept part meets an answer that is not its rest. A server that says the
// file is not there (404, 410) ends the download at once, the part with it;
// a range it cannot satisfy (416) starts the file over; a busy or failing
// server is asked again for the rest, the part kept.
struct PartCase {
  const char* name;
  std::vector<int> answers;         // the status of each request's answer; the last repeats
  int status;                       // the task's end
  std::vector<std::string> ranges;  // the Range of each request, in order
  int noticeStatus;                 // of the failure notice, when it failed
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class AnswerPartTest : public AnswerTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(AnswerPartTest, AnAnswerToAPartEndsRetriesOrStartsOverByItsStatus) {
  const PartCase& c = GetParam();
  const std::string data = RandomBytes(2000, 7);
  auto served = std::make_shared<std::atomic<std::size_t>>(0);
  Serve([data, answers = c.answers, served](const RawRequest& request) {
    const std::size_t index = served->fetch_add(1);
    const int status = answers[std::min(index, answers.size() - 1)];
    const std::string etag = "ETag: \"v1\"";
    std::string answer;
    if (status == 200) {
      answer = RawHttpServer::Answer("HTTP/1.1 200 OK", {etag, "Content-Length: 2000"}, data);
    } else if (status == 206 && request.Field("Range") == "bytes=1000-") {
      answer = RawHttpServer::Answer("HTTP/1.1 206 Partial Content",
                                     {etag, "Content-Range: bytes 1000-1999/2000", "Content-Length: 1000"},
                                     data.substr(1000));
    } else if (status == 416) {
      answer = RawHttpServer::Answer("HTTP/1.1 416 Range Not Satisfiable",
                                     {"Content-Range: bytes */2000", "Content-Length: 0"}, "");
    } else {
      const std::string page = "<html>" + std::to_string(status) + "</html>";
      answer =
          RawHttpServer::Answer("HTTP/1.1 " + std::to_string(status) + " Whatever",
                                {"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())}, page);
    }
    return RawAnswer{{RawStep::Send, answer, 0}};
  });
  WriteFile(Local(), "installed");
  PlantPart(data.substr(0, 1000), "\"v1\"");
  ASSERT_EQ(Fetch(), c.status);
  EXPECT_TRUE(Holds(Local(), c.status == HTTP_TASK_COMPLETE ? data : std::string("installed")));
  EXPECT_EQ(gNotices.load(), c.status == HTTP_TASK_COMPLETE ? 0 : 1);
  if (c.status != HTTP_TASK_COMPLETE) {
    EXPECT_EQ(gLastHttpStatus.load(), c.noticeStatus);
  }
  std::vector<std::string> ranges;
  for (const RawRequest& request : server_->Requests()) ranges.push_back(request.Field("Range"));
  EXPECT_EQ(ranges, c.ranges);
  // A download that ended, either way, leaves no part behind.
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, AnswerPartTest,
    ::testing::Values(
        PartCase{"not_found", {404}, HTTP_TASK_FAILED, {"bytes=1000-"}, 404},
        PartCase{"gone", {410}, HTTP_TASK_FAILED, {"bytes=1000-"}, 410},
        PartCase{"not_found_after_start_over", {416, 404}, HTTP_TASK_FAILED, {"bytes=1000-", ""}, 404},
        PartCase{"range_not_satisfiable", {416, 200}, HTTP_TASK_COMPLETE, {"bytes=1000-", ""}, 0},
        PartCase{"never_satisfiable", {416}, HTTP_TASK_FAILED, {"bytes=1000-", "", "", ""}, 416},
        PartCase{"busy_then_the_rest", {503, 206}, HTTP_TASK_COMPLETE, {"bytes=1000-", "bytes=1000-"}, 0},
        PartCase{"timeout_then_the_rest", {408, 206}, HTTP_TASK_COMPLETE, {"bytes=1000-", "bytes=1000-"}, 0},
        PartCase{"throttled_then_the_rest", {429, 206}, HTTP_TASK_COMPLETE, {"bytes=1000-", "bytes=1000-"}, 0},
        PartCase{"failing", {500}, HTTP_TASK_FAILED, {"bytes=1000-", "bytes=1000-", "bytes=1000-"}, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer that crawls or stops, before or after its headers, is given up
// within the low-speed limit of each attempt, and nothing is installed.
struct SlowCase {
  const char* name;
  RawAnswer answer;
};
void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class AnswerSlowTest : public AnswerTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(AnswerSlowTest, ATransferBelowTheLowSpeedLimitFailsLikeACut) {
  WriteFile(Local(), "installed");
  Serve([answer = GetParam().answer](const RawRequest&) { return answer; });
  // Three attempts, each given up after about a second below the limit.
  EXPECT_EQ(Fetch(90s), HTTP_TASK_FAILED);
  EXPECT_TRUE(Holds(Local(), "installed"));
  EXPECT_EQ(gNotices.load(), 1);
}

const std::string kSlowHead = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Slow, AnswerSlowTest,
    ::testing::Values(
        SlowCase{"trickling_body", {{RawStep::Send, kSlowHead, 0}, {RawStep::Trickle, std::string(99, 'x'), 2}}},
        SlowCase{"stalled_body", {{RawStep::Send, kSlowHead + std::string(5000, 'x'), 0}, {RawStep::Stall, "", 0}}},
        SlowCase{"trickling_headers", {{RawStep::Trickle, kSlowHead, 2}}},
        SlowCase{"no_answer", {{RawStep::Stall, "", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The work files are found by name beside the target; a link planted under
// one of those names is never written through.
TEST_F(AnswerTest, APlantedLinkInPlaceOfTheTagIsNotFollowed) {
  ServeAlways("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 5\r\n\r\nhello");
  WriteFile(base_ / "victim.txt", "victim");
  fs::create_symlink(base_ / "victim.txt", Local(".f.dat.tag"));
  ASSERT_EQ(Fetch(), HTTP_TASK_COMPLETE);
  EXPECT_TRUE(Holds(Local(), "hello"));
  EXPECT_TRUE(Holds(base_ / "victim.txt", "victim"));
  EXPECT_EQ(LocalEntries(), std::vector<std::string>{"f.dat"});
}

TEST_F(AnswerTest, ALinkedTagIsNoValidatorForAPart) {
  // A link to a well-formed tag does not make the part resumable.
  const std::string data = RandomBytes(2000, 6);
  Serve([data](const RawRequest&) {
    return RawAnswer{
        {RawStep::Send, RawHttpServer::Answer("HTTP/1.1 200 OK", {"ETag: \"v1\"", "Content-Length: 2000"}, data), 0}};
  });
  WriteFile(Local(".f.dat.part"), data.substr(0, 1000));
  WriteFile(base_ / "tag.txt", server_->Url("/f.dat") + "\n\"v1\"\n");
  fs::create_symlink(base_ / "tag.txt", Local(".f.dat.tag"));
  ASSERT_EQ(Fetch(), HTTP_TASK_COMPLETE);
  EXPECT_TRUE(Holds(Local(), data));
  EXPECT_EQ(server_->Requests().at(0).Field("Range"), "");
  EXPECT_TRUE(fs::exists(base_ / "tag.txt"));
}

}  // namespace
