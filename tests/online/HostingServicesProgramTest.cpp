/*
 * Starts the services program as a child process, learns its ports from the text it prints, and
 * points the online settings at them. The game-side reporting, server list and negotiation code
 * then runs against it, and most results are read from the program's output file. These clients
 * advance only when their Think is called, so each wait is a bounded loop of Think and a 10 ms
 * sleep.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/NatNegotiation.h"
#include "online/OnlineSettings.h"
#include "online/QueryReport.h"
#include "online/OnlineUtilities.h"
#include "online/ServerList.h"
#include "tests/online/ServicesProgram.h"

namespace hosting_services_program_test {

using services_program::ReadAll;

// Writes the result through user, which must point to an int32_t that lives as long as the
// negotiation.
void Completed(int32_t result, int32_t ownSocket, NatGameSocket*, const NatPeerAddress*, void* user) {
  *static_cast<int32_t*>(user) = result;
  (void)ownSocket;
}

// The program's reporting master challenges a reporting game and checks its
// answer with the key it was given (never printing it); its negotiation
// servers pair two clients of one cookie.
TEST(HostingServicesProgramTest, ReportsAndNegotiatesAgainstTheProgram) {
  // The process id keeps test runs going on at the same time from sharing an output file.
  const std::string out =
      std::filesystem::temp_directory_path() / ("vorns-services-hosting-" + std::to_string(getpid()));
  const std::string secret = "Qz81wT";
  // Each port is given as 0 and read back from the output. The command line holds only the name of
  // the environment variable, not the key.
  const pid_t pid = services_program::Start(
      {"--report", "0", "--nat", "0", "0", "--secret-key-env", "VORNS_HOSTING_TEST_KEY", "--list", "0"}, out,
      {"VORNS_HOSTING_TEST_KEY=" + secret});
  ASSERT_GT(pid, 0);

  unsigned reportPort = 0, nat1 = 0, nat2 = 0, listPort = 0;
  // Waits up to 500 × 10 ms = 5 s. nat2 is the second number on its line, so once it is set, nat1
  // has been read too.
  for (int i = 0; i < 500 && (nat2 == 0 || listPort == 0); ++i) {
    const std::string text = ReadAll(out);
    const size_t l = text.find("list 127.0.0.1:");
    if (l != std::string::npos) std::sscanf(text.c_str() + l, "list 127.0.0.1:%u", &listPort);
    const size_t r = text.find("report 127.0.0.1:"), n = text.find("nat 127.0.0.1:");
    if (r != std::string::npos) std::sscanf(text.c_str() + r, "report 127.0.0.1:%u", &reportPort);
    if (n != std::string::npos) std::sscanf(text.c_str() + n, "nat 127.0.0.1:%u 127.0.0.1:%u", &nat1, &nat2);
    if (nat2 == 0 || listPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(listPort, 0u) << ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kListServer, {"127.0.0.1", uint16_t(listPort)});
  ASSERT_NE(reportPort, 0u) << ReadAll(out);
  ASSERT_NE(nat2, 0u) << ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(reportPort)});
  OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", uint16_t(nat1)});
  OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", uint16_t(nat2)});

  QueryReport* report = QueryReport::Create();
  ASSERT_EQ(report->Init(nullptr, 0, "vorns", secret, true, false, QueryReport::Callbacks{}, nullptr), 0);
  // The challenge is answered only from Think, so the game is pumped until the program reports on
  // it, for 3 s at most.
  for (int i = 0; i < 300 && ReadAll(out).find("report challenge") == std::string::npos; ++i) {
    report->Think();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ReadAll(out).find("report challenge answered"), std::string::npos) << ReadAll(out);
  {
    // The program's list master lists the reporting game.
    bool complete = false;
    // Declared after complete, and so destroyed before the flag its callback writes to.
    ServerList list;
    list.Init("vorns", "vorns", secret, 1010010,
              [](ServerList*, int32_t code, ServerRecord*, void* user) {
                if (code == ServerList::kListComplete) *static_cast<bool*>(user) = true;
              },
              &complete);
    ASSERT_EQ(list.ConnectAndQuery("\\hostname", "", 0, 0), ServerList::kNoError);
    for (int i = 0; i < 300 && !complete; ++i) {
      list.Think();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(complete) << ReadAll(out);
    // Swaps the two bytes to the order Find takes: 6500 is 0x1964, the shifts give 0x196419, and
    // the cast keeps 0x6419.
    const uint16_t port = uint16_t(report->QueryPort() >> 8 | report->QueryPort() << 8);
    EXPECT_NE(list.Find(OnlineUtilities::ToNetworkOrder(0x7F000001u), port), nullptr);
  }
  // Only now, because the game had to stay registered while the list was queried.
  report->Shutdown();

  NatShutdown();
  int32_t a = -1, b = -1;
  // Both sides run in this process: the shared cookie 77 pairs them, indexes 0 and 1 tell them
  // apart, and a single NatThink serves the two.
  ASSERT_EQ(NatNegotiate(77, 0, nullptr, &Completed, &a), kNatStarted);
  ASSERT_EQ(NatNegotiate(77, 1, nullptr, &Completed, &b), kNatStarted);
  for (int i = 0; i < 300 && ReadAll(out).find("nat connect 77 index 1") == std::string::npos; ++i) {
    NatThink();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ReadAll(out).find("nat connect 77 index 0 error 0"), std::string::npos) << ReadAll(out);
  NatShutdown();
  // The settings are process-wide and still point at ports that are about to close.
  OnlineSettings::Reset();

  EXPECT_TRUE(services_program::Stop(pid));
  // Read after the program has stopped, so the search covers everything it wrote.
  EXPECT_EQ(ReadAll(out).find(secret), std::string::npos);
  std::filesystem::remove(out);
}

}  // namespace hosting_services_program_test
