/*
 * Turns engine paths, with either slash and any letter case, into host paths, and does the folder
 * and file operations on them. ResolveLocked walks a path by components from the root or the
 * current folder; when a name does not exist as spelled, it searches the folder's listing for one
 * that differs only in ASCII case. Listings are cached in g_listings, and the functions that make,
 * remove or rename entries drop the affected ones afterwards. One mutex guards the cache and the
 * current folder: helpers such as ResolveLocked and NamesOf expect it held, and the public
 * functions take it.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/BaseFolder.h"

namespace platform {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& folder, std::string_view name) {
  std::string s = folder;
  if (s.empty() || s.back() != '/') s.push_back('/');
  s.append(name);
  return s;
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Listings of folders, reused while the folder's modification time holds.
// A listing taken within the same coarse timestamp tick as the folder's last
// change is not trusted again, since a second change in that tick would not
// move the time.
struct Listing {
  timespec mtime{};
  timespec takenAt{};
  std::vector<std::string> names;  // byte order
};

std::mutex g_lock;
std::unordered_map<std::string, Listing> g_listings;
std::string g_currentFolder;  // host form without trailing '/'; empty: the base folder
constexpr size_t kMaxListings = 2048;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  names.clear();
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

// Copies the names of a folder, from the cache when it is still good. Caller holds g_lock.
bool NamesOf(const std::string& folder, std::vector<std::string>& out) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  auto it = g_listings.find(folder);
  // Reuse needs an unchanged folder time and a listing taken more than 50 ms after it: for a
  // folder changed at 10.000 s, a listing from 10.030 is read again, one from 10.060 is reused.
  if (it != g_listings.end() && SameTime(it->second.mtime, st.st_mtim) &&
      Nanos(it->second.takenAt) - Nanos(st.st_mtim) > 50'000'000) {
    out = it->second.names;
    return true;
  }
  Listing l;
  // Both times are fixed before the names are read, so a change made during the reading gives the
  // folder a newer time and the next lookup reads again.
  l.mtime = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &l.takenAt);
  if (!ReadNames(folder, l.names)) return false;
  out = l.names;
  // A full cache is emptied as a whole, which only costs reading the folders again.
  if (g_listings.size() >= kMaxListings) g_listings.clear();
  g_listings[folder] = std::move(l);
  return true;
}

void ForgetLocked(const std::string& folder) { g_listings.erase(folder); }

std::string CurrentLocked() {
  if (!g_currentFolder.empty()) return g_currentFolder;
  std::string base = BaseFolder();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Builds the host path one component at a time: "C:\Data\a.txt" starts at "/" and adds "Data",
// then "a.txt", in the spelling found on disk when there is one. A path that does not exist still
// gets an answer, so callers can create it.
std::string ResolveLocked(std::string_view path) {
  std::string out;
  size_t pos = 0;
  if (!path.empty() && IsSeparator(path[0])) {
    out = "/";
  } else if (path.size() >= 2 && path[1] == ':' &&
             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    out = "/";  // no drives here: a drive path starts at the host root
    pos = 2;
  } else {
    out = CurrentLocked();
  }
  bool missing = false;  // once a component is missing, the rest are taken as given
  std::vector<std::string> names;
  while (pos <= path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view comp = path.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // Goes up by text, without following links; "/" stays "/". Matching starts again because the
      // parent may exist.
      out = ParentOf(out);
      missing = false;
      continue;
    }
    std::string exact = Join(out, comp);
    struct stat st;
    // The exact spelling wins over a folded match, and lstat lets a broken link count as present.
    if (missing || lstat(exact.c_str(), &st) == 0) {
      out = std::move(exact);
      continue;
    }
    std::string found;
    if (NamesOf(out, names)) {
      // Names are in byte order, so with "README" and "readme" both there, "Readme" takes
      // "README".
      for (const std::string& n : names)
        if (EqualsFolded(n, comp)) {
          found = n;
          break;
        }
    }
    if (found.empty()) {
      missing = true;
      out = std::move(exact);
    } else {
      out = Join(out, found);
    }
  }
  return out;
}

}  // namespace

std::string ResolvePath(std::string_view enginePath) {
  std::lock_guard<std::mutex> lock(g_lock);
  return ResolveLocked(enginePath);
}

std::string CurrentFolder() {
  std::lock_guard<std::mutex> lock(g_lock);
  return CurrentLocked();
}

bool SetCurrentFolder(std::string_view enginePath) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Calls the Locked form, as ResolvePath would lock g_lock a second time.
  std::string host = ResolveLocked(enginePath);
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  g_currentFolder = host;
  return true;
}

void ResetCurrentFolder() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_currentFolder.clear();
}

std::string CurrentFolderEngineForm() {
  std::string s = CurrentFolder();
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s == "\\") s.clear();  // the root: the engine adds its own separator
  return s;
}

EntryKind KindOf(const std::string& hostPath) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

bool IsFolder(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Lets names without a dot match as well.
  if (pattern == "*.*") pattern = "*";
  // Iterative wildcard match with one backtrack point for the last '*'.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      // The last '*' takes one more character and matching restarts after it: "aab" against "*ab"
      // fails with the star empty, then matches with it holding the first "a".
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ListFolder(const std::string& hostFolder, std::string_view pattern, std::vector<FolderEntry>& out) {
  out.clear();
  std::vector<std::string> names;
  {
    // The lock covers only the names; the entries are examined without it, so one that vanished
    // meanwhile is still listed, with its default fields.
    std::lock_guard<std::mutex> lock(g_lock);
    if (!NamesOf(hostFolder, names)) return false;
  }
  for (const std::string& n : names) {
    if (!MatchesPattern(n, pattern)) continue;
    FolderEntry e;
    e.name = n;
    const std::string path = Join(hostFolder, n);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      e.isFolder = S_ISDIR(st.st_mode);
      bool readable = true;
      if (S_ISLNK(st.st_mode)) {
        // For a link, st now describes its target, so the time is the target's; a broken link gets
        // no time.
        readable = stat(path.c_str(), &st) == 0;
        e.isLinkToFolder = readable && S_ISDIR(st.st_mode);
      }
      e.hasTime = readable;
      e.lastWriteSeconds = readable ? int64_t(st.st_mtim.tv_sec) : 0;
    }
    out.push_back(std::move(e));
  }
  return true;
}

bool MakeFolder(const std::string& hostPath) {
  // An existing folder, or a link to one, counts as success.
  bool ok = mkdir(hostPath.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(hostPath));
  std::lock_guard<std::mutex> lock(g_lock);
  ForgetLocked(ParentOf(hostPath));
  return ok;
}

bool RemoveFolder(const std::string& hostPath) {
  bool ok = rmdir(hostPath.c_str()) == 0;
  std::lock_guard<std::mutex> lock(g_lock);
  ForgetLocked(ParentOf(hostPath));
  ForgetLocked(hostPath);
  return ok;
}

bool RemoveFile(const std::string& hostPath) {
  bool ok = unlink(hostPath.c_str()) == 0;
  std::lock_guard<std::mutex> lock(g_lock);
  ForgetLocked(ParentOf(hostPath));
  return ok;
}

bool RenameEntry(const std::string& from, const std::string& to) {
  bool ok = rename(from.c_str(), to.c_str()) == 0;
  // Forgetting after the rename also drops a listing that another thread cached just before it.
  std::lock_guard<std::mutex> lock(g_lock);
  ForgetLocked(ParentOf(from));
  ForgetLocked(ParentOf(to));
  return ok;
}

// A value of 0 or bit 0x10 gives the owner write permission; otherwise bit 0x40 takes it from
// everyone, so 0644 becomes 0444. With neither, the mode is set again unchanged.
bool SetAttributes(const std::string& hostPath, uint32_t flags) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (flags == 0 || (flags & 0x10)) {
    mode |= S_IWUSR;
  } else if (flags & 0x40) {
    mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  }
  return chmod(hostPath.c_str(), mode) == 0;
}

bool GetLastWriteTime(const std::string& hostPath, FileTime& out) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return false;
  tm local{};
  time_t secs = st.st_mtim.tv_sec;
  if (!localtime_r(&secs, &local)) return false;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  out.dayOfWeek = local.tm_wday;
  // Cuts rather than rounds: 987,654,321 ns gives 987.
  out.milliseconds = int(st.st_mtim.tv_nsec / 1000000);
  return true;
}

std::string ExecutablePath() {
  char target[4096];
  ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  // readlink adds no terminator, so the length is passed; on failure the folder is the answer.
  return n > 0 ? std::string(target, size_t(n)) : ExecutableFolder();
}

// The folder must be spelled as it was when listed, since the cache compares the strings as they
// are.
void ForgetListing(const std::string& hostFolder) {
  std::lock_guard<std::mutex> lock(g_lock);
  ForgetLocked(hostFolder);
}

}  // namespace platform
