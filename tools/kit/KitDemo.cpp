/*
 * Writes the complete demo content set into one folder by running the writer of each format in
 * turn. The first failure ends the run with its message in error, and whatever was written before
 * it stays on disk.
 */
#include "tools/kit/KitDemo.h"

#include "tools/kit/KitAIProfile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitOnlineSettings.h"
#include "tools/kit/KitProfile.h"
#include "tools/kit/KitReplay.h"

#include <filesystem>
#include <system_error>

#include "tools/kit/KitMovie.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

bool WriteDemoContent(const std::string& folder, std::string& error) {
  std::error_code ec;
  // A folder that already exists is no error here, so the demo can be written again over an
  // earlier one.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  // Each format's demo writer is called here, in dependency order.
  if (!WriteDemoArchives(folder, error, AddDemoMovies)) return false;
  if (!WriteDemoDatabase(folder, error)) return false;
  if (!WriteModelDemo(folder, error)) return false;
  if (!WriteDemoMap(folder, error)) return false;
  if (!WriteDemoProfiles(folder, error)) return false;
  if (!WriteDemoReplays(folder, error)) return false;
  if (!WriteDemoOnlineSettings(folder, error)) return false;
  if (!WriteDemoAIProfiles(folder, error)) return false;
  return true;
}

}  // namespace kit
