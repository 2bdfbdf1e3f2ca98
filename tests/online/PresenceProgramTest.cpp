
/*
 * Runs the services program as a separate process and uses it through a real presence client: look
 * up nicks, log in, log out. The program's output file is the link between the two, first for the
 * ports it listens on and later for the log lines. Once the process has started, every path has to
 * reach Stop at the end.
 */
#include <cstdio>
#include <cstdlib>

#include "tests/online/PresenceTestSupport.h"
#include "tests/online/ServicesProgram.h"

namespace {

using namespace presencetest;

// Reads the whole file again on each try, as the program is still writing it, and gives up with 0
// after 500 tries of 10 ms, about 5 s.
unsigned PortAfter(const std::string& path, const char* label) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = WholeFile(path);
    const size_t at = text.find(label);
    unsigned port = 0;
    if (at != std::string::npos && std::sscanf(text.c_str() + at + std::strlen(label), "%u", &port) == 1) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// vorns-services serves the presence managers with the accounts it was
// given; what it prints names logins and lookups, never the password.
TEST_F(PresenceFixture, TheServicesProgramServesLoginsAndLookups) {
  const std::string out = (dir_ / "services.out").string();
  // Port 0 lets the system pick free ports, which is why they are read from the output. Both
  // accounts share an e-mail address, and the password goes through the environment.
  const pid_t pid = services_program::Start({"--presence", "0", "--presence-search", "0", "--presence-account",
                                             "ace@example.com:Ace:11:21", "--presence-account",
                                             "ace@example.com:Deuce:11:22"},
                                            out, {"VORNS_PRESENCE_PASSWORD=program-pass"});
  ASSERT_GT(pid, 0);
  const unsigned port = PortAfter(out, "presence 127.0.0.1:");
  const unsigned searchPort = PortAfter(out, "presence-search 127.0.0.1:");
  EXPECT_NE(port, 0u) << WholeFile(out);
  EXPECT_NE(searchPort, 0u) << WholeFile(out);
  if (port && searchPort && PresenceInitialize(&client, 77) == kPresenceOk) {
    OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", uint16_t(port)});
    OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", uint16_t(searchPort)});
    // (No ASSERT here: the program is ended below whatever happens.)
    EXPECT_EQ(PresenceGetUserNicks(client, "Ace@Example.com", "program-pass", true, &RecordNicks, &seen), kPresenceOk);
    EXPECT_EQ(seen.lookups.size(), 1u);
    // A failed EXPECT doesn't end the test, so the index needs its own guard.
    if (!seen.lookups.empty()) {
      EXPECT_EQ(seen.lookups[0].nicks, (std::vector<std::string>{"Ace", "Deuce"}));
    }
    EXPECT_EQ(PresenceConnect(client, "Deuce", "ace@example.com", "program-pass", 1, true, &RecordConnect, &seen),
              kPresenceOk);
    EXPECT_EQ(seen.connects.size(), 1u);
    if (!seen.connects.empty()) {
      EXPECT_EQ(seen.connects[0].profileId, 22);
    }
    PresenceDisconnect(client);
    // The logout line comes from the other process some time after the disconnect, so it is
    // awaited for up to 2 s.
    for (int i = 0; i < 200 && WholeFile(out).find("presence logout") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = WholeFile(out);
    EXPECT_NE(text.find("presence-search nicks ace@example.com\n"), std::string::npos) << text;
    EXPECT_NE(text.find("presence login Deuce@ace@example.com\npresence logout\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("program-pass"), std::string::npos);
  }
  EXPECT_TRUE(services_program::Stop(pid));
}

}  // namespace
