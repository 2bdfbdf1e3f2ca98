#include "platform/BaseFolder.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {
std::mutex g_lock;
std::string g_override;
std::string g_default;
bool g_defaultKnown = false;

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}
}  // namespace

std::string ExecutableFolder() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string BaseFolder() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_override.empty()) return g_override;
  if (!g_defaultKnown) {
    const char* home = std::getenv("VORNS_HOME");
    std::string folder = home && *home ? std::string(home) : ExecutableFolder();
    // A relative home is taken from where the program started: start-up
    // moves the current folder to the base folder, after which the same
    // relative name would point inside it.
    if (folder[0] != '/') {
      char cwd[PATH_MAX + 1];
      if (getcwd(cwd, sizeof cwd)) folder = WithSlash(cwd) + folder;
    }
    g_default = WithSlash(folder);
    g_defaultKnown = true;
  }
  return g_default;
}

void SetBaseFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_override = folder.empty() ? std::string() : WithSlash(folder);
}

}  // namespace platform
