#include "foundation/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/DateTimeText.h"
#include "foundation/Z_WorkerThread.h"
#include "platform/BaseFolder.h"
#include "platform/CrashSignals.h"

namespace {

namespace fs = std::filesystem;

Z_SystemTime At(int year, int month, int day, int hour, int minute, int second) {
  Z_SystemTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(hour);
  t.minute = static_cast<uint16_t>(minute);
  t.second = static_cast<uint16_t>(second);
  return t;
}

TEST(CrashHandler, DumpNameCarriesProductVersionDateAndTime) {
  char out[512];
  ASSERT_TRUE(FormatCrashDumpPath("/dumps/", "Vorns", "1.01.0011", At(2003, 1, 5, 15, 5, 9), out, sizeof out));
  EXPECT_STREQ(out, "/dumps/Vorns 1.01.0011 01.05.2003 3.05.09 PM.dmp");
  // A separator is added after a folder that has none; product and version keep theirs.
  ASSERT_TRUE(FormatCrashDumpPath("/d", "A/B", "1:2", At(1999, 12, 31, 0, 0, 0), out, sizeof out));
  EXPECT_STREQ(out, "/d/A/B 1:2 12.31.1999 12.00.00 AM.dmp");
  // A path that does not fit is refused rather than cut (it would lose its ending).
  EXPECT_FALSE(FormatCrashDumpPath("/dumps/", "Vorns", "1.01.0011", At(2003, 1, 5, 15, 5, 9), out, 20));
  EXPECT_STREQ(out, "");
}

[[gnu::noinline]] void CrashSegv() {
  // The pointer itself is volatile, so the compiler cannot see where it points.
  volatile int* volatile bad = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(0x10));
  *bad = 1;
}
void CrashAbort() { std::abort(); }
void CrashIllegal() { __builtin_trap(); }
// Raised rather than divided: the undefined-behaviour sanitizer would stop a real
// division by zero before the processor faults.
void CrashFpe() { raise(SIGFPE); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder for one crash's report, removed afterwards.
struct ReportFolder {
  explicit ReportFolder(const char* name)
      : dir(fs::temp_directory_path() / ("vorns-crash-" + std::to_string(getpid()) + "-" + name)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ReportFolder() { fs::remove_all(dir); }
  // The one report written, or "" when there is not exactly one.
  std::string Report() const {
    std::vector<fs::path> found(fs::directory_iterator(dir), fs::directory_iterator{});
    return found.size() == 1 ? ReadAll(found[0]) : std::string();
  }
  fs::path dir;
};

TEST(CrashHandlerDeathTest, CrashInAChildLeavesANamedReport) {
  // Forked at the statement, so the child writes where the parent looks.
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    const char* name;
    void (*crash)();
    int signal;
    const char* reportText;
  } kCrashes[] = {{"segv", CrashSegv, SIGSEGV, "Faulting address: 0x0000000000000010"},
                  {"abort", CrashAbort, SIGABRT, "SIGABRT"},
                  {"ill", CrashIllegal, SIGILL, "SIGILL"},
                  {"fpe", CrashFpe, SIGFPE, "SIGFPE"}};
  for (const auto& crash : kCrashes) {
    fs::path dir = fs::temp_directory_path() / ("vorns-crash-" + std::to_string(getpid()) + "-" + crash.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string folder = dir.string();
    EXPECT_EXIT(
        {
          platform::SetBaseFolder(folder);
          platform::SetCrashReportHelper("/nonexistent/vorns-crash-report");  // a failing helper loses nothing
          if (!InstallCrashHandler(u"Vorns", u"1.01.0011")) std::_Exit(3);
          if (InstallCrashHandler(u"Other", u"2")) std::_Exit(4);  // a second install changes nothing
          crash.crash();
        },
        ::testing::KilledBySignal(crash.signal), "A minidump file has been saved to '.*Vorns 1\\.01\\.0011 ")
        << crash.name;

    int reports = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      ++reports;
      std::string file = entry.path().filename().string();
      // "Vorns 1.01.0011 MM.DD.YYYY H.MM.SS AM.dmp"
      int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
      char half[3] = {};
      ASSERT_EQ(std::sscanf(file.c_str(), "Vorns 1.01.0011 %2d.%2d.%4d %d.%2d.%2d %2[AP]M.dmp%n", &month, &day,
                            &year, &hour, &minute, &second, half, &used),
                7)
          << file;
      EXPECT_EQ(static_cast<size_t>(used), file.size()) << file;
      char rebuilt[128];
      std::snprintf(rebuilt, sizeof rebuilt, "Vorns 1.01.0011 %02d.%02d.%04d %d.%02d.%02d %sM.dmp", month, day, year,
                    hour, minute, second, half);
      EXPECT_EQ(file, rebuilt);  // zero-padded fields where the formats pad
      EXPECT_GE(year, 2024);
      EXPECT_GE(month, 1);
      EXPECT_LE(month, 12);
      EXPECT_GE(day, 1);
      EXPECT_LE(day, 31);
      EXPECT_GE(hour, 1);
      EXPECT_LE(hour, 12);
      std::string report = ReadAll(entry.path());
      EXPECT_NE(report.find(crash.reportText), std::string::npos) << report;
      EXPECT_NE(report.find("rip = 0x"), std::string::npos) << report;
      EXPECT_NE(report.find("Backtrace:\n  #0 0x"), std::string::npos) << report;
      EXPECT_NE(report.find("Build id: "), std::string::npos) << report;
      EXPECT_NE(report.find("Modules"), std::string::npos) << report;
    }
    EXPECT_EQ(reports, 1) << crash.name;
    fs::remove_all(dir);
  }
}

// The helper names the frames: the crashing function appears by name after the raw report.
TEST(CrashHandlerDeathTest, HelperNamesTheFramesAfterTheRawReport) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ReportFolder folder("resolved");
  const std::string dir = folder.dir.string();
  EXPECT_EXIT(
      {
        platform::SetBaseFolder(dir);
        platform::SetCrashReportHelper(VORNS_CRASH_HELPER);
        InstallCrashHandler(u"Vorns", u"1.01.0011");
        CrashSegv();
      },
      ::testing::KilledBySignal(SIGSEGV), "A minidump file has been saved to");
  const std::string report = folder.Report();
  const size_t raw = report.find("Backtrace:\n");
  const size_t resolved = report.find("Resolved backtrace:\n");
  ASSERT_NE(raw, std::string::npos) << report;
  ASSERT_NE(resolved, std::string::npos) << report;
  EXPECT_LT(raw, resolved);
  EXPECT_NE(report.find("CrashSegv", resolved), std::string::npos) << report;
  EXPECT_NE(report.find("CrashHandlerTest.cpp:", resolved), std::string::npos) << report;
  // The executable's own build id, as the linker wrote it.
  const size_t id = report.find("Build id: ");
  ASSERT_NE(id, std::string::npos);
  EXPECT_NE(report.compare(id + 10, 4, "none"), 0) << report;
}

