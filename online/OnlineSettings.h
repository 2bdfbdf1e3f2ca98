#pragma once
#include <cstdint>
#include <string>

// Where the online services are: the [OnlineService] addresses of the game's
// settings file, read once at start-up. Each is "host" or "host:port" (the
// service's own port when none is given) and empty by default: a client whose
// address is empty starts nothing and contacts nobody, so no service is ever
// reached until the player's settings name one. No host name is built in.
class OnlineSettings {
 public:
  enum Service : int32_t {
    kVersionServer,  // the web service of the version check and the message of the day
    kChatServer,
    kReportServer,
    kListServer,
    kNatServer1,
    kNatServer2,
    kPresenceServer,        // the presence connection manager
    kPresenceSearchServer,  // the presence search manager
    kServiceCount
  };
  struct Address {
    std::string host;  // empty: not configured
    uint16_t port = 0;
    bool IsSet() const { return !host.empty(); }
  };

  // The settings key of each service and the port it uses when none is given.
  static const char* KeyName(Service service);
  static uint16_t DefaultPort(Service service);

  // Reads the section from the settings file (host path); a missing file or
  // key leaves that address empty. An address that is no host (or whose port
  // is no number 1..65535) is left empty too.
  static void Read(const std::string& iniPath);
  // Back to nothing configured (tests).
  static void Reset();

  static const Address& Get(Service service);
  static void Set(Service service, const Address& address);
  // "host" or "host:port" into out; false for anything else.
  static bool Parse(const std::string& text, uint16_t defaultPort, Address& out);

  // The web service's base address for the HTTP client ("http://host:port"),
  // or "" when the version server is not configured.
  static std::string WebUrl();

  // The service's key for signing what the game sends ("SecretKey"). It is
  // never logged, traced or shown.
  static const std::string& SecretKey();
  static void SetSecretKey(const std::string& key);
};
