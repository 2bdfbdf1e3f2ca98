/*
 * Gives archive tests real files on disk: the constructor makes the folder, Write stores bytes in
 * it and returns the full path, and the destructor deletes everything.
 */
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/kit/QvxWriter.h"

// A fresh folder under the system's temporary folder, removed afterwards.
class ArchiveTestFolder {
 public:
  ArchiveTestFolder() {
    // The process id separates test processes running side by side, the serial number separates
    // folders within one process.
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("vorns-archive-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ArchiveTestFolder() {
    // With an error code a failed removal does not throw, which would end the program from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string error;
    std::filesystem::create_directories((path_ / name).parent_path());
    kit::WriteBytes(Path(name), bytes, error);
    return Path(name);
  }

 private:
  std::filesystem::path path_;
};
