/*
 * Launches the services executable as a child process and sends its standard output to a file, the
 * one channel back to the test. Start returns the pid that Stop later signals and reaps, while
 * PortAfter polls the same file until a port appears. Nothing is remembered between calls, so the
 * caller keeps both pid and path.
 */
#include "tests/online/ServicesProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace services_program {

std::string Executable() {
  const char* build = std::getenv("VORNS_BINARY_DIR");
  // An empty variable counts as unset; the fallback turns /b/tests/online/t into /b.
  const std::string dir = build && *build ? std::string(build)
                                          : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path()
                                                .parent_path().string();
  return dir + "/tools/services/vorns-services";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t Start(const std::vector<std::string>& args, const std::string& outPath,
            const std::vector<std::string>& extraEnvironment) {
  const std::string exe = Executable();
  std::vector<std::string> argStrings = {exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argStrings, which must not grow from here on: moving its strings would
  // leave them dangling.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC drops the output of an earlier run, whose port PortAfter could otherwise pick up.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

unsigned PortAfter(const std::string& outPath, const char* label) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = ReadAll(outPath);
    const size_t at = text.find(label);
    unsigned port = 0;
    if (at != std::string::npos && std::sscanf(text.c_str() + at + std::strlen(label), "%u", &port) == 1) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

bool Stop(pid_t pid) {
  // Start's -1 must not reach kill, where it addresses every process the caller may signal.
  if (pid <= 0) return false;
  kill(pid, SIGTERM);
  int status = -1;
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  // A child that SIGTERM itself killed has not exited in this sense, so the program must handle
  // the signal and return 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace services_program
