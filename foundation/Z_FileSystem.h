#pragma once
#include <cstdint>

class Z_Archive;
class Z_String;

// The engine's file-system functions over engine paths (see Z_File). Each
// answers false (or 0) for an empty path.

bool FileExists(const Z_String& path);
bool DirectoryExists(const Z_String& path);
// The outs are 0 on failure.
bool GetDiskFileSize(const Z_String& path, uint64_t& size);
bool GetDiskFileSize32(const Z_String& path, uint32_t& size);
// Through Z_File::OpenInArchive: the archive's entry, or the disk without one.
bool GetFileSize(const Z_String& path, uint64_t& size, Z_Archive* archive);
bool GetFileSize32(const Z_String& path, uint32_t& size, Z_Archive* archive);
// Reads a whole file of 1..capacity bytes into dst; answers its size, 0 on any failure.
uint32_t ReadWholeFile(const Z_String& path, void* dst, uint32_t capacity);
uint32_t ReadWholeFileInArchive(const Z_String& path, void* dst, uint32_t capacity, Z_Archive* archive);
// A symbolic link is removed itself; its target is never touched.
bool DeleteDiskFile(const Z_String& path);
// 0x10 normal (also for 0; overrides the others), 0x20 hidden, 0x40 read-only.
bool SetDiskFileAttributes(const Z_String& path, uint32_t flags);
// True when the file exists or can be created (a trial file is made and deleted again).
bool CanCreateFile(const Z_String& path);
// Copies src over dst (created with its folders). dst is replaced only once
// the whole of src was read and written; on any failure it is left alone.
bool CopyDiskFile(const Z_String& src, const Z_String& dst);
// Last-write time in local time; dayOfWeek 0 is Sunday.
bool GetFileTime(const Z_String& path, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second, int32_t& dayOfWeek, int32_t& milliseconds);
bool GetFileTime(const Z_String& path, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                 int32_t& minute, int32_t& second);
// The current folder without a trailing backslash; false when buffer or
// capacity is 0 or the text did not fit.
bool GetCurrentFolder(char16_t* buffer, uint64_t capacity);
// Moves the engine's current folder (the process's own never changes).
bool SetCurrentFolder(const Z_String& path);
// Creates every missing folder of the path, outer first; answers whether it exists afterwards.
bool CreateFolderPath(const Z_String& path);
// Deletes a folder with everything in it, depth-first. Symbolic links inside
// are removed as links, never followed. True when the path is no longer a folder.
bool DeleteFolderTree(const Z_String& path);

// FindFiles flags.
constexpr uint32_t kFindRecurse = 1;   // enter subfolders
constexpr uint32_t kFindAbsolute = 2;  // make the folder absolute first
constexpr uint32_t kFindFiles = 4;     // report files
constexpr uint32_t kFindFolders = 8;   // report folders
using Z_FindFilesCallback = void (*)(const Z_String& path, void* context, bool isFolder);
// pattern: a folder, a backslash and a name pattern ('*', '?'). A folder's
// own matches come before its subfolders, in name order; names beginning with
// '.' are never reported or entered, and linked folders are not entered.
bool FindFiles(const Z_String& pattern, Z_FindFilesCallback callback, void* context, uint32_t flags);
bool FindFilesInFolder(const Z_String& namePattern, const Z_String& folder, Z_FindFilesCallback callback,
                       void* context, uint32_t flags);
// The same walk handing each entry's last-write time along, read in the
// same pass as its kind (seconds since 1970 UTC; hasTime false when the time
// cannot be read), for listings that sort or show file times.
struct Z_FoundEntry {
  bool isFolder = false;
  bool hasTime = false;
  int64_t lastWriteSeconds = 0;
};
using Z_FindFilesTimedCallback = void (*)(const Z_String& path, void* context, const Z_FoundEntry& entry);
bool FindFilesTimed(const Z_String& pattern, Z_FindFilesTimedCallback callback, void* context, uint32_t flags);
// FindFiles on "*" with files only.
bool FindFilesHere(Z_FindFilesCallback callback, void* context, bool absolutePaths);

// Paths on Z_String text.
// Starts with a separator, or has ':' second and a separator third.
bool IsAbsolutePath(const Z_String& path);
// -1 and an empty out when there is no separator; otherwise the index of the
// last one, and out = the text before it (with it when asked; a separator at
// index 0 always stays).
int32_t GetPathDirectory(const Z_String& path, Z_String& out, bool withBackslash);
// True for a name without folder separators, drive, control characters, "."
// or ".." (the only form names taken from files and peers may have as paths).
bool IsBareFileName(const Z_String& name);
// Unless absolute, prefixes the current folder and a backslash.
void MakeAbsolutePath(Z_String& path);

// The folders of the process: the current folder when the paths were captured
// and the executable's full path, both in engine form.
struct StartPathsRecord {
  char16_t startFolder[260];
  char16_t executableFile[260];
};
// Captured at first use.
const StartPathsRecord& StartPaths();
void CaptureStartPaths();
// Re-reads the current folder (after the application has set its own).
void RefreshStartFolder();
