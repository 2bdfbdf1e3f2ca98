/*
 * Isolates each presence test: SetUp makes a private folder, starts a local service and points the
 * settings at it, and TearDown undoes this in a suitable order. The client is not created by SetUp
 * but by Start(), which the test calls when its own preparations are done. From then on Pump()
 * drives PresenceProcess, and the Record functions copy what the callbacks deliver into `seen`,
 * where the test reads it.
 */
#pragma once
// The presence client against the stand-in presence service on 127.0.0.1:
// a fixture with a client, its recorded callbacks, a temporary base folder
// for "gp.info", and a bounded pump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/PresenceConnection.h"
#include "online/PresenceSearch.h"
#include "platform/BaseFolder.h"
#include "platform/TcpSocket.h"
#include "tools/services/PresenceService.h"

namespace presencetest {

// Collects callback results in order of arrival. Callbacks get its address as their user pointer,
// so it has to live as long as the client can still call them.
struct Recorded {
  struct Error {
    // The recorders fill these structs by position. Swapping two int32_t fields would still
    // compile and silently mix up result and code.
    int32_t result, code;
    std::string text;
    bool fatal;
  };
  struct Connect {
    int32_t result, profileId;
  };
  struct Nicks {
    int32_t result;
    std::string email;
    std::vector<std::string> nicks;
  };
  std::vector<Error> errors;
  std::vector<Connect> connects;
  std::vector<Nicks> lookups;
};

// The payload arrives as an untyped pointer, so a recorder may be registered only for the callback
// whose argument type it casts to. The text is copied into a string of its own.
inline void RecordError(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceErrorArg*>(a);
  static_cast<Recorded*>(p)->errors.push_back({e.result, e.errorCode, e.errorText, e.fatal});
}
inline void RecordConnect(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceConnectArg*>(a);
  static_cast<Recorded*>(p)->connects.push_back({e.result, e.profileId});
}
inline void RecordNicks(PresenceConnection*, const void* a, void* p) {
  const auto& e = *static_cast<const PresenceNicksArg*>(a);
  Recorded::Nicks n{e.result, e.email, {}};
  // `count` tells how many entries of `nicks` are filled, and each is copied into a std::string.
  for (int32_t i = 0; i < e.count; ++i) n.nicks.push_back(e.nicks[i]);
  static_cast<Recorded*>(p)->lookups.push_back(n);
}

// A port of 127.0.0.1 that nobody listens on (0 when none could be had).
inline uint16_t UnusedPort() {
  int32_t error = 0;
  // Asking for port 0 lets the system choose a free one. Closing the socket afterwards is what
  // makes a later connection to that port be refused.
  const platform::SocketHandle s = platform::TcpListen(platform::kIPv4Loopback, 0, 1, error);
  uint16_t port = 0;
  if (s != platform::kNoSocket && !platform::SocketLocalPort(s, port, error)) port = 0;
  platform::TcpClose(s);
  return port;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string WholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PresenceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folders of test processes running side by side apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("vorns-presence-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder of the same name, and an old "gp.info" in it
    // would change the test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    platform::SetBaseFolder(dir_.string() + "/");
    PresenceSetListenAddress(platform::kIPv4Loopback);
    ASSERT_TRUE(service.Start(0, 0));
    // One address and password with two nicks; the lookup tests count on finding exactly these
    // two.
    service.AddAccount("player@example.com", "secret-pass", "Hero", 1001, 2001);
    service.AddAccount("player@example.com", "secret-pass", "Sidekick", 1001, 2002);
    // The service is started with port 0 for both listeners, so the settings can be filled only
    // after Start has chosen the ports.
    OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", service.ConnectionPort()});
    OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", service.SearchPort()});
  }
  void TearDown() override {
    // The client goes first, while the service it talks to is still running. It is null when a
    // test did not call Start().
    if (client) PresenceDestroy(&client);
    service.Stop();
    OnlineSettings::Reset();
    platform::SetBaseFolder("");
    std::filesystem::remove_all(dir_);
  }
  // Creates the client (after any "gp.info" a test wrote) with its error callback.
  void Start() {
    ASSERT_EQ(PresenceInitialize(&client, 77), kPresenceOk);
    // Registered before the test does anything with the client, so that errors from its first
    // request on are recorded.
    ASSERT_EQ(PresenceSetCallback(client, kPresenceErrorSlot, &RecordError, &seen), kPresenceOk);
  }
  // Processes until done() holds, at most 5 s.
  bool Pump(const std::function<bool()>& done, int32_t ms = 5000) {
    // The condition is tested after each pass, so a condition that already holds still costs one
    // PresenceProcess. False means that time ran out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      PresenceProcess(client);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool Login(const char* nick = "Hero", const char* email = "player@example.com", const char* password = "secret-pass",
             int32_t firewall = 1) {
    // Counting from here lets a test log in more than once. True means that a connect callback
    // came, not that the login succeeded: its result has to be read from seen.connects or the
    // client's state.
    const size_t before = seen.connects.size();
    if (PresenceConnect(client, nick, email, password, firewall, false, &RecordConnect, &seen) != kPresenceOk) return false;
    return Pump([&] { return seen.connects.size() > before; });
  }
  std::string CachePath() const { return (dir_ / "gp.info").string(); }
  // The last message the service received that begins with text.
  std::string Received(const std::string& text) const {
    std::string last;
    // rfind with position 0 matches only at the start of the message. With no match the function
    // returns an empty string.
    for (const std::string& m : service.Messages())
      if (m.rfind(text, 0) == 0) last = m;
    return last;
  }

  std::filesystem::path dir_;
  services::PresenceService service;
  // Owned by the fixture: created in Start() and released in TearDown().
  PresenceConnection* client = nullptr;
  Recorded seen;
};

}  // namespace presencetest
