/*
 * Works on files and folders named by engine paths: it tests, measures, reads, copies and deletes
 * them, walks folders with callbacks, and edits path text. Opening, reading and writing go through
 * Z_File; deleting, attributes, times and listings go to the platform layer on host paths made by
 * Host. A tree is deleted by host paths throughout, while the walk builds engine paths for its
 * callbacks. The start paths are one global record under a mutex, filled at first use or on
 * request.
 */
#include "foundation/Z_FileSystem.h"

#include <mutex>
#include <string>
#include <vector>

#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::string Host(const Z_String& path) { return platform::ResolvePath(path.GetNarrow()); }

// The absolute engine path, without a trailing separator (the root keeps its one).
Z_String AbsoluteWithoutTrailing(const Z_String& path) {
  Z_String abs(path);
  MakeAbsolutePath(abs);
  // A lone separator has length 1 and is kept, since stripping it would leave an empty path
  // instead of the root.
  if (abs.GetLength() > 1) abs.StripTrailingBackslash();
  return abs;
}

// Removes a file or a symbolic link (never its target) by its host path.
bool RemoveHostFile(const std::string& host) {
  const platform::EntryKind kind = platform::KindOf(host);
  // Turning folders and missing entries away here lets DeleteFolderTree call this on whatever is
  // left at its path.
  if (kind == platform::EntryKind::Missing || kind == platform::EntryKind::Folder) return false;
  // Attributes of a link would be those of its target: a link is only unlinked.
  if (kind != platform::EntryKind::Link) platform::SetAttributes(host, 0x10);
  return platform::RemoveFile(host);
}

// A host folder's tree, removed bottom up. Entries go by their host paths:
// their names are the host's, never engine paths to resolve again (a file
// named "..\x" is just that file). Only real folders are entered:
// a symbolic link is removed as itself, wherever it points.
void DeleteHostTree(const std::string& folder) {
  platform::SetAttributes(folder, 0x10);  // a read-only folder would keep its entries
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, "*", entries);
  for (const auto& e : entries) {
    const std::string child = folder + "/" + e.name;
    if (platform::KindOf(child) == platform::EntryKind::Folder) DeleteHostTree(child);
  }
  for (const auto& e : entries) {
    const std::string child = folder + "/" + e.name;
    // Subfolders removed by the first loop now read as Missing, and RemoveHostFile turns them
    // away; one that could not be removed is still a Folder and is skipped.
    if (platform::KindOf(child) != platform::EntryKind::Folder) RemoveHostFile(child);
  }
  platform::RemoveFolder(folder);
}

// Guards g_startPaths and g_startCaptured. The Fill functions do not lock, so their callers hold
// it; locking again inside them would lock a std::mutex twice on one thread.
std::mutex g_startLock;
StartPathsRecord g_startPaths;
bool g_startCaptured = false;

void CopyInto(char16_t (&dst)[260], const std::string& utf8) {
  Z_String s(utf8.c_str());
  CopyWide(dst, 260, s.GetWide());
}

void FillStartFolder() { CopyInto(g_startPaths.startFolder, platform::CurrentFolderEngineForm()); }

void FillStartPaths() {
  FillStartFolder();
  std::string exe = platform::ExecutablePath();
  for (char& c : exe)
    if (c == '/') c = '\\';
  CopyInto(g_startPaths.executableFile, exe);
  g_startCaptured = true;
}

}  // namespace

// ---- paths -------------------------------------------------------------------

bool IsAbsolutePath(const Z_String& path) {
  const char16_t* t = path.GetWide();
  const int32_t n = path.GetLength();
  // The length tests come first so that no unit past the text is read. "C:\x" passes by the second
  // form, while "C:x" and "C:" count as relative.
  return (n >= 1 && IsSeparator(t[0])) || (n >= 3 && t[1] == u':' && IsSeparator(t[2]));
}

