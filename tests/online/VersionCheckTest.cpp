#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "online/VersionCheck.h"
#include "platform/HttpClient.h"

namespace {

TEST(VersionCheckTest, TheReplyIsReadKeyByKey) {
  const std::string name300(300, 'n'), url150(150, 'u');
  struct Case {
    const char* what;
    int32_t result;
    std::string reply;
    VersionAnswer want;
  } cases[] = {
      {"nothing newer", 0, "\\newver\\0\\lockout\\1\\dlurl\\x", {}},
      {"no newver key", 0, "\\lockout\\1\\fpfileid\\9", {}},
      {"failed request", 7, "\\newver\\1", {}},
      {"newver alone", 0, "\\newver\\1", {1, 0, "", 0, ""}},
      {"every key", 0, "\\newver\\2\\lockout\\1\\fpfileid\\42\\newvername\\Vorns 1.1\\dlurl\\http://x/y",
       {1, 1, "Vorns 1.1", 42, "http://x/y"}},
      {"long texts cut", 0, "\\newver\\1\\newvername\\" + name300 + "\\dlurl\\" + url150,
       {1, 0, name300.substr(0, 255), 0, url150.substr(0, 100)}},
      {"not a number", 0, "\\newver\\yes\\", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VersionAnswer a = VersionCheck::ReadReply(c.result, c.reply);
    EXPECT_EQ(a.newVersion, c.want.newVersion);
    EXPECT_EQ(a.lockout, c.want.lockout);
    EXPECT_EQ(a.fileId, c.want.fileId);
    EXPECT_EQ(a.newVersionName, c.want.newVersionName);
    EXPECT_EQ(a.downloadUrl, c.want.downloadUrl);
  }
}

// A one-answer HTTP server on 127.0.0.1: takes one connection, keeps its
// request line and answers with the status and body given.
class OneAnswerServer {
 public:
  OneAnswerServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), size) == 0 && listen(listener_, 1) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneAnswerServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string RequestLine() const {
    std::string line = request_.substr(0, request_.find("\r\n"));
    return line;
  }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    for (int waited = 0; waited < 5000 && !stop_; waited += 50)
      if (poll(&p, 1, 50) == 1) break;
    if (stop_ || !(p.revents & POLLIN)) return;
    const int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    char buffer[2048];
    pollfd q{c, POLLIN, 0};
    while (request_.find("\r\n\r\n") == std::string::npos && poll(&q, 1, 2000) == 1) {
      const ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request_.append(buffer, size_t(n));
    }
    const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    for (size_t sent = 0; sent < answer.size();) {
      const ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(c);
  }

  int status_;
  std::string body_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::string request_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Answered {
  bool called = false;
  VersionAnswer answer;
};
void Record(const VersionAnswer& a, void* user) {
  auto& out = *static_cast<Answered*>(user);
  out.called = true;
  out.answer = a;
}

// Pumps the client until the check has answered (at most 10 s).
bool PumpUntilAnswered(const Answered& got) {
  for (int i = 0; i < 1000 && !got.called; ++i) {
    platform::HttpClient::Instance().Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return got.called;
}

TEST(VersionCheckTest, AsksTheServerItIsGivenAndReadsItsAnswer) {
  OneAnswerServer server(200, "\\newver\\1\\fpfileid\\7\\dlurl\\http://127.0.0.1/update");
  Answered got;
  ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 12, "1.5 beta&x", 3, false, &got));
  EXPECT_FALSE(got.called);  // answered from the client's processing
  ASSERT_TRUE(PumpUntilAnswered(got));
  EXPECT_EQ(server.RequestLine(), "GET /motd/vercheck.asp?productid=12&versionuniqueid=1.5%20beta%26x&distid=3 HTTP/1.1");
  EXPECT_EQ(got.answer.newVersion, 1);
  EXPECT_EQ(got.answer.fileId, 7);
  EXPECT_EQ(got.answer.downloadUrl, "http://127.0.0.1/update");
  EXPECT_EQ(platform::HttpClient::Instance().PendingRequests(), 0);
}

// A failed answer, one too long to hold, or a blocking check report nothing
// newer; a server that is no web address starts no check.
TEST(VersionCheckTest, FailuresReportNothingNewer) {
  const std::string newer = "\\newver\\1";
  for (const auto& [status, body] : {std::pair{404, newer}, std::pair{200, newer + std::string(70000, 'x')}}) {
    SCOPED_TRACE(status);
    OneAnswerServer server(status, body);
    Answered got;
    ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, false, &got));
    ASSERT_TRUE(PumpUntilAnswered(got));
    EXPECT_EQ(got.answer.newVersion, 0);
  }
  {
    OneAnswerServer server(200, newer);
    Answered got;
    ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, true, &got));
    EXPECT_TRUE(got.called);  // blocking: answered before the call returns
    EXPECT_EQ(got.answer.newVersion, 1);
  }
  Answered got;
  EXPECT_FALSE(VersionCheck::Start("file:///etc", &Record, 1, "1", 0, false, &got));
  EXPECT_FALSE(VersionCheck::Start("http://127.0.0.1:1", &Record, 1, nullptr, 0, false, &got));
  EXPECT_FALSE(got.called);
}

// Shutting the client down completes a check under way as failed (its record
// is freed; nothing newer is reported).
TEST(VersionCheckTest, ShutdownEndsACheckUnderWay) {
  OneAnswerServer server(200, "\\newver\\1");
  Answered got;
  ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, false, &got));
  platform::HttpClient::Instance().Shutdown();
  EXPECT_TRUE(got.called);
  EXPECT_EQ(got.answer.newVersion, 0);
}

}  // namespace
