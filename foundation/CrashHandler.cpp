/*
 * Forms the path of the crash report, both ahead of time and during a crash. Installation copies
 * product, version and folder into fixed static buffers, so the callback used inside the signal
 * handler only reads them and writes to the buffer it is given. Both routes go through
 * FormatCrashDumpPath and so share one layout.
 */
#include "foundation/CrashHandler.h"

#include <atomic>
#include <cstring>
#include <string>

#include "foundation/DateTimeText.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/Clock.h"
#include "platform/CrashSignals.h"

namespace {

constexpr size_t kTextCapacity = 1024;
constexpr size_t kPathCapacity = 4096;

std::atomic<bool> g_installed{false};
char g_product[kTextCapacity];
char g_version[kTextCapacity];
char g_folder[kPathCapacity];
char g_dumpPath[kPathCapacity];

// Appends text; false when it does not fit with its terminator.
bool Append(char* out, size_t capacity, size_t& used, const char* text, bool dotSeparators) {
  for (size_t i = 0; text[i]; ++i) {
    // Keeps one byte free for the terminator. On failure the part already copied may lack one, so
    // the caller has to blank the buffer.
    if (used + 1 >= capacity) return false;
    char c = text[i];
    if (dotSeparators && (c == '\\' || c == '/' || c == ':')) c = '.';
    out[used++] = c;
  }
  out[used] = '\0';
  return true;
}

void CopyNarrow(const Z_String& text, char* out, size_t capacity) {
  const char* narrow = text.GetNarrow();
  size_t n = std::strlen(narrow);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, narrow, n);
  out[n] = '\0';
}

// Runs inside the crash signal handler.
bool CrashPath(const platform::CivilTime& local, char* out, size_t capacity) {
  return FormatCrashDumpPath(g_folder, g_product, g_version, SystemTimeFromCivil(local), out, capacity);
}

}  // namespace

bool FormatCrashDumpPath(const char* folder, const char* product, const char* version,
                         const Z_SystemTime& local, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  out[0] = '\0';
  size_t used = 0;
  char date[64], time[64];
  FormatLocalDate(date, sizeof date, 7, local);
  FormatLocalTime(time, sizeof time, 2, local);
  bool ok = Append(out, capacity, used, folder, false);
  size_t folderLength = std::strlen(folder);
  // An empty folder gets no slash, which leaves a bare file name.
  if (ok && folderLength > 0 && folder[folderLength - 1] != '/') ok = Append(out, capacity, used, "/", false);
  // Only date and time have separators replaced, as the folder's slashes must survive: 07/04/2024
  // and 3:05:09 PM end the path with "07.04.2024 3.05.09 PM.dmp".
  ok = ok && Append(out, capacity, used, product, false) && Append(out, capacity, used, " ", false) &&
       Append(out, capacity, used, version, false) && Append(out, capacity, used, " ", false) &&
       Append(out, capacity, used, date, true) && Append(out, capacity, used, " ", false) &&
       Append(out, capacity, used, time, true) && Append(out, capacity, used, ".dmp", false);
  if (!ok) out[0] = '\0';
  return ok;
}

bool BuildCrashDumpPath() {
  if (!g_installed.load()) return false;
  platform::RememberLocalOffset();
  return FormatCrashDumpPath(g_folder, g_product, g_version, SystemTimeFromCivil(platform::LocalNowSignalSafe()),
                             g_dumpPath, sizeof g_dumpPath);
}

const char* CrashDumpPath() { return g_dumpPath; }

bool InstallCrashHandler(const Z_String& product, const Z_String& version) {
  // The exchange lets one caller through even when two race. The flag has to be set this early
  // because BuildCrashDumpPath below gives up without it.
  if (g_installed.exchange(true)) return false;
  CopyNarrow(product, g_product, sizeof g_product);
  CopyNarrow(version, g_version, sizeof g_version);
  // An installed game's folder may be read-only; the report then goes to the
  // user's state folder, and the crash message names the path it took.
  std::string folder = platform::CrashReportFolder(platform::BaseFolder());
  if (folder.size() < sizeof g_folder) std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  BuildCrashDumpPath();
  // Comes last so that a crash callback finds the name and folder buffers already filled.
  platform::InstallCrashSignals(CrashPath);
  return true;
}
