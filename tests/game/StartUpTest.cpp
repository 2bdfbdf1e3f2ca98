/*
 * Checks what start-up leaves in the process-wide settings, how the version check reaches its
 * service and how a change of activation pauses a game. The ini tests write a file in a fresh
 * temporary folder, call ReadStartUpIniValues and then look at the static values it fills. The
 * version tests run a web service on this machine and pump MultiplayerSession::Update until the
 * answer arrives. Settings, handlers and front-end fields outlive a test, so the version tests put
 * them back at their end.
 */
#include "game/StartUp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <thread>

#include "frontend/FrontEndFlow.h"
#include "net/GamePause.h"
#include "game/GameSessionSide.h"
#include "game/Application.h"
#include "game/GameSettings.h"
#include "game/VideoSettings.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineSettings.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "tools/services/WebService.h"
#include "ui/UIGlobals.h"

TEST(StartUp, IniValues) {
  char name[] = "/tmp/vorns-startup-XXXXXX";
  std::string ini = std::string(mkdtemp(name)) + "/Vorns.ini";
  struct Case {
    const char* language;
    // Expected value of both language flags and of the line break mode. The match is
    // case-sensitive: KOR gives 1, kor gives 0.
    uint8_t flags;
  } cases[] = {{"KOR", 1}, {"TCH", 1}, {"SCH", 1}, {"kor", 0}, {"ENG", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    // Each case starts from no file, otherwise the last case, which writes no Language key, would
    // still find ENG from the round before.
    std::remove(ini.c_str());
    if (c.language) platform::IniWriteString(ini, "Localization", "Language", c.language);
    platform::IniWriteString(ini, "OnlineService", "GameID", "77");
    platform::IniWriteString(ini, "Localization", "AllowMaturity", "0");
    ReadStartUpIniValues(ini);
    EXPECT_EQ(StartUpState::languageFlags[0], c.flags) << (c.language ? c.language : "none");
    EXPECT_EQ(StartUpState::languageFlags[1], c.flags);
    EXPECT_EQ(UIGlobals::lineBreakMode, int32_t(c.flags)) << "interface text breaks anywhere in those languages";
    // -1 marks a number whose key is not in the file; GameID is the only number this test writes
    // to the section.
    EXPECT_EQ(StartUpState::onlineValues[0], -1);
    EXPECT_EQ(StartUpState::onlineValues[3], 77);
    EXPECT_EQ(GameSettings::allowMaturity, 0);
  }
  // With the file gone the reader must fall back to its defaults instead of keeping the 0 read in
  // the loop. Removing it also lets rmdir succeed, which takes only an empty folder; mkdtemp has
  // written the real folder name into the array.
  std::remove(ini.c_str());
  ReadStartUpIniValues(ini);
  EXPECT_EQ(GameSettings::allowMaturity, 1);
  EXPECT_STREQ(StartUpState::language, "");
  rmdir(name);
}

namespace {
// The last notice kind received; -1 means none yet, which is what the waiting loop tests for.
int32_t gVersionNotice = -1;
void OnSessionNotice(int32_t kind, int32_t, int32_t, void*) { gVersionNotice = kind; }
void OnVersion(bool, const std::string&, int32_t) {}
}  // namespace

// [OnlineService] at start-up: with "VersionServer" empty the version check
// starts nothing and the service sees no connection; pointed at the stand-in
// web service, the session's check reaches it and its answer comes back. The
// secret key is read and written to no trace.
TEST(StartUp, OnlineServiceAddresses) {
  services::WebService web;
  web.SetVersionReply(200, "\\newver\\0");
  // Port 0 lets the system pick a free one, so the address can only be put together after Start,
  // from web.Port().
  ASSERT_TRUE(web.Start(0));
  char name[] = "/tmp/vorns-startup-XXXXXX";
  const std::string ini = std::string(mkdtemp(name)) + "/Vorns.ini";
  platform::IniWriteString(ini, "OnlineService", "ProductID", "5");
  platform::IniWriteString(ini, "OnlineService", "VersionServer", "");
  platform::IniWriteString(ini, "OnlineService", "ChatServer", "127.0.0.1:bad");
  platform::IniWriteString(ini, "OnlineService", "SecretKey", "Zx9Lq2");
  // Tracing is on only around the read, so the captured text is what reading this file wrote. The
  // key must be missing there and still arrive in the settings.
  setenv("VORNS_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  ReadStartUpIniValues(ini);
  const std::string traced = testing::internal::GetCapturedStderr();
  unsetenv("VORNS_TRACE");
  EXPECT_EQ(traced.find("Zx9Lq2"), std::string::npos);
  EXPECT_EQ(OnlineSettings::SecretKey(), "Zx9Lq2");
  // "bad" is no port number, so the whole address counts as not set.
  EXPECT_FALSE(OnlineSettings::Get(OnlineSettings::kChatServer).IsSet());
  EXPECT_FALSE(GameSessionSide::Instance().StartVersionCheck(&OnVersion));
  // A connection started by mistake would come from elsewhere and late; the pause gives it time to
  // show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(web.Connections(), 0u);

  platform::IniWriteString(ini, "OnlineService", "VersionServer", ("127.0.0.1:" + std::to_string(web.Port())).c_str());
  ReadStartUpIniValues(ini);
  web.SetVersionReply(200, "\\newver\\1");
  MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
  MultiplayerSession::SetEventHandler(&OnSessionNotice, nullptr);
  gVersionNotice = -1;
  ASSERT_TRUE(MultiplayerSession::CheckVersion());
  // Waits at most 500 rounds of 10 ms, about five seconds, so a lost answer fails the test instead
  // of hanging it.
  for (int i = 0; i < 500 && gVersionNotice < 0; ++i) {
    MultiplayerSession::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(gVersionNotice, MultiplayerSession::kNewerVersion);  // the service's answer, not the stand-in's
  ASSERT_EQ(web.RequestLines().size(), 1u);
  // rfind with position 0 returns 0 only if the line begins with this text, so the rest of the
  // query is left open. The 5 is the ProductID written above.
  EXPECT_EQ(web.RequestLines()[0].rfind("GET /motd/vercheck.asp?productid=5&", 0), 0u) << web.RequestLines()[0];
  MultiplayerSession::SetEventHandler(nullptr, nullptr);
  MultiplayerSession::SetGameSide(nullptr);
  platform::HttpClient::Instance().Shutdown();
  std::remove(ini.c_str());
  // Reading again without the file replaces this test's addresses and key, which later tests in
  // the process would otherwise see.
  ReadStartUpIniValues(ini);
  rmdir(name);
}

// A command-line network game waits on kind 6 for the start-up version
// check, which goes to the version service the settings name: a newer
// version leads to the main menu and no game starts; none newer starts it.
TEST(StartUp, ACommandLineGameAsksTheVersionServiceFirst) {
  services::WebService web;
  ASSERT_TRUE(web.Start(0));
  char name[] = "/tmp/vorns-startup-XXXXXX";
  const std::string ini = std::string(mkdtemp(name)) + "/Vorns.ini";
  platform::IniWriteString(ini, "OnlineService", "ProductID", "5");
  platform::IniWriteString(ini, "OnlineService", "VersionServer", ("127.0.0.1:" + std::to_string(web.Port())).c_str());
  ReadStartUpIniValues(ini);
  MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
  // The table of service callbacks is static, so it is kept here and put back at the end. Emptying
  // it leaves just the two callbacks set below.
  FrontEndFlow::Services kept = FrontEndFlow::services;
  FrontEndFlow::services = {};
  FrontEndFlow::services.startVersionCheck = &FrontEndFlow::StartStartupVersionCheck;
  // Static, so that the lambda can count without a capture.
  static int starts = 0;
  // Counts the call and reports failure, so no real game starts and the flow goes on to the menus
  // in both cases.
  FrontEndFlow::services.startCommandLineGame = [](bool) { return ++starts, false; };
  struct Case {
    const char* reply;
    int expectedStarts;
  } cases[] = {{"\\newver\\1", 0}, {"\\newver\\0", 1}};
  for (const Case& c : cases) {
    web.SetVersionReply(200, c.reply);
    starts = 0;
    FrontEndFlow::commandLineGame = 1;
    FrontEndFlow::commandLineJoin = 0;
    // Cleared for each case; left at 1 from the first, the check at the end of Advance would prove
    // nothing for the second.
    FrontEndFlow::versionCheckStarted = 0;
    FrontEndFlow::currentKind = FrontEndFlow::kMenuLevel;
    FrontEndFlow::Advance();
    EXPECT_EQ(FrontEndFlow::versionCheckStarted, 1);
    // The flow clears commandLineGame once it has dealt with the answer, whichever way it went, so
    // that ends the wait.
    for (int i = 0; i < 500 && FrontEndFlow::commandLineGame; ++i) {
      MultiplayerSession::Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(FrontEndFlow::commandLineGame, 0) << c.reply;
    EXPECT_EQ(starts, c.expectedStarts) << c.reply;
    // A newer version: the main menu, which offers it; none newer: the game
    // could not start here and the menus come up too.
    EXPECT_EQ(FrontEndFlow::CurrentKind(), FrontEndFlow::kMainMenu) << c.reply;
  }
  // One request for each case: the second asks the service again and doesn't reuse the first
  // answer.
  EXPECT_EQ(web.RequestLines().size(), 2u);
  FrontEndFlow::services = kept;
  FrontEndFlow::currentKind = FrontEndFlow::previousKind = -1;
  FrontEndFlow::versionCheckStarted = 0;
  MultiplayerSession::ClearHandlers();
  MultiplayerSession::SetGameSide(nullptr);
  platform::HttpClient::Instance().Shutdown();
  std::remove(ini.c_str());
  ReadStartUpIniValues(ini);
  rmdir(name);
}

TEST(StartUp, ArchiveTable) {
  int required = 0;
  // Adds up the flags, so the sum is the number of archives that must be present.
  for (const ArchiveMountInfo& a : kArchiveMounts) required += a.required;
  EXPECT_EQ(required, 22);
  EXPECT_STREQ(kArchiveMounts[10].path, "Archives\\Cloths.QVX");
  EXPECT_FALSE(kArchiveMounts[10].required);
  SetEngineCapacities();
  EXPECT_EQ(gEngineCapacities.effectCountJ + gEngineCapacities.effectCountL + gEngineCapacities.effectCountM, 4224u);
  EXPECT_EQ(gEngineCapacities.movies, 8u);
  EXPECT_EQ(gEngineCapacities.vertexBuffers, 8192u);
}

TEST(Application, Activation) {
  Application& app = Application::Instance();
  // Application is one shared instance, so the test sets every field it depends on first.
  app.hasFocus = 1;
  app.pausedBeforeDeactivation = 0;
  GamePause::SetPaused(false);
  MultiplayerSession::gameMode = 0;
  // A single-player game pauses when it loses activation and the loop waits.
  app.OnActivate(false);
  EXPECT_TRUE(GamePause::IsPaused());
  EXPECT_EQ(app.active, 0);
  EXPECT_EQ(app.foreground, 0);
  // 7 is a value OnActivate would not write itself; finding it still there shows that the repeated
  // call returned without touching the field.
  app.active = 7;  // the same state again changes nothing
  app.OnActivate(false);
  EXPECT_EQ(app.active, 7);
  app.OnActivate(true);
  EXPECT_FALSE(GamePause::IsPaused());
  EXPECT_EQ(app.active, 1);
  EXPECT_EQ(app.foreground, 1);
  // A multiplayer game keeps running, unless it was already paused.
  MultiplayerSession::gameMode = 1;
  app.OnActivate(false);
  EXPECT_FALSE(GamePause::IsPaused());
  EXPECT_EQ(app.active, 1);
  // Back to active first, because a second deactivation in a row would be ignored.
  app.OnActivate(true);
  GamePause::SetPaused(true);
  app.OnActivate(false);
  EXPECT_EQ(app.active, 0);
  app.OnActivate(true);
  EXPECT_TRUE(GamePause::IsPaused());  // it stays paused: it was paused before
  MultiplayerSession::gameMode = 0;
  GamePause::SetPaused(false);
}
