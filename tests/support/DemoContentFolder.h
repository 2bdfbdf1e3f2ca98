// Folders over the build's demo content (<build>/demo, which the demo target
// writes before the test programs that read it are built): writing the whole
// content set again costs a test seconds of processor time. Read-only folders
// and archives are linked; what the game or a test may write (the settings
// file, profiles, replays) is copied, so nothing a test does reaches the
// build's content.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace democontent {

namespace fs = std::filesystem;

// The build folder: VORNS_BINARY_DIR, or the one above <build>/tests/<folder>/tests_<folder>.
inline fs::path BuildFolder() {
  const char* dir = std::getenv("VORNS_BINARY_DIR");
  if (dir && *dir) return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
}

// The build's demo content, for a test that only reads it (a test program
// that does depends on the demo target). Nothing may be written in it.
inline fs::path DemoFolder() { return BuildFolder() / "demo"; }

// The build's demo archive of the name ("Textures" for Archives/Textures.QVX).
inline std::string DemoArchive(const std::string& name) {
  return (DemoFolder() / "Archives" / (name + ".QVX")).string();
}

// A new scratch folder (from the mkdtemp template) whose Archives folder is a
// link to the build's demo archives: for a test that reads the archives and
// writes files of its own beside them. Empty, with the reason, when the demo
// content is missing or the folder cannot be made.
inline std::string MakeFolderOverDemoArchives(const std::string& pattern, std::string& error) {
  std::error_code ec;
  const fs::path archives = DemoFolder() / "Archives";
  if (!fs::is_directory(archives, ec)) {
    error = "no demo content in " + archives.string() + " (the demo target writes it)";
    return {};
  }
  std::string name = pattern;
  if (!::mkdtemp(name.data())) {
    error = "cannot create " + pattern;
    return {};
  }
  fs::create_directory_symlink(fs::absolute(archives), fs::path(name) / "Archives", ec);
  if (ec) {
    error = "cannot link the demo archives in " + name + ": " + ec.message();
    return {};
  }
  return name;
}

// A new folder of this test's own (its name with the process id) over the
// demo content. The archives named in ownArchives are left out, for the test
// to write its own in their place (a link would let it write through to the
// build's). False, with the reason, when the demo content is missing.
inline bool MakeDemoContentFolder(const std::string& name, fs::path& dir, std::string& error,
                                  std::initializer_list<const char*> ownArchives = {}) {
  const fs::path demo = DemoFolder();
  dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::error_code ec;
  if (!fs::is_directory(demo / "Archives", ec)) {
    error = "no demo content in " + demo.string() + " (the demo target writes it)";
    return false;
  }
  fs::remove_all(dir, ec);
  if (!fs::create_directories(dir / "Archives", ec)) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  fs::directory_iterator top(demo, ec);
  fs::directory_iterator archives;
  if (!ec) archives = fs::directory_iterator(demo / "Archives", ec);
  if (ec) {
    error = "cannot list " + demo.string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : top) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || file[0] == '.' || file == "Archives") continue;
    const bool readOnly = file == "Database" || file == "Models" || file == "Meshes" || file == "Skeletons" ||
                          file == "Weights" || file == "Levels" || file == "Scripts" || file == "AIPlayers";
    if (readOnly) fs::create_directory_symlink(fs::absolute(entry.path()), dir / file, ec);
    else fs::copy(entry.path(), dir / file, fs::copy_options::recursive, ec);
    if (ec) {
      error = "cannot place " + file + " in " + dir.string() + ": " + ec.message();
      return false;
    }
  }
  for (const fs::directory_entry& entry : archives) {
    const std::string file = entry.path().filename().string();
    bool own = false;
    for (const char* archive : ownArchives) own = own || file == archive;
    if (own) continue;
    fs::create_symlink(fs::absolute(entry.path()), dir / "Archives" / file, ec);
    if (ec) {
      error = "cannot link " + file + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace democontent