// Searches from the end for a separator of either kind. For "a\b\c.txt" it answers 3 and gives
// "a\b", or "a\b\" with withBackslash. The text of path is read after out is cleared, so the two
// must be different strings.
int32_t GetPathDirectory(const Z_String& path, Z_String& out, bool withBackslash) {
  const char16_t* t = path.GetWide();
  int32_t last = -1;
  for (int32_t i = path.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(t[i])) {
      last = i;
      break;
    }
  out.Clear();
  if (last < 0) return -1;
  // For "\x" the separator is at 0 and one unit is kept in either mode; dropping it would turn a
  // root path into an empty one.
  const int32_t keep = (withBackslash || last == 0) ? last + 1 : last;
  std::u16string copy(t, size_t(keep));
  out = copy.c_str();
  return last;
}

bool IsBareFileName(const Z_String& name) {
  const int32_t n = name.GetLength();
  if (n == 0) return false;
  const char16_t* t = name.GetWide();
  bool allDots = true;
  for (int32_t i = 0; i < n; ++i) {
    if (t[i] == u'\\' || t[i] == u'/' || t[i] == u':' || t[i] < 0x20) return false;
    if (t[i] != u'.') allDots = false;
  }
  return !allDots;
}

void MakeAbsolutePath(Z_String& path) {
  if (IsAbsolutePath(path)) return;
  // An empty path is not absolute, so it becomes the current folder itself. WalkPattern relies on
  // this for patterns without a folder; DirectoryExists and DeleteFolderTree test for empty first
  // to avoid it.
  Z_String abs;
  abs.SetToCurrentFolder(true);
  abs.Append(path);
  path = abs;
}

// ---- files -------------------------------------------------------------------

bool FileExists(const Z_String& path) {
  uint64_t size = 0;
  // Existence is judged by opening and measuring, so a file that is there but cannot be opened
  // answers false.
  return GetDiskFileSize(path, size);
}

bool DirectoryExists(const Z_String& path) {
  if (path.IsEmpty()) return false;
  return platform::IsFolder(Host(AbsoluteWithoutTrailing(path)));
}

bool GetDiskFileSize(const Z_String& path, uint64_t& size) {
  size = 0;
  Z_File f;
  return f.OpenShared(path) && f.GetSize(size);
}

bool GetDiskFileSize32(const Z_String& path, uint32_t& size) {
  size = 0;
  Z_File f;
  return f.OpenShared(path) && f.GetSize32(size);
}

bool GetFileSize(const Z_String& path, uint64_t& size, Z_Archive* archive) {
  size = 0;
  Z_File f;
  return f.OpenInArchive(path, archive) && f.GetSize(size);
}

bool GetFileSize32(const Z_String& path, uint32_t& size, Z_Archive* archive) {
  size = 0;
  Z_File f;
  return f.OpenInArchive(path, archive) && f.GetSize32(size);
}

uint32_t ReadWholeFileInArchive(const Z_String& path, void* dst, uint32_t capacity, Z_Archive* archive) {
  Z_File f;
  uint32_t size = 0;
  if (!f.OpenInArchive(path, archive) || !f.GetSize32(size)) return 0;
  // The size is checked before the read, so a file that does not fit leaves dst untouched: with a
  // capacity of 100, a file of 101 bytes answers 0. An empty file answers 0 too.
  if (size == 0 || size > capacity || !f.Read(dst, size, 1)) return 0;
  return size;
}

uint32_t ReadWholeFile(const Z_String& path, void* dst, uint32_t capacity) {
  return ReadWholeFileInArchive(path, dst, capacity, nullptr);
}

bool DeleteDiskFile(const Z_String& path) {
  return !path.IsEmpty() && RemoveHostFile(Host(path));
}

bool SetDiskFileAttributes(const Z_String& path, uint32_t flags) {
  return !path.IsEmpty() && platform::SetAttributes(Host(path), flags);
}

bool CanCreateFile(const Z_String& path) {
  if (path.IsEmpty()) return false;
  Z_String abs(path);
  // Completing the path first makes the test, the trial file and its deletion name the same file
  // even if the current folder moves in between.
  MakeAbsolutePath(abs);
  // This early answer also keeps an existing file from being replaced by the trial below and then
  // deleted.
  if (FileExists(abs)) return true;
  Z_File f;
  if (!f.Create(abs)) return false;
  if (!f.Close()) return false;
  DeleteDiskFile(abs);
  return true;
}

