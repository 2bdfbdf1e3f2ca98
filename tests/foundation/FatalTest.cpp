#include "foundation/Fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace {

std::vector<std::string> g_shown;
std::vector<int> g_hookCalls;

void Recorder(const char* caption, const char* text) {
  g_shown.push_back(std::string(caption) + "|" + text);
  // While the message is up, another fatal message shows nothing and no hook runs.
  ShowFatalMessage(u"nested");
  RunFatalHooks();
}

void Hook(void* argument) { g_hookCalls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(argument))); }

void* Arg(int v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

class FatalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shown.clear();
    g_hookCalls.clear();
    InitFatalHooks();
    platform::SetMessageBoxHook(Recorder);
  }
  void TearDown() override {
    platform::SetMessageBoxHook(nullptr);
    ShutdownFatalHooks();
  }
};

TEST_F(FatalTest, MessageIsCutTo1023UnitsAndALineFeed) {
  std::u16string text(2000, u'x');
  ShowFatalMessage(text.c_str());
  ASSERT_EQ(g_shown.size(), 1u);  // the nested message showed nothing
  EXPECT_EQ(g_shown[0], "Zorvik Fatal|" + std::string(1023, 'x') + "\n");

  g_shown.clear();
  ShowFatalMessage(u"Bad file version \u00e9");
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0], "Zorvik Fatal|Bad file version \xc3\xa9\n");

  // A surrogate pair straddling the cut is dropped whole rather than split.
  std::u16string pair(1022, u'y');
  pair += u"\U0001F600";
  g_shown.clear();
  ShowFatalMessage(pair.c_str());
  EXPECT_EQ(g_shown[0], "Zorvik Fatal|" + std::string(1022, 'y') + "\n");
}

TEST_F(FatalTest, HooksRunOnceInRegistrationOrder) {
  EXPECT_TRUE(AddFatalHook(Hook, Arg(1)));
  EXPECT_TRUE(AddFatalHook(Hook, Arg(2)));
  EXPECT_FALSE(AddFatalHook(nullptr, Arg(3)));
  RunFatalHooks();
  EXPECT_EQ(g_hookCalls, (std::vector<int>{1, 2}));
  RunFatalHooks();  // they were removed as they ran
  EXPECT_EQ(g_hookCalls.size(), 2u);

  for (int i = 0; i < kMaxFatalHooks; ++i) ASSERT_TRUE(AddFatalHook(Hook, Arg(i)));
  EXPECT_FALSE(AddFatalHook(Hook, Arg(99)));  // all 64 slots taken

  ShutdownFatalHooks();
  EXPECT_FALSE(AddFatalHook(Hook, Arg(5)));
  g_hookCalls.clear();
  RunFatalHooks();  // an inactive registry runs nothing
  EXPECT_TRUE(g_hookCalls.empty());
}

void StderrHook(void*) {
  const char text[] = "hook ran\n";
  ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
  (void)n;
}

TEST(FatalDeathTest, FatalErrorRunsHooksShowsTheTextAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InitFatalHooks();
        AddFatalHook(StderrHook, nullptr);
        FatalError(u"Illegal packet type.");
      },
      ::testing::ExitedWithCode(1), "hook ran\nZorvik Fatal: Illegal packet type.\n");
}

void Say(const char* text) {
  ssize_t n = write(STDERR_FILENO, text, strlen(text));
  (void)n;
}
void FailingHook(void*) {
  Say("hook A\n");
  FatalError(u"A hook failed.");
}
void HookB(void*) { Say("hook B\n"); }
void HookC(void*) { Say("hook C\n"); }

// A hook that fails fatally itself: the rest still run, each once, then the
// hook's own message ends the process.
TEST(FatalDeathTest, AHookFailingFatallyRunsEveryHookOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InitFatalHooks();
        AddFatalHook(FailingHook, nullptr);
        AddFatalHook(HookB, nullptr);
        AddFatalHook(HookC, nullptr);
        FatalError(u"Outer failure.");
      },
      ::testing::ExitedWithCode(1), "^hook A\nhook B\nhook C\nZorvik Fatal: A hook failed.\n$");
}

}  // namespace
