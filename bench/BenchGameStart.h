#pragma once
// A benchmark's game: the build's demo content copied into a scratch home
// (removed at exit), the environment pointed at it, and the game started on
// the recording device as `vorns -map Demo.ksv`, its draws not recorded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "game/Application.h"
#include "game/CommandLine.h"
#include "game/StartUp.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"

namespace bench_game {

// The scratch folder of the started game (empty before the start).
inline std::string& Scratch() {
  static std::string scratch;
  return scratch;
}

// name names the scratch folder; addToHome runs on the copied home before the
// start (a level it adds), failing the start when it answers false.
inline bool Start(const char* name, const std::function<bool(const std::string& home)>& addToHome = {}) {
  namespace fs = std::filesystem;
  // <build>/bench/<program>: the demo content is <build>/demo.
  const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  std::string& scratch = Scratch();
  scratch = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
  });
  const std::string home = scratch + "/home";
  std::error_code copied;
  fs::create_directories(scratch, copied);
  if (!copied) fs::copy(build / "demo", home, fs::copy_options::recursive, copied);
  if (copied) {
    std::fprintf(stderr, "cannot copy the demo content: %s\n", copied.message().c_str());
    return false;
  }
  if (addToHome && !addToHome(home)) return false;
  fs::create_directories(scratch + "/config");
  fs::create_directories(scratch + "/run");
  setenv("VORNS_HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  static const char* argv[] = {"vorns", "-map", "Demo.ksv"};
  ProgramCommandLine().Set(3, argv);
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  static int window;
  Application& app = Application::Instance();
  app.window = &window;
  app.hasFocus = app.active = app.foreground = 1;
  if (!RunStartUp(&window)) return false;
  static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice())->SetRecording(false);
  return true;
}

}  // namespace bench_game
