// vorns-services: the stand-in online services on 127.0.0.1, for tests and
// for trying the game's online parts without any outside service. It runs
// until interrupted (SIGINT or SIGTERM) and prints every request it serves.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/services/ChatService.h"
#include "tools/services/NatService.h"
#include "tools/services/ReportService.h"
#include "tools/services/WebService.h"
#include "tools/services/PresenceService.h"
#include "tools/services/ListService.h"

namespace {

// Set by the signal handler and polled by main's last loop; the handler does nothing else, since
// little is allowed inside one.
std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

void Usage() {
  // Goes to stderr, which keeps stdout to the addresses and the observers' lines.
  std::fprintf(stderr,
               "usage: vorns-services [--web PORT] [--version-reply TEXT] [--chat PORT] [--secret-key-env NAME]\n"
               "  --web PORT             the web service's port (0 or none: the system chooses)\n"
               "  --version-reply TEXT   the version check's answer (default: nothing newer)\n"
               "  --chat PORT            the chat server's port (0 or none: the system chooses)\n"
               "  --secret-key-env NAME  the environment variable holding the game's secret key,\n"
               "                         without which the chat server answers no CRYPT\n"
               "  --report PORT          the reporting master's UDP port (0 or none: the system chooses)\n"
               "  --nat PORT1 PORT2      the two negotiation servers' UDP ports (0: the system chooses)\n"
               "  --presence PORT        the presence connection manager's port (0 or none: the system chooses)\n"
               "  --presence-search PORT the presence search manager's port (0 or none: the system chooses)\n"
               "  --presence-account EMAIL:NICK:USERID:PROFILEID  an account (repeatable) whose password is the\n"
               "                         value of the environment variable VORNS_PRESENCE_PASSWORD\n"
               "  --list PORT            the list master's TCP port (0 or none: the system chooses); it lists\n"
               "                         the games the reporting master holds\n"
               "  --seen-address A.B.C.D the address the chat server tells each client it is seen at (default\n"
               "                         127.0.0.1); another one plays a client behind a router\n");
}

bool ReadPort(const char* text, uint16_t& port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be a number in range: "80x" stops at the x and "70000" is too large, and
  // both leave port as it was. Empty text reads as 0.
  if (!end || *end || value < 0 || value > 65535) return false;
  port = uint16_t(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A port left at 0 lets the system choose; the one really taken is printed after the start.
  uint16_t webPort = 0;
  uint16_t chatPort = 0;
  // The escapes make a backslash, newver, a backslash and the digit 0, not a zero byte.
  std::string versionReply = "\\newver\\0";
  std::string secretKey;
  uint16_t reportPort = 0, natPort1 = 0, natPort2 = 0;
  uint16_t presencePort = 0, presenceSearchPort = 0;
  std::vector<std::string> presenceAccounts;
  uint16_t listPort = 0;
  std::string seenAddress;
  for (int i = 1; i < argc; ++i) {
    // Each option checks that its value is there. An option that ends the line without one matches
    // no branch and falls to the usage text at the end.
    if (std::strcmp(argv[i], "--web") == 0 && i + 1 < argc) {
      if (!ReadPort(argv[++i], webPort)) {
        Usage();
        return 2;
      }
    } else if (std::strcmp(argv[i], "--chat") == 0 && i + 1 < argc) {
      if (!ReadPort(argv[++i], chatPort)) {
        Usage();
        return 2;
      }
    } else if (std::strcmp(argv[i], "--secret-key-env") == 0 && i + 1 < argc) {
      // Named, not given: a key on the command line would show in the process list.
      const char* value = std::getenv(argv[++i]);
      // An unset variable gives an empty key, with which the reporting master challenges no game.
      secretKey = value ? value : "";
    } else if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) {
      if (!ReadPort(argv[++i], reportPort)) {
        Usage();
        return 2;
      }
    } else if (std::strcmp(argv[i], "--nat") == 0 && i + 2 < argc) {
      // The || runs left to right, so the first value goes to natPort1 and the second to natPort2.
      // A bad first one ends the parse before the second is read.
      if (!ReadPort(argv[++i], natPort1) || !ReadPort(argv[++i], natPort2)) {
        Usage();
        return 2;
      }
    } else if (std::strcmp(argv[i], "--presence") == 0 && i + 1 < argc) {
      // The comma runs Usage and then returns 2, the same result as the longer blocks above.
      if (!ReadPort(argv[++i], presencePort)) return Usage(), 2;
    } else if (std::strcmp(argv[i], "--presence-search") == 0 && i + 1 < argc) {
      if (!ReadPort(argv[++i], presenceSearchPort)) return Usage(), 2;
    } else if (std::strcmp(argv[i], "--presence-account") == 0 && i + 1 < argc) {
      // Only collected here; a malformed account is found by StartPresenceService, after the other
      // ports are open.
      presenceAccounts.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
      if (!ReadPort(argv[++i], listPort)) return Usage(), 2;
    } else if (std::strcmp(argv[i], "--seen-address") == 0 && i + 1 < argc) {
      seenAddress = argv[++i];
    } else if (std::strcmp(argv[i], "--version-reply") == 0 && i + 1 < argc) {
      versionReply = argv[++i];
    } else {
      Usage();
      return 2;
    }
  }
  // Installed before any service starts, so an interrupt during startup is remembered and ends the
  // waiting loop at its first test.
  std::signal(SIGINT, &OnSignal);
  std::signal(SIGTERM, &OnSignal);
  services::WebService web;
  // The reply and the observer are set before Start, so the first request already meets both.
  web.SetVersionReply(200, versionReply);
  web.SetRequestObserver([](const std::string& line) {
    std::printf("web %s\n", line.c_str());
    // Stdout to a pipe or file is usually buffered in blocks; flushing each line lets a reader
    // follow the requests as they come.
    std::fflush(stdout);
  });
  if (!web.Start(webPort)) {
    std::fprintf(stderr, "vorns-services: cannot listen on 127.0.0.1:%u\n", unsigned(webPort));
    // Status 1 means a service could not start, 2 a bad command line. Returning here also runs the
    // destructors, which stop the web service's thread.
    return 1;
  }
  services::ChatService chat;
  chat.SetSecretKey(secretKey);
  // Without the option the chat server keeps its own default; an address it refuses counts as a
  // usage error.
  if (!seenAddress.empty() && !chat.SetSeenAddress(seenAddress)) {
    Usage();
    return 2;
  }
  chat.SetObserver([](const std::string& line) {
    std::printf("chat %s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!chat.Start(chatPort)) {
    std::fprintf(stderr, "vorns-services: cannot listen on 127.0.0.1:%u\n", unsigned(chatPort));
    return 1;
  }
  services::ReportService report;
  // The chat server, the reporting master and the list master are given the same key.
  report.SetSecretKey(secretKey);
  report.SetObserver([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  services::NatService nat;
  nat.SetObserver([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  // The negotiation servers are not started when the reporting port fails, so one message covers
  // both.
  if (!report.Start(reportPort) || !nat.Start(natPort1, natPort2)) {
    std::fprintf(stderr, "vorns-services: cannot open the reporting or negotiation ports on 127.0.0.1\n");
    return 1;
  }
  // The ports are asked of the running services, not taken from the options, which may have been
  // 0.
  std::printf("web 127.0.0.1:%u\n", unsigned(web.Port()));
  std::printf("chat 127.0.0.1:%u\n", unsigned(chat.Port()));
  std::printf("report 127.0.0.1:%u\n", unsigned(report.Port()));
  std::printf("nat 127.0.0.1:%u 127.0.0.1:%u\n", unsigned(nat.Port1()), unsigned(nat.Port2()));
  std::fflush(stdout);
  services::PresenceService presence;
  // Prints its own addresses on success and its own message on failure, so nothing is added here.
  if (!services::StartPresenceService(presence, presencePort, presenceSearchPort, presenceAccounts)) return 1;
  // Declared after report and so destroyed before it, which keeps the games it lists alive for its
  // whole life.
  services::ListService list(report);
  list.SetSecretKey(secretKey);
  list.SetObserver([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!list.Start(listPort)) {
    std::fprintf(stderr, "vorns-services: cannot listen on 127.0.0.1:%u\n", unsigned(listPort));
    return 1;
  }
  std::printf("list 127.0.0.1:%u\n", unsigned(list.Port()));
  std::fflush(stdout);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The list master stops first, while the reporting master it draws on still runs; that one is
  // stopped by its destructor when main returns.
  list.Stop();
  presence.Stop();
  chat.Stop();
  web.Stop();
  return 0;
}
