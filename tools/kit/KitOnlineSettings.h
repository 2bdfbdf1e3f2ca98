#pragma once
#include <string>

namespace kit {

// The demo settings file's [OnlineService] section: every service address
// empty (the game contacts nothing) and a secret key of the demo's own. Keys
// the file already has are left as they are, so an address pointed at
// vorns-services survives the next demo build.
bool WriteDemoOnlineSettings(const std::string& folder, std::string& error);

}  // namespace kit
