#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Files that only this user may read, for data other machines send us.

// A new folder with owner-only access under the system's temporary folder
// (TMPDIR, else "/tmp"), its name the prefix and random letters. The path
// ends with "/". False when none could be made.
bool MakePrivateTempFolder(const char* prefix, std::string& out);
// Creates the file for writing, owner-only, failing when anything (a link
// included) already has that name; -1 on failure.
int32_t CreatePrivateFile(const std::string& path);
// Writes every byte; false on a failed write.
bool WritePrivateFile(int32_t file, const void* data, size_t length);
void ClosePrivateFile(int32_t file);

}  // namespace platform
