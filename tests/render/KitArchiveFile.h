/*
 * Writes a test's archive into a unique temporary folder, opens it, and closes and deletes it on
 * destruction. The constructor reports no error: if the folder or file cannot be made, the handle
 * stays 0.
 */
#pragma once
// A kit-built archive written to a fresh temporary folder and opened for the
// length of a test.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "tools/kit/QvxWriter.h"

class KitArchiveFile {
 public:
  explicit KitArchiveFile(const kit::QvxWriter& writer) {
    char tmpl[] = "/tmp/vorns-anim-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    folder_ = tmpl;
    const std::string path = folder_ + "/Archive.QVX";
    std::string error;
    if (writer.WriteFile(path, error)) handle_ = Z_Archive::Open(Z_String(path.c_str()), true);
  }
  ~KitArchiveFile() {
    // Closed before its folder is deleted.
    if (handle_) Z_Archive::Close(handle_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // A copy would close the same handle and delete the folder twice.
  KitArchiveFile(const KitArchiveFile&) = delete;
  KitArchiveFile& operator=(const KitArchiveFile&) = delete;

  Z_Archive* Get() const { return Z_Archive::FromHandle(handle_); }
  Z_Archive::Handle Handle() const { return handle_; }

 private:
  std::string folder_;
  Z_Archive::Handle handle_ = 0;
};
