/*
 * Checks the version check, the message request and the online settings against a web service
 * running inside the test program. A request that is not blocking moves on only while the test
 * calls HttpClient's Process, so the pump helpers alternate that call with short sleeps until a
 * callback has run or the service has seen enough requests. Answers come back through a user
 * pointer to a local record, which must outlive the check. The HTTP client, the unique id getter
 * and the settings are shared by the whole process, so tests that change them have to leave them
 * usable for the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "online/VersionCheck.h"
#include "online/OnlineSettings.h"
#include "online/OnlineUtilities.h"
#include "platform/HttpClient.h"
#include "tools/services/WebService.h"

namespace {

TEST(VersionCheckTest, TheReplyIsReadKeyByKey) {
  // Both texts are longer than what an answer keeps: 300 characters are cut to 255 and 150 to 100.
  const std::string name300(300, 'n'), url150(150, 'u');
  struct Case {
    const char* what;
    int32_t result;
    std::string reply;
    // An empty want means nothing newer: the other keys are dropped too, as with lockout 1 beside
    // newver 0. The version field is a flag, so newver 2 is expected as 1.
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
    // A result other than 0 outweighs the text: result 7 with newver 1 still reads as nothing
    // newer.
    const VersionAnswer a = VersionCheck::ReadReply(c.result, c.reply);
    EXPECT_EQ(a.newVersion, c.want.newVersion);
    EXPECT_EQ(a.lockout, c.want.lockout);
    EXPECT_EQ(a.fileId, c.want.fileId);
    EXPECT_EQ(a.newVersionName, c.want.newVersionName);
    EXPECT_EQ(a.downloadUrl, c.want.downloadUrl);
  }
}

// The stand-in web service answering the version check with status and body.
struct VersionServer {
  services::WebService web;
  // The reply is set before the service starts, so no request can meet the service without it.
  // Port 0 leaves the choice to the system, and Url tells the outcome.
  VersionServer(int32_t status, const std::string& body) {
    web.SetVersionReply(status, body);
    // An ASSERT would not compile here, since it returns from the function and a constructor
    // cannot return a value.
    EXPECT_TRUE(web.Start(0));
  }
  std::string Url() const { return web.Url(); }
  std::string RequestLine() const {
    web.WaitForRequests(1, 2000);
    const std::vector<std::string> lines = web.RequestLines();
    // With no request seen, the empty text makes the caller's comparison fail instead of reading
    // past an empty list.
    return lines.empty() ? std::string() : lines.back();
  }
};

struct Answered {
  bool called = false;
  VersionAnswer answer;
};
// Runs inside the client's Process or Shutdown, or inside Start when the check is blocking.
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
  VersionServer server(200, "\\newver\\1\\fpfileid\\7\\dlurl\\http://127.0.0.1/update");
  Answered got;
  // The version text has a space and an ampersand on purpose: unescaped, the ampersand would end
  // the value and begin another parameter.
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
  // Both bodies begin with newver 1, so a reader that ignored the 404 or kept the start of the
  // 70009 characters would report a newer version.
  for (const auto& [status, body] : {std::pair{404, newer}, std::pair{200, newer + std::string(70000, 'x')}}) {
    SCOPED_TRACE(status);
    VersionServer server(status, body);
    Answered got;
    ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, false, &got));
    ASSERT_TRUE(PumpUntilAnswered(got));
    EXPECT_EQ(got.answer.newVersion, 0);
  }
  {
    // The same short body with status 200 does count as newer, which shows that the zeros above
    // come from the status and the length.
    VersionServer server(200, newer);
    Answered got;
    ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, true, &got));
    EXPECT_TRUE(got.called);  // blocking: answered before the call returns
    EXPECT_EQ(got.answer.newVersion, 1);
  }
  Answered got;
  EXPECT_FALSE(VersionCheck::Start("file:///etc", &Record, 1, "1", 0, false, &got));
  EXPECT_FALSE(VersionCheck::Start("http://127.0.0.1:1", &Record, 1, nullptr, 0, false, &got));
  // A refused Start never runs the callback, so a caller must go by the return value and not wait
  // for an answer.
  EXPECT_FALSE(got.called);
}

// Shutting the client down completes a check under way as failed (its record
// is freed; nothing newer is reported).
TEST(VersionCheckTest, ShutdownEndsACheckUnderWay) {
  VersionServer server(200, "\\newver\\1");
  Answered got;
  ASSERT_TRUE(VersionCheck::Start(server.Url(), &Record, 1, "1", 0, false, &got));
  // Nothing has pumped the client yet, so the callback can only come from Shutdown itself, and got
  // must still be alive here.
  platform::HttpClient::Instance().Shutdown();
  EXPECT_TRUE(got.called);
  EXPECT_EQ(got.answer.newVersion, 0);
}

}  // namespace

namespace {

// Letters and digits only, so this id appears in the request unchanged, while OddId's space and
// slash become %20 and %2F.
const char* FixedId() { return "abcdEFGH0123wxYZ"; }
const char* OddId() { return "a b/c"; }

// Pumps the client until the service has count request lines (at most 5 s).
bool PumpUntilRequests(const services::WebService& web, size_t count) {
  // This counts what the service received, not what the client finished: a request may still be
  // pending in the client when it returns true.
  for (int i = 0; i < 500 && web.RequestLines().size() < count; ++i) {
    platform::HttpClient::Instance().Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return web.RequestLines().size() >= count;
}

TEST(VersionCheckTest, TheMotdRequestCarriesTheUniqueIdAndEscapedTexts) {
  services::WebService web;
  ASSERT_TRUE(web.Start(0));
  // The getter is a global, so the old one is kept and put back once both requests are checked.
  const UniqueIdGetter saved = uniqueIdGetter;
  uniqueIdGetter = &FixedId;
  EXPECT_TRUE(VersionCheck::SendMotdRequest(web.Url(), 42, 12, "1.5 beta&x", 3, false));
  ASSERT_TRUE(PumpUntilRequests(web, 1));
  EXPECT_EQ(web.RequestLines()[0],
            "GET /motd/motd.asp?userid=42&productid=12&versionuniqueid=1.5%20beta%26x&distid=3"
            "&uniqueid=abcdEFGH0123wxYZ HTTP/1.1");
  // A blocking request has been served when the call returns; the id from a
  // replaced getter is escaped like the other texts.
  uniqueIdGetter = &OddId;
  EXPECT_TRUE(VersionCheck::SendMotdRequest(web.Url(), 0, 1, "2", 0, true));
  ASSERT_EQ(web.RequestLines().size(), 2u);
  EXPECT_EQ(web.RequestLines()[1], "GET /motd/motd.asp?userid=0&productid=1&versionuniqueid=2&distid=0"
                                   "&uniqueid=a%20b%2Fc HTTP/1.1");
  uniqueIdGetter = saved;
  // A missing version text (or no server) sends nothing.
  EXPECT_FALSE(VersionCheck::SendMotdRequest(web.Url(), 0, 1, nullptr, 0, false));
  EXPECT_FALSE(VersionCheck::SendMotdRequest("", 0, 1, "2", 0, true));
  // The first request may still be waiting for its reply; up to a second of pumping lets it finish
  // before the connections are counted. The two refused calls must not have added any.
  for (int i = 0; i < 100 && platform::HttpClient::Instance().PendingRequests() > 0; ++i) {
    platform::HttpClient::Instance().Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(web.Connections(), 2u);
}

// The default port 6667 applies only when there is no colon: "localhost" gets it, but "localhost:"
// is refused. Ports run from 1 to 65535, and a refused text leaves the host empty and the port 0.
TEST(OnlineSettingsTest, AddressesParse) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080}, {"localhost", true, "localhost", 6667},
      {"my-host.lan:1", true, "my-host.lan", 1},   {"localhost:65535", true, "localhost", 65535},
      {"localhost:0", false, "", 0},               {"localhost:65536", false, "", 0},
      {"localhost:", false, "", 0},                {":80", false, "", 0},
      {"http://127.0.0.1", false, "", 0},          {"a b", false, "", 0},
      {"x/../y", false, "", 0},                    {"-x", false, "", 0},
      {"host:12ab", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OnlineSettings::Address a;
    EXPECT_EQ(OnlineSettings::Parse(c.text, 6667, a), c.ok);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
  }
}

// The settings file's section: addresses empty unless set, the services' own ports
// when none is given, and the secret key read but never written out.
TEST(OnlineSettingsTest, TheSectionIsReadOnceAndTheKeyNeverLogged) {
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() / ("vorns-online-" + std::to_string(getpid()) + ".ini");
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before Read opens it.
  std::ofstream(ini) << "[OnlineService]\nVersionServer=127.0.0.1:8080\nChatServer=\nListServer=localhost\n"
                        "NatServer1=bad host\nSecretKey=Qz7kWp\n";
  testing::internal::CaptureStderr();
  OnlineSettings::Read(ini.string());
  const std::string logged = testing::internal::GetCapturedStderr();
  std::filesystem::remove(ini);
  EXPECT_NE(logged.find("NatServer1"), std::string::npos);  // the bad address is named
  EXPECT_EQ(logged.find("Qz7kWp"), std::string::npos);
  EXPECT_EQ(OnlineSettings::WebUrl(), "http://127.0.0.1:8080");
  // A key with no value (ChatServer), an absent key (ReportServer) and a malformed address
  // (NatServer1) all end as not set.
  EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::kChatServer).IsSet());
  EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::kReportServer).IsSet());
  EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::kNatServer1).IsSet());
  // ListServer was given without a port, so it takes that service's own default.
  EXPECT_EQ(OnlineSettings::Get(OnlineSettings::kListServer).port, 28910);
  EXPECT_EQ(OnlineSettings::SecretKey(), "Qz7kWp");
  // Reading a missing file clears what the first Read stored instead of keeping it, which also
  // leaves no addresses or key behind for later tests.
  OnlineSettings::Read("/nonexistent/Vorns.ini");
  EXPECT_EQ(OnlineSettings::WebUrl(), "");
  EXPECT_EQ(OnlineSettings::SecretKey(), "");
  for (int i = 0; i < OnlineSettings::kServiceCount; ++i)
    EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::Service(i)).IsSet());
}

}  // namespace
