/*
 * Runs the online client and the presence wrapper against the services program, a child process
 * that listens on loopback. Each test starts the program, reads the ports from its printed output,
 * enters them in OnlineSettings and pumps the clients until an expected event is recorded. Only
 * then does it stop the program and search the output. The ports are known only after the start
 * and the settings must be in place before a client connects. Keys and passwords reach the program
 * through its environment, and the tests demand that they do not turn up in what it prints.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "online/ChatClient.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PeerClient.h"
#include "online/PresenceClient.h"
#include "online/PresenceConnection.h"
#include "tests/online/PeerTestSupport.h"
#include "tests/online/ServicesProgram.h"

namespace online_client_services_test {

using services_program::ReadAll;

// Collects notifications as text. Has finds a line from any time since the last clear, so waiting
// for one that was already recorded returns at once.
struct Lines {
  std::vector<std::string> lines;
  bool Has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
  static void Status(int32_t code, const void*, void* user) {
    static_cast<Lines*>(user)->lines.push_back("status " + std::to_string(code));
  }
  // Gives "player 6 guest room 2" for event kind 6 in room type 2. An empty nick leaves two spaces
  // in a row, as in "player 9  room 2".
  static void Player(const OnlinePlayerRecord& p, const Z_String& nick, void* user) {
    static_cast<Lines*>(user)->lines.push_back("player " + std::to_string(p.eventKind) + " " + nick.GetNarrow() +
                                               " room " + std::to_string(p.roomType));
  }
};

// The address source is a plain function without a user pointer, so its answer has to come from a
// global.
uint32_t gLocalAddress = 0;
uint32_t LocalAddress() { return gLocalAddress; }

// The host's online client against the stand-in chat and reporting servers:
// log-in, lobby, a hosted staging room with its players, and a joiner of a
// running game kicked at once.
TEST(OnlineClientServicesTest, HostLogsInHostsAndKicksLateJoiners) {
  // The process id in the name keeps the output files of test runs going on side by side apart.
  const std::string out =
      std::filesystem::temp_directory_path() / ("vorns-services-online-" + std::to_string(getpid()));
  const std::string secret = "Zt38qW";
  // The arguments name only the environment variable; the key itself is its value, so it does not
  // appear on the command line.
  const pid_t pid = services_program::Start({"--chat", "0", "--report", "0", "--secret-key-env", "VORNS_ONLINE_TEST_KEY"},
                                            out, {"VORNS_ONLINE_TEST_KEY=" + secret});
  ASSERT_GT(pid, 0);
  // Finds the number printed after this text; 0 means that it was not found.
  const unsigned chatPort = services_program::PortAfter(out, "chat 127.0.0.1:");
  const unsigned reportPort = services_program::PortAfter(out, "report 127.0.0.1:");
  ASSERT_NE(chatPort, 0u) << ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", uint16_t(chatPort)});
  OnlineSettings::Set(OnlineSettings::kReportServer, {"127.0.0.1", uint16_t(reportPort)});

  // These two are bare peer clients without an OnlineClient on top, so their logs show what the
  // lobby tells an ordinary player.
  peertest::Log guestLog, lateLog;
  PeerClient* guest = PeerClient::Create(peertest::Events(guestLog));
  PeerClient* late = PeerClient::Create(peertest::Events(lateLog));
  {
    // The inner block ends the host's life before the other two are shut down and while the
    // services program still runs.
    OnlineClient host;
    ASSERT_TRUE(host.Init(7, 9, 1));
    Lines seen;
    host.AddStatusListener(&Lines::Status, &seen);
    host.AddPlayerListener(&Lines::Player, &seen);
    // All three clients think in every pass, since a join or a kick needs the others to read and
    // answer. The limit is 1500 passes of 2 ms, about three seconds.
    const auto pump = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 1500; ++i) {
        host.Think();
        guest->Think();
        late->Think();
        if (done()) return true;
        usleep(2000);
      }
      return false;
    };
    // The title names the rooms; the chat game name only opens the chat.
    ASSERT_TRUE(host.Connect("vornsT", "host", secret.c_str(), "vorns", secret.c_str(), 4));
    // In this test status 2 goes with being connected, 3 with the title room and 5 with the hosted
    // staging room.
    ASSERT_TRUE(pump([&] { return seen.Has("status 2"); })) << ReadAll(out);
    EXPECT_TRUE(host.IsConnected());

    // The lobby sees this machine at 127.0.0.1: not behind a translator.
    gLocalAddress = 0x0100007F;
    host.SetLocalAddressSource(&LocalAddress);
    host.JoinLobby();
    ASSERT_TRUE(pump([&] { return seen.Has("status 3"); }));
    EXPECT_TRUE(host.IsInTitleRoom());
    EXPECT_FALSE(host.IsBehindNat());

    host.CreateStagingRoom("Hall", 4, nullptr);
    ASSERT_TRUE(pump([&] { return seen.Has("status 5"); }));
    EXPECT_TRUE(host.IsHost());
    EXPECT_TRUE(host.IsInStagingRoom());

    for (PeerClient* p : {guest, late})
      ASSERT_TRUE(p->SetTitle("vornsT", secret.c_str(), "vorns", secret.c_str(), 1, 4, false, nullptr, nullptr));
    guest->Connect("guest", 2, nullptr, &peertest::OnConnect, &guestLog, true);
    late->Connect("late", 3, nullptr, &peertest::OnConnect, &lateLog, true);
    // Both connects were made with true as the last argument, so their results are already logged
    // here without pumping. The guest's join below works the same way.
    ASSERT_TRUE(guestLog.Has("connect 1") && lateLog.Has("connect 1"));
    guest->JoinStagingRoom(nullptr, host.Peer()->RoomChannel(kPeerStagingRoom), nullptr, &peertest::OnJoin, &guestLog,
                           true);
    ASSERT_TRUE(guestLog.Has("join 1 0 2"));
    EXPECT_TRUE(pump([&] { return seen.Has("player 6 guest room 2"); }));
    // The staging room carries the game's port as the host's room key.
    std::string hostPort;
    const char* portKey[] = {"hostport"};
    // This request does not wait, so its answer arrives during the pump that follows. The lambda
    // captures nothing, as it must become a plain function pointer, and reaches hostPort through
    // param.
    guest->Chat()->GetChannelKeys(
        host.Peer()->RoomChannel(kPeerStagingRoom), "host", 1, portKey,
        [](ChatClient*, int32_t success, const char*, const char*, int32_t count, const char* const*,
           const char* const* values, void* param) {
          // A failure or a missing value leaves hostPort empty, and the pump then runs into its
          // limit.
          if (success && count == 1 && values && values[0]) *static_cast<std::string*>(param) = values[0];
        },
        &hostPort, false);
    EXPECT_TRUE(pump([&] { return !hostPort.empty(); }));
    EXPECT_EQ(hostPort, "7175");

    // Drops the earlier lines so that only what EnumPlayers reports can satisfy the checks.
    seen.lines.clear();
    host.EnumPlayers(kPeerStagingRoom);
    // The listing is delivered within the call, so no pump is needed: kind 5 for the guest, and a
    // kind 9 line that carries no nick.
    EXPECT_TRUE(seen.Has("player 5 guest room 2"));
    EXPECT_TRUE(seen.Has("player 9  room 2"));
    EXPECT_FALSE(host.IsPlayerHost("guest"));

    // The game runs: whoever joins now is kicked.
    host.SetGameRunning();
    late->JoinStagingRoom(nullptr, host.Peer()->RoomChannel(kPeerStagingRoom), nullptr, &peertest::OnJoin, &lateLog,
                          true);
    EXPECT_TRUE(pump([&] {
      // rfind with position 0 can match only at the start, so this is a prefix test that leaves
      // out whatever follows the room type.
      return std::any_of(lateLog.events.begin(), lateLog.events.end(),
                         [](const std::string& e) { return e.rfind("kicked 2", 0) == 0; });
    })) << ::testing::PrintToString(lateLog.events);
    // The guest joined before the game ran and is left in the room.
    EXPECT_TRUE(guest->InRoom(kPeerStagingRoom));
    // Taking back the running mark also ends the host's stay in the staging room, as the next
    // check shows.
    host.ClearGameRunning();
    EXPECT_FALSE(host.IsInStagingRoom());
    host.Shutdown();
    EXPECT_TRUE(host.GetNickName().IsEmpty());
  }
  guest->Shutdown();
  late->Shutdown();
  OnlineSettings::Reset();
  // Stopped before the output is read for the last time, so that the search below covers all of
  // it.
  EXPECT_TRUE(services_program::Stop(pid));
  const std::string seenByServices = ReadAll(out);
  EXPECT_EQ(seenByServices.find(secret), std::string::npos);
  EXPECT_NE(seenByServices.find("chat JOIN #GSP!vornsT\n"), std::string::npos) << seenByServices;
  EXPECT_NE(seenByServices.find("report challenge answered"), std::string::npos) << seenByServices;
  std::filesystem::remove(out);
}

}  // namespace online_client_services_test

namespace online_client_services_test {

// The presence counterpart of Lines: status codes and looked-up nicks, filled through the user
// pointer.
struct PresenceSeen {
  std::vector<int32_t> codes;
  std::vector<std::string> nicks;
  static void Status(int32_t code, const void*, void* user) { static_cast<PresenceSeen*>(user)->codes.push_back(code); }
  // The argument is a PresenceNicksArg for this callback. Its nicks are copied into strings, so
  // nothing refers to it once the callback returns.
  static void Nicks(PresenceConnection*, const void* argument, void* user) {
    const auto* a = static_cast<const PresenceNicksArg*>(argument);
    for (int32_t i = 0; i < a->count; ++i) static_cast<PresenceSeen*>(user)->nicks.push_back(a->nicks[i]);
  }
};

// The presence wrapper logs in with (e-mail, nick, password) handed on as the
// connection wants them, reports 6 or -9, and looks an account's nicks up;
// the services program never sees the password in what it prints.
TEST(OnlineClientServicesTest, PresenceWrapperLogsInAndLooksUp) {
  const std::string out =
      std::filesystem::temp_directory_path() / ("vorns-services-presence-" + std::to_string(getpid()));
  // The account's password is handed over in the environment, not in the account argument.
  const pid_t pid = services_program::Start({"--presence", "0", "--presence-search", "0", "--presence-account",
                                             "ace@example.com:Deuce:11:22"},
                                            out, {"VORNS_PRESENCE_PASSWORD=wrapper-pass"});
  ASSERT_GT(pid, 0);
  const unsigned port = services_program::PortAfter(out, "presence 127.0.0.1:");
  const unsigned searchPort = services_program::PortAfter(out, "presence-search 127.0.0.1:");
  ASSERT_NE(port, 0u) << ReadAll(out);
  OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", uint16_t(port)});
  OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", uint16_t(searchPort)});
  {
    PresenceClient presence;
    PresenceSeen seen;
    presence.SetStatusCallback(&PresenceSeen::Status, &seen);
    ASSERT_TRUE(presence.Init(77));
    // Asks done before the first Process, unlike the pump above, so codes left from an earlier
    // step would end it at once.
    const auto pump = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 1500 && !done(); ++i) {
        presence.Process();
        usleep(2000);
      }
      return done();
    };
    // True says only that the log-in was started. Whether the password was right comes later as a
    // status code.
    ASSERT_TRUE(presence.Connect("ace@example.com", "Deuce", "wrong-pass"));
    EXPECT_TRUE(pump([&] { return !seen.codes.empty(); }));
    EXPECT_EQ(seen.codes, std::vector<int32_t>{PresenceClient::kLoginFailed});
    presence.Disconnect();
    // Without this the failed log-in's code would satisfy the next wait and spoil the exact
    // comparison.
    seen.codes.clear();
    ASSERT_TRUE(presence.Connect("ace@example.com", "Deuce", "wrapper-pass"));
    EXPECT_TRUE(pump([&] { return !seen.codes.empty(); }));
    EXPECT_EQ(seen.codes, std::vector<int32_t>{PresenceClient::kLoggedIn});
    EXPECT_TRUE(presence.IsLoggedIn());
    // The look-up passes its own callback and user pointer and does not go through the status
    // codes.
    ASSERT_TRUE(presence.CheckUser("ace@example.com", "wrapper-pass", &PresenceSeen::Nicks, &seen));
    EXPECT_TRUE(pump([&] { return !seen.nicks.empty(); }));
    EXPECT_EQ(seen.nicks, std::vector<std::string>{"Deuce"});
    presence.Disconnect();
  }
  OnlineSettings::Reset();
  EXPECT_TRUE(services_program::Stop(pid));
  EXPECT_EQ(ReadAll(out).find("wrapper-pass"), std::string::npos);
  std::filesystem::remove(out);
}

}  // namespace online_client_services_test