int Recurse(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: keeps the recursion from looking endless to the compiler
  return Recurse(depth + 1) + pad[0];
}
void Overflow(void*, void*) { Recurse(1); }

// A stack overflow on the worker thread still writes a report: the thread has its
// own alternate signal stack.
TEST(CrashHandlerDeathTest, StackOverflowOnTheWorkerThreadIsReported) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ReportFolder folder("overflow");
  const std::string dir = folder.dir.string();
  EXPECT_EXIT(
      {
        platform::SetBaseFolder(dir);
        platform::SetCrashReportHelper("");
        InstallCrashHandler(u"Vorns", u"1.01.0011");
        Z_WorkerThread worker;
        worker.AddCallback(Overflow, nullptr, nullptr);
        worker.Start(false, 1);
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGSEGV), "A minidump file has been saved to");
  EXPECT_NE(folder.Report().find("SIGSEGV"), std::string::npos);
}

// A game folder the player may not write to (an installed game): the report goes
// to the state folder under $XDG_STATE_HOME, made on the way, and the message on
// stderr names it there.
TEST(CrashHandlerDeathTest, AReadOnlyGameFolderSendsTheReportToTheStateFolder) {
  GTEST_FLAG_SET(death_test_style, "fast");
  ReportFolder game("readonly-game");
  ReportFolder state("state-home");
  const std::string gameDir = game.dir.string();
  const std::string stateDir = (state.dir / "nested").string();
  fs::permissions(game.dir, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(state.dir, fs::perms::all);
  EXPECT_EXIT(
      {
        // Root writes anywhere: the child takes an ordinary user's rights first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(5);
        setenv("XDG_STATE_HOME", stateDir.c_str(), 1);
        platform::SetBaseFolder(gameDir);
        platform::SetCrashReportHelper("");
        InstallCrashHandler(u"Vorns", u"1.01.0011");
        CrashSegv();
      },
      ::testing::KilledBySignal(SIGSEGV), "saved to '" + stateDir + "/vorns/Vorns 1\\.01\\.0011 ");
  EXPECT_TRUE(fs::is_empty(game.dir));
  std::vector<fs::path> reports(fs::directory_iterator(fs::path(stateDir) / "vorns"), fs::directory_iterator{});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(ReadAll(reports[0]).find("SIGSEGV"), std::string::npos);
  fs::permissions(game.dir, fs::perms::owner_all);
}

}  // namespace
