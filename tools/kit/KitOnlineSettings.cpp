/*
 * Fills in whichever of nine online service keys the demo's Vorns.ini lacks, testing and writing
 * them one at a time.
 */
#include "tools/kit/KitOnlineSettings.h"

#include "platform/IniFile.h"

namespace kit {

bool WriteDemoOnlineSettings(const std::string& folder, std::string& error) {
  const std::string ini = folder + "/Vorns.ini";
  static const char* const kKeys[][2] = {
      {"VersionServer", ""}, {"ChatServer", ""}, {"ReportServer", ""}, {"ListServer", ""},
      {"NatServer1", ""},    {"NatServer2", ""}, {"SecretKey", "Dq4vRn"},
      {"PresenceServer", ""}, {"PresenceSearchServer", ""},
  };
  for (const auto& [key, value] : kKeys) {
    // Only the first character is tested below, so a long address need not fit here.
    char present[8];
    // A sentinel no setting holds tells a missing key from an empty one.
    platform::IniGetString(ini, "OnlineService", key, "\x01", present, sizeof present);
    if (present[0] != '\x01') continue;
    if (!platform::IniWriteString(ini, "OnlineService", key, value)) {
      // Stops at the first failed write; keys written before it stay.
      error = "cannot write " + ini;
      return false;
    }
  }
  return true;
}

}  // namespace kit
