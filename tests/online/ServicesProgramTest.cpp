/*
 * Runs the services program as a real child process and talks to its web and chat servers through
 * the game's own VersionCheck and ChatClient. The child's output file supplies the two ports first
 * and later the record of what the servers received. Because the child writes that file at its own
 * pace, the test polls for a line before it checks the text.
 */
#include <gtest/gtest.h>
#include <unistd.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/ChatClient.h"
#include "online/VersionCheck.h"
#include "platform/HttpClient.h"
#include "tests/online/ServicesProgram.h"

namespace {

using services_program::ReadAll;

struct VersionSeen {
  bool called = false;
  VersionAnswer answer;
};
// The user pointer is the VersionSeen handed to VersionCheck::Start; the answer is copied there so
// that the test can read it after the call.
void OnVersionSeen(const VersionAnswer& a, void* user) {
  auto& seen = *static_cast<VersionSeen*>(user);
  seen.called = true;
  seen.answer = a;
}

// The program on a system-chosen port of 127.0.0.1 prints its address, serves
// the version check the answer it was given and prints each request; SIGTERM
// ends it.
TEST(ServicesProgramTest, ServesTheWebServiceUntilTerminated) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // output.
  const std::string out = std::filesystem::temp_directory_path() / ("vorns-services-" + std::to_string(getpid()));
  const pid_t pid = services_program::Start({"--web", "0", "--version-reply", "\\newver\\1\\fpfileid\\9"}, out);
  ASSERT_GT(pid, 0);

  unsigned port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    // This format matches only from the start of the file, so the web address has to be the first
    // thing printed; until then port stays 0.
    std::sscanf(ReadAll(out).c_str(), "web 127.0.0.1:%u", &port);
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port, 0u) << ReadAll(out);
  VersionSeen seen;
  // The sixth argument makes the check blocking, so seen is filled on return without pumping the
  // HTTP client.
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
    // The chat line is not the first one, so the scan starts where the label was found.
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
  // QUIT is the last command expected, so waiting for it gives the NICK and JOIN lines time to be
  // written.
  for (int i = 0; i < 200 && ReadAll(out).find("chat QUIT") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(ReadAll(out).find("chat NICK me\nchat JOIN #secret\n"), std::string::npos) << ReadAll(out);
  // What it prints never holds a channel's password.
  EXPECT_EQ(ReadAll(out).find("hidden-word"), std::string::npos);

  EXPECT_TRUE(services_program::Stop(pid));
  std::filesystem::remove(out);
}

}  // namespace
