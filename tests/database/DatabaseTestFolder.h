/*
 * Points the platform's base folder at a private directory while the object lives, then clears the
 * setting and deletes the directory.
 */
#pragma once
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"

// A fresh temporary folder made the base folder for one test, removed after.
class DatabaseTestFolder {
 public:
  explicit DatabaseTestFolder(const std::string& tag) {
    path_ = std::filesystem::temp_directory_path() /
            ("vorns-db-" + tag + "-" + std::to_string(::getpid()));
    // Clears leftovers from an earlier process that had the same id and tag.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    platform::SetBaseFolder(path_.string() + "/");
    platform::ResetCurrentFolder();
  }
  ~DatabaseTestFolder() {
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
