/*
 * Turns the raw addresses in a saved crash report into function names and source lines, and tells
 * the user about the crash. ResolveCrashReport reads the whole report, collects module mappings
 * and backtrace frames, matches each frame to the mapping that holds it, runs addr2line once per
 * module and appends the results to the same report. RunCrashReportHelper is the command-line
 * entry around it and shows the message box from a child process.
 */
#include "platform/CrashReport.h"

#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/MessageBox.h"

extern char** environ;

namespace platform {
namespace {

// Also the mark of a finished report: with other wording here, reports resolved earlier would be
// resolved again.
constexpr const char* kResolvedHeading = "Resolved backtrace:\n";

struct Mapping {
  uint64_t start = 0, end = 0, offset = 0;
  bool executable = false;
  std::string path;
};

struct Frame {
  int number = 0;
  uint64_t address = 0;
  std::string module;
  uint64_t lookup = 0;  // the address addr2line is given
  std::string text;
};

bool ParseHex(const std::string& text, uint64_t& value) {
  // The whole text must be a hexadecimal number that fits 64 bits; value may be overwritten even
  // when the answer is false.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 16);
  return errno == 0 && end && *end == '\0';
}

// "  start-end perms offset device inode path"
bool ParseMapping(const std::string& line, Mapping& m) {
  std::istringstream in(line);
  std::string range, perms, offset, device, inode;
  if (!(in >> range >> perms >> offset >> device >> inode)) return false;
  std::getline(in >> std::ws, m.path);
  const size_t dash = range.find('-');
  // Mappings without a file, such as [heap], are refused. Ones that are not executable still pass,
  // since the mapping at offset 0, which gives the load address, may be one of them.
  return dash != std::string::npos && !m.path.empty() && m.path[0] == '/' && perms.size() == 4 &&
         ParseHex(range.substr(0, dash), m.start) && ParseHex(range.substr(dash + 1), m.end) &&
         ParseHex(offset, m.offset) && ((m.executable = perms[2] == 'x'), true);
}

// Whether a module's addresses are relative to its load address (a shared object
// or a position-independent executable) rather than fixed.
bool IsRelocatable(const std::string& path) {
  unsigned char header[18] = {};
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be read or is not ELF is taken as relocatable.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return true;
  if (std::memcmp(header, "\x7f" "ELF", 4) != 0) return true;
  // The two bytes after the 16 identification bytes are the ELF type, low byte first.
  const unsigned type = header[16] | (header[17] << 8);
  return type != 2;  // ET_EXEC
}

// Runs addr2line on one module; answers one text per address: the function and
// its source line, followed by the functions it was inlined into.
bool RunAddr2line(const std::string& module, const std::vector<uint64_t>& addresses,
                  std::vector<std::string>& texts) {
  // -a heads each address's group with the address, so inline chains of any length parse.
  std::vector<std::string> args = {"addr2line", "-a", "-i", "-C", "-f", "-e", module};
  for (uint64_t a : addresses) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(a));
    args.push_back(hex);
  }
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of addr2line; the copy made as its standard
  // output lacks the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "addr2line", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or the read below would never see the end of the output.
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  // Waits only after reading everything, since addr2line could block on a full pipe and never
  // exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  texts.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("0x", 0) == 0) {
      texts.emplace_back();
      continue;
    }
    if (texts.empty() || i + 1 >= lines.size()) return false;
    std::string& t = texts.back();
    t += t.empty() ? "" : ", inlined into ";
    t += lines[i] + " at " + lines[i + 1];
    ++i;
  }
  // The count must match, as texts are paired with addresses by position.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && texts.size() == addresses.size();
}

}  // namespace

bool ResolveCrashReport(const std::string& reportPath) {
  std::string report;
  {
    std::ifstream in(reportPath, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    report = all.str();
  }
  if (report.find(kResolvedHeading) != std::string::npos) return true;  // done already

  std::vector<Mapping> mappings;
  std::vector<Frame> frames;
  uint64_t pc = 0;
  enum { kOther, kModules, kBacktrace } section = kOther;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Modules", 0) == 0) {
      section = kModules;
    } else if (line.rfind("Backtrace:", 0) == 0) {
      section = kBacktrace;
    } else if (line.rfind("  rip = ", 0) == 0) {
      ParseHex(line.substr(8), pc);
    } else if (section == kModules && line.rfind("  ", 0) == 0) {
      Mapping m;
      if (ParseMapping(line, m)) mappings.push_back(m);
    } else if (section == kBacktrace && line.rfind("  #", 0) == 0) {
      Frame f;
      std::istringstream fields(line.substr(3));
      std::string address;
      if (fields >> f.number >> address && address.rfind("0x", 0) == 0 && ParseHex(address.substr(2), f.address)) {
        frames.push_back(f);
      }
    } else if (line.rfind("  ", 0) != 0) {
      section = kOther;
    }
  }

  // Each frame's module: the executable mapping that holds it; its load address is
  // the start of the module's mapping at offset 0.
  std::map<std::string, std::vector<Frame*>> byModule;
  // byModule keeps pointers into frames, so frames must not grow from here on.
  for (Frame& f : frames) {
    for (const Mapping& m : mappings) {
      if (!m.executable || f.address < m.start || f.address >= m.end) continue;
      uint64_t base = m.start - m.offset;
      for (const Mapping& first : mappings)
        if (first.path == m.path && first.offset == 0) base = first.start;
      // A return address points after its call: look up the call itself. The frame
      // that faulted is its own address.
      const uint64_t at = f.address == pc ? f.address : f.address - 1;
      f.module = m.path;
      // With base 0x5000, a return address of 0x6235 is looked up as 0x1234 in a relocatable
      // module and as 0x6234 in a fixed one.
      f.lookup = IsRelocatable(m.path) ? at - base : at;
      byModule[m.path].push_back(&f);
      break;
    }
  }
  for (auto& [module, list] : byModule) {
    std::vector<uint64_t> addresses;
    for (const Frame* f : list) addresses.push_back(f->lookup);
    std::vector<std::string> texts;
    if (!RunAddr2line(module, addresses, texts)) continue;
    for (size_t i = 0; i < list.size(); ++i) list[i]->text = texts[i];
  }

  std::ofstream out(reportPath, std::ios::binary | std::ios::app);
  if (!out) return false;
  out << kResolvedHeading;
  for (const Frame& f : frames) {
    char head[48];
    std::snprintf(head, sizeof head, "  #%d 0x%016llx ", f.number, static_cast<unsigned long long>(f.address));
    out << head << (f.text.empty() ? "??" : f.text);
    if (!f.module.empty()) out << " (" << f.module << ")";
    out << "\n";
  }
  // Flushed here so that a late write error shows in the answer.
  return static_cast<bool>(out.flush());
}

int RunCrashReportHelper(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorns-crash-report <crash report>\n");
    return 2;
  }
  const bool resolved = ResolveCrashReport(argv[1]);
  // The child shows the box while the parent returns at once with the exit code; the box appears
  // even when resolving failed.
  if (DisplayAvailable() && fork() == 0) {
    setsid();
    const std::string text = std::string("An unhandled exception has occurred.\r\n\r\nA minidump file has been saved to '") +
                             argv[1] + "'";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error!", text.c_str(), nullptr);
    // Skips the exit handlers and stream buffers copied from the parent.
    _exit(0);
  }
  return resolved ? 0 : 1;
}

}  // namespace platform
