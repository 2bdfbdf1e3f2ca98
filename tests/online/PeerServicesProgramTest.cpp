/*
 * Starts the services program as a child process, learns its two ports from the text it prints,
 * and takes a host and a guest client through connecting, a staging room, readiness and launch.
 * The settings must name both servers before the clients connect. Each client writes its callbacks
 * to its own log, which the checks read, while the program's side is followed through its output
 * file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "online/OnlineSettings.h"
#include "online/PeerClient.h"
#include "tests/online/PeerTestSupport.h"
#include "tests/online/ServicesProgram.h"

namespace peer_services_program_test {

using namespace peertest;
using services_program::ReadAll;

// Two peers meet on the program's chat server in a staging room that its
// reporting master sees as a game, ready up and launch.
TEST(PeerServicesProgramTest, TwoPeersMeetReadyUpAndLaunch) {
  // The process id in the name keeps test processes that run at the same time from sharing one
  // output file.
  const std::string out =
      std::filesystem::temp_directory_path() / ("vorns-services-peer-" + std::to_string(getpid()));
  const std::string secret = "Pq72xR";
  const pid_t pid = services_program::Start({"--chat", "0", "--report", "0", "--secret-key-env", "VORNS_PEER_TEST_KEY"},
                                            out, {"VORNS_PEER_TEST_KEY=" + secret});
  ASSERT_GT(pid, 0);
  unsigned chatPort = 0, reportPort = 0;
  // Up to 500 tries with 10 ms between them give the program about five seconds to print both
  // ports. A port stays 0 until its line is found, so the two lines may turn up in either order.
  for (int i = 0; i < 500 && (chatPort == 0 || reportPort == 0); ++i) {
    const std::string text = ReadAll(out);
    const size_t c = text.find("chat 127.0.0.1:"), r = text.find("report 127.0.0.1:");
    if (c != std::string::npos) std::sscanf(text.c_str() + c, "chat 127.0.0.1:%u", &chatPort);
    if (r != std::string::npos) std::sscanf(text.c_str() + r, "report 127.0.0.1:%u", &reportPort);
    if (chatPort == 0 || reportPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(chatPort, 0u) << ReadAll(out);
  ASSERT_NE(reportPort, 0u) << ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(chatPort)});
  OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(reportPort)});

  Log hostLog, guestLog;
  PeerClient* host = PeerClient::Create(Events(hostLog));
  PeerClient* guest = PeerClient::Create(Events(guestLog));
  for (PeerClient* p : {host, guest})
    ASSERT_TRUE(p->SetTitle("vorns", secret.c_str(), "vorns", secret.c_str(), 1, 4, false, nullptr, nullptr));
  host->Connect("host", 1, nullptr, &OnConnect, &hostLog, true);
  guest->Connect("guest", 2, nullptr, &OnConnect, &guestLog, true);
  // Nothing is pumped between the two calls and this check, so the connect callbacks must have run
  // by the time Connect returns.
  ASSERT_TRUE(hostLog.Has("connect 1") && guestLog.Has("connect 1")) << ReadAll(out);
  host->CreateStagingRoom("Program game", 2, nullptr, 0, &OnJoin, &hostLog, true);
  ASSERT_TRUE(hostLog.Has("join 1 0 2"));
  // The guest joins by the channel name that the host's client gives for its staging room, so no
  // game listing is needed.
  guest->JoinStagingRoom(nullptr, host->RoomChannel(kPeerStagingRoom), nullptr, &OnJoin, &guestLog, true);
  ASSERT_TRUE(guestLog.Has("join 1 0 2"));
  guest->SetReady(true);
  host->SetReady(true);
  EXPECT_TRUE(PumpUntil({host, guest}, [&] { return host->AreAllReady() && guest->AreAllReady(); }));
  // This step is looked for in the program's output, not in the logs, so the file is read again on
  // each try while both clients keep running.
  EXPECT_TRUE(PumpUntil({host, guest}, [&] { return ReadAll(out).find("report challenge answered") != std::string::npos; }));
  host->StartGame("go", 0);
  EXPECT_TRUE(PumpUntil({host, guest}, [&] { return guestLog.Has("started none [go]"); }));
  EXPECT_TRUE(hostLog.Has("ready guest 1"));
  guest->Shutdown();
  host->Shutdown();
  OnlineSettings::Reset();
  // The program is stopped before the last read, so the text searched below covers its whole run.
  EXPECT_TRUE(services_program::Stop(pid));
  // The program never prints the key.
  EXPECT_EQ(ReadAll(out).find(secret), std::string::npos);
  std::filesystem::remove(out);
}

}  // namespace peer_services_program_test
