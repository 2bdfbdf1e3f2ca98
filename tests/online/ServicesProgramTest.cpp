#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/ChatClient.h"
#include "online/VersionCheck.h"
#include "platform/HttpClient.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct VersionSeen {
  bool called = false;
  VersionAnswer answer;
};
void OnVersionSeen(const VersionAnswer& a, void* user) {
  auto& seen = *static_cast<VersionSeen*>(user);
  seen.called = true;
  seen.answer = a;
}

// The program on a system-chosen port of 127.0.0.1 prints its address, serves
// the version check the answer it was given and prints each request; SIGTERM
// ends it.
TEST(ServicesProgramTest, ServesTheWebServiceUntilTerminated) {
  // The build folder: VORNS_BINARY_DIR, else three folders above this program.
  const char* build = std::getenv("VORNS_BINARY_DIR");
  const std::string dir = build && *build ? std::string(build)
                                          : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path()
                                                .parent_path().string();
  const std::string exe = dir + "/tools/services/vorns-services";
  const std::string out = std::filesystem::temp_directory_path() / ("vorns-services-" + std::to_string(getpid()));
  std::vector<std::string> args = {exe, "--web", "0", "--version-reply", "\\newver\\1\\fpfileid\\9"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  unsigned port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    std::sscanf(ReadAll(out).c_str(), "web 127.0.0.1:%u", &port);
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port, 0u) << ReadAll(out);
  VersionSeen seen;
  ASSERT_TRUE(VersionCheck::Start("http://127.0.0.1:" + std::to_string(port), &OnVersionSeen, 3, "7", 1, true, &seen));
  EXPECT_TRUE(seen.called);
  EXPECT_EQ(seen.answer.newVersion, 1);
  EXPECT_EQ(seen.answer.fileId, 9);
  for (int i = 0; i < 200 && ReadAll(out).find("web GET") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(ReadAll(out).find("web GET /motd/vercheck.asp?productid=3&versionuniqueid=7&distid=1 HTTP/1.1\n"),
            std::string::npos)
      << ReadAll(out);

  // The chat server on a port of its own.
  unsigned chatPort = 0;
  for (int i = 0; i < 500 && chatPort == 0; ++i) {
    const std::string text = ReadAll(out);
    const size_t at = text.find("chat 127.0.0.1:");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "chat 127.0.0.1:%u", &chatPort);
    if (chatPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(chatPort, 0u) << ReadAll(out);
  ChatClient* chat = ChatClient::Connect("127.0.0.1", uint16_t(chatPort), "me", "u", "R", nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_NE(chat, nullptr);
  EXPECT_TRUE(chat->IsConnected());
  chat->JoinChannel("#secret", "hidden-word", nullptr, nullptr, nullptr, false);
  ChatClient::Disconnect(chat);
  for (int i = 0; i < 200 && ReadAll(out).find("chat QUIT") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(ReadAll(out).find("chat NICK me\nchat JOIN #secret\n"), std::string::npos) << ReadAll(out);
  // What it prints never holds a channel's password.
  EXPECT_EQ(ReadAll(out).find("hidden-word"), std::string::npos);

  kill(pid, SIGTERM);
  int status = -1;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::filesystem::remove(out);
}

}  // namespace