bool CopyDiskFile(const Z_String& src, const Z_String& dst) {
  if (src.IsEmpty() || dst.IsEmpty()) return false;
  Z_File in;
  if (!in.OpenShared(src)) return false;
  Z_File out;
  if (!out.Create(dst)) return false;
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t left = 0;
  if (!in.GetSize(left)) return false;
  while (left > 0) {
    // Takes a full buffer until the rest is smaller: 150000 bytes go as 65536, 65536 and 18928.
    const uint32_t n = left < buffer.size() ? uint32_t(left) : uint32_t(buffer.size());
    if (!in.Read(buffer.data(), n, 1) || !out.Write(buffer.data(), n, 1)) return false;
    left -= n;
  }
  // Reached only after the last byte was written. The failure paths return without this call, and
  // its answer decides the copy.
  return out.Close();
}

bool GetFileTime(const Z_String& path, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second, int32_t& dayOfWeek, int32_t& milliseconds) {
  platform::FileTime t;
  if (path.IsEmpty() || !platform::GetLastWriteTime(Host(path), t)) return false;
  year = t.year;
  month = t.month;
  day = t.day;
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  dayOfWeek = t.dayOfWeek;
  milliseconds = t.milliseconds;
  return true;
}

bool GetFileTime(const Z_String& path, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second) {
  int32_t dayOfWeek = 0, milliseconds = 0;
  return GetFileTime(path, year, month, day, hour, minute, second, dayOfWeek, milliseconds);
}

// ---- folders -----------------------------------------------------------------

bool GetCurrentFolder(char16_t* buffer, uint64_t capacity) {
  if (!buffer || capacity == 0) return false;
  Z_String s(platform::CurrentFolderEngineForm().c_str());
  return CopyWide(buffer, capacity, s.GetWide());
}

bool SetCurrentFolder(const Z_String& path) {
  return !path.IsEmpty() && platform::SetCurrentFolder(path.GetNarrow());
}

bool CreateFolderPath(const Z_String& path) {
  if (path.IsEmpty()) return false;
  if (DirectoryExists(path)) return true;
  Z_String whole(path);
  whole.StripTrailingBackslash();
  const char16_t* t = whole.GetWide();
  std::u16string prefix;
  // For "a\b\c" the loop makes "a" and "a\b", and the call after it makes the whole path. The test
  // i > 0 skips a leading separator, before which the prefix is still empty.
  for (int32_t i = 0; i < whole.GetLength(); ++i) {
    if (i > 0 && IsSeparator(t[i])) platform::MakeFolder(Host(Z_String(prefix.c_str())));
    prefix.push_back(t[i]);
  }
  platform::MakeFolder(Host(whole));
  // The MakeFolder results are ignored, since outer folders may exist already; this test decides.
  return DirectoryExists(path);
}

bool DeleteFolderTree(const Z_String& path) {
  // Without this test an empty path would be completed to the current folder, and that whole tree
  // would be deleted.
  if (path.IsEmpty()) return false;
  // The process never works inside a folder, so none is current while it goes.
  const Z_String abs = AbsoluteWithoutTrailing(path);
  const std::string host = Host(abs);
  if (platform::KindOf(host) == platform::EntryKind::Folder) DeleteHostTree(host);
  // Handles a path that is itself a link or a file. After a successful tree removal the entry is
  // Missing and this does nothing.
  RemoveHostFile(host);
  if (platform::KindOf(host) == platform::EntryKind::Folder) platform::RemoveFolder(host);
  return !platform::IsFolder(host);
}

// ---- enumeration -------------------------------------------------------------

