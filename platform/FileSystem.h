#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The engine's view of the host file system. Engine paths separate their
// components with '\' (a '/' is accepted as well) and are case-insensitive; a
// path that starts with a separator or a drive ("C:\") is taken from the host
// root, any other path from the current folder. The process never changes its
// working directory: the current folder is the layer's own, the base folder
// until SetCurrentFolder moves it.
namespace platform {

// The absolute host path ('/'-separated) an engine path names. Each component
// that exists is matched case-insensitively against its folder's listing
// (exact spelling first; among several case variants the first in byte
// order); components from the first missing one on are kept as given.
// "." and ".." are applied, never above the root.
std::string ResolvePath(std::string_view enginePath);

// The current folder as a host path without a trailing '/'.
std::string CurrentFolder();
// Moves the current folder; false (and nothing changes) unless the path names a folder.
bool SetCurrentFolder(std::string_view enginePath);
// Makes the base folder the current folder again.
void ResetCurrentFolder();
// The current folder in engine form: '\' separators, no trailing one
// ("\home\me\game" for /home/me/game).
std::string CurrentFolderEngineForm();

// What a host path is, without following a final symbolic link.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind KindOf(const std::string& hostPath);
// True when the host path is a folder, following symbolic links.
bool IsFolder(const std::string& hostPath);
bool IsRegularFile(const std::string& hostPath);

struct FolderEntry {
  std::string name;
  bool isFolder = false;  // a real folder; a symbolic link never counts as one
  bool isLinkToFolder = false;  // a symbolic link whose target is a folder
  // Last-write time of what the entry names (a link's target), in seconds
  // since 1970 UTC; hasTime is false when it cannot be read (a dangling link).
  bool hasTime = false;
  int64_t lastWriteSeconds = 0;
};
// The entries of a host folder whose names match pattern ('*' any run, '?'
// one character, case-insensitive; "*.*" matches every name), in byte order
// of their names; "." and ".." are left out. False when the folder cannot be read.
// Each entry's kind and time come from the one status read that finds its
// kind (a second only for a symbolic link), so walkers need no stat of their own.
bool ListFolder(const std::string& hostFolder, std::string_view pattern, std::vector<FolderEntry>& out);
bool MatchesPattern(std::string_view name, std::string_view pattern);

bool MakeFolder(const std::string& hostPath);
bool RemoveFolder(const std::string& hostPath);  // an empty folder
bool RemoveFile(const std::string& hostPath);    // a file or a symbolic link itself
bool RenameEntry(const std::string& from, const std::string& to);

// Engine attribute flags: 0x10 normal (also for 0; it overrides the others),
// 0x20 hidden, 0x40 read-only. Read-only clears the write permissions, normal
// gives the owner write permission back; hidden has no host equivalent.
bool SetAttributes(const std::string& hostPath, uint32_t flags);

struct FileTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int dayOfWeek = 0;  // 0 Sunday
  int milliseconds = 0;
};
// Last-write time in local time.
bool GetLastWriteTime(const std::string& hostPath, FileTime& out);

// The full host path of the running executable.
std::string ExecutablePath();

// Forgets the cached listing of a host folder (after changes made outside the layer).
void ForgetListing(const std::string& hostFolder);

}  // namespace platform
