/*
 * Turns settings text into checked host and port pairs and holds them, with the signing key, in
 * file-wide variables that the static accessors share. Read clears everything first, then runs a
 * service's text through Parse, and a refused text leaves its slot empty, which is what WebUrl and
 * IsSet test for. Nothing here locks, so Read, Reset and Set must not run while another thread
 * uses a reference from Get.
 */
#include "online/OnlineSettings.h"

#include <cstdio>

#include "platform/Debugger.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kSection = "OnlineService";

struct ServiceInfo {
  const char* key;
  uint16_t port;
};
// Indexed by Service, so the rows must keep the enum's order: a swapped row would give a service
// another one's settings key and default port.
constexpr ServiceInfo kServices[OnlineSettings::kServiceCount] = {
    {"VersionServer", 80}, {"ChatServer", 6667},  {"ReportServer", 27900},
    {"ListServer", 28910}, {"NatServer1", 27901}, {"NatServer2", 27901},
    {"PresenceServer", 29900}, {"PresenceSearchServer", 29901},
};

OnlineSettings::Address gAddresses[OnlineSettings::kServiceCount];
std::string gSecretKey;

bool IsHostCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

}  // namespace

const char* OnlineSettings::KeyName(Service service) {
  return service >= 0 && service < kServiceCount ? kServices[service].key : "";
}

uint16_t OnlineSettings::DefaultPort(Service service) {
  return service >= 0 && service < kServiceCount ? kServices[service].port : 0;
}

// Clears out before any check, so a refusal leaves an unset address. Without a colon, substr takes
// the whole text as the host and the default port applies.
bool OnlineSettings::Parse(const std::string& text, uint16_t defaultPort, Address& out) {
  out = Address{};
  const size_t colon = text.find(':');
  const std::string host = text.substr(0, colon);
  // A host name or a dotted address: the text goes into URLs and lookups.
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  for (char c : host)
    if (!IsHostCharacter(c)) return false;
  uint32_t port = defaultPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    // Five digits at most keep the sum below within 99999, so it cannot overflow before the range
    // test. "host:" has no digits and fails here; "host:1:2" fails in the loop on its second
    // colon.
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + uint32_t(c - '0');
    }
  }
  // Catches a written port such as 0 or 70000, and also a default of 0 when the text names no
  // port.
  if (port == 0 || port > 65535) return false;
  out.host = host;
  out.port = uint16_t(port);
  return true;
}

void OnlineSettings::Read(const std::string& iniPath) {
  Reset();
  char text[512];
  for (int32_t i = 0; i < kServiceCount; ++i) {
    const Service service = Service(i);
    platform::IniGetString(iniPath, kSection, KeyName(service), "", text, sizeof text);
    if (!text[0]) continue;
    // The list master's host may hold one "%d": the game's master number, put in when connecting.
    std::string value = text;
    const size_t mark = service == kListServer ? value.find("%d") : std::string::npos;
    // Parse accepts no '%', so a plain digit takes the mark's place for the check. A second "%d"
    // would stay in the text and be refused.
    if (mark != std::string::npos) value.replace(mark, 2, "0");
    if (Parse(value, DefaultPort(service), gAddresses[i])) {
      if (mark != std::string::npos) gAddresses[i].host.replace(mark, 1, "%d");
    } else {
      char line[160];
      std::snprintf(line, sizeof line, "[%s] %s is no \"host\" or \"host:port\": the service stays unused\n",
                    kSection, KeyName(service));
      platform::DebugOutput(line);
    }
  }
  platform::IniGetString(iniPath, kSection, "SecretKey", "", text, sizeof text);
  gSecretKey = text;
}

void OnlineSettings::Reset() {
  for (Address& a : gAddresses) a = Address{};
  gSecretKey.clear();
}

// The reference is to the live slot, so a later Read, Reset or Set changes what its holder sees. A
// service out of range gets a permanently empty address.
const OnlineSettings::Address& OnlineSettings::Get(Service service) {
  static const Address kNone;
  return service >= 0 && service < kServiceCount ? gAddresses[service] : kNone;
}

void OnlineSettings::Set(Service service, const Address& address) {
  if (service >= 0 && service < kServiceCount) gAddresses[service] = address;
}

std::string OnlineSettings::WebUrl() {
  const Address& a = gAddresses[kVersionServer];
  if (!a.IsSet()) return std::string();
  return "http://" + a.host + ":" + std::to_string(a.port);
}

const std::string& OnlineSettings::SecretKey() { return gSecretKey; }
void OnlineSettings::SetSecretKey(const std::string& key) { gSecretKey = key; }