namespace {

// One walk for both callback forms.
struct Finder {
  // The entry functions set exactly one of plain and timed, after a null check; Walk calls plain
  // untested whenever timed is null.
  Z_FindFilesCallback plain = nullptr;
  Z_FindFilesTimedCallback timed = nullptr;
  void* context = nullptr;
};

// Names are appended to folder directly, so it must be empty or end in a separator: "a\" and
// "b.txt" give "a\b.txt", while "a" would give "ab.txt".
bool Walk(const Z_String& namePattern, const Z_String& folder, const Finder& finder, uint32_t flags) {
  const std::string hostFolder = Host(folder);
  // One listing serves the matches and the subfolders to enter.
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(hostFolder, "*", entries)) return false;
  const std::string pattern = namePattern.GetNarrow();
  for (const auto& e : entries) {
    if (e.name.empty() || e.name[0] == '.' || !platform::MatchesPattern(e.name, pattern)) continue;
    const bool isFolder = e.isFolder || e.isLinkToFolder;
    if ((isFolder && (flags & kFindFolders)) || (!isFolder && (flags & kFindFiles))) {
      Z_String found(folder);
      found.Append(Z_String(e.name.c_str()));
      if (finder.timed) {
        Z_FoundEntry entry;
        entry.isFolder = isFolder;
        entry.hasTime = e.hasTime;
        entry.lastWriteSeconds = e.lastWriteSeconds;
        finder.timed(found, finder.context, entry);
      } else {
        finder.plain(found, finder.context, isFolder);
      }
    }
  }
  if (flags & kFindRecurse) {
    for (const auto& e : entries) {
      // The name pattern is not tested here, so "*.txt" is also looked for inside a folder named
      // "docs".
      if (e.name.empty() || e.name[0] == '.' || !e.isFolder) continue;  // linked folders are not entered
      Z_String sub(folder);
      sub.Append(Z_String(e.name.c_str()));
      sub.AppendChar(u'\\');
      // A subfolder that cannot be listed is passed over; only the top folder's failure reaches
      // the caller.
      Walk(namePattern, sub, finder, flags);
    }
  }
  return true;
}

bool WalkPattern(const Z_String& pattern, const Finder& finder, uint32_t flags) {
  Z_String folder;
  // Splits "data\*.txt" into "data\" and "*.txt", keeping the backslash that Walk needs.
  GetPathDirectory(pattern, folder, true);
  Z_String name;
  pattern.GetFileName(name, true);
  if (flags & kFindAbsolute) MakeAbsolutePath(folder);
  return Walk(name, folder, finder, flags);
}

}  // namespace

bool FindFilesInFolder(const Z_String& namePattern, const Z_String& folder, Z_FindFilesCallback callback,
                       void* context, uint32_t flags) {
  if (!callback) return false;
  Finder finder;
  finder.plain = callback;
  finder.context = context;
  return Walk(namePattern, folder, finder, flags);
}

bool FindFiles(const Z_String& pattern, Z_FindFilesCallback callback, void* context, uint32_t flags) {
  if (pattern.IsEmpty() || !callback || !(flags & (kFindFiles | kFindFolders))) return false;
  Finder finder;
  finder.plain = callback;
  finder.context = context;
  return WalkPattern(pattern, finder, flags);
}

bool FindFilesTimed(const Z_String& pattern, Z_FindFilesTimedCallback callback, void* context, uint32_t flags) {
  if (pattern.IsEmpty() || !callback || !(flags & (kFindFiles | kFindFolders))) return false;
  Finder finder;
  finder.timed = callback;
  finder.context = context;
  return WalkPattern(pattern, finder, flags);
}

bool FindFilesHere(Z_FindFilesCallback callback, void* context, bool absolutePaths) {
  return FindFiles(Z_String("*"), callback, context, kFindFiles | (absolutePaths ? kFindAbsolute : 0));
}

// ---- start paths -------------------------------------------------------------

const StartPathsRecord& StartPaths() {
  std::lock_guard<std::mutex> lock(g_startLock);
  if (!g_startCaptured) FillStartPaths();
  return g_startPaths;
}

void CaptureStartPaths() {
  std::lock_guard<std::mutex> lock(g_startLock);
  FillStartPaths();
}

void RefreshStartFolder() {
  std::lock_guard<std::mutex> lock(g_startLock);
  // The full capture must come first: it sets the flag, without which the next StartPaths would
  // fill the record again and overwrite the folder read here.
  if (!g_startCaptured) FillStartPaths();
  FillStartFolder();
}
