// The input object with its clock in the test's hands and key events fed to
// the keyboard ring as the window feeds them: press, repeat and release
// timing, the modifier slots, the ring's limit, the mouse and character
// queues, and handlers that change the input while it is being delivered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/Z_Input.h"
#include "platform/AppWindow.h"
#include "platform/Keyboard.h"

namespace z_input_test {

constexpr uint32_t kA = 0x1E, kB = 0x30, kC = 0x2E, kLeftShift = 0x2A;

uint32_t g_now = 0;
uint32_t Now() { return g_now; }
std::vector<std::string> g_log;

// A key handler whose user data is its name: "name key P|R @time flags".
void LogKey(uint32_t key, bool pressed, uint32_t flags, void* data) {
  g_log.push_back(std::string(static_cast<const char*>(data)) + " " + std::to_string(key) + (pressed ? " P @" : " R @") +
                  std::to_string(g_now) + " " + std::to_string(flags));
}

struct Binding {
  uint32_t key, mask;
  bool onPress;
  const char* name;
};
struct KeyEvent {
  uint32_t key;
  bool down;
};
struct PollStep {
  uint32_t time;
  std::vector<KeyEvent> events;  // pushed just before this poll
};

class ZInput : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    g_log.clear();
    Z_Input::SetClock(&Now);
    platform::Keyboard::ClearState();
  }
  void TearDown() override {
    Z_Input::Shutdown();
    Z_Input::SetClock(nullptr);
    platform::Keyboard::ClearState();
  }
  static void Run(const std::vector<PollStep>& polls) {
    for (const PollStep& p : polls) {
      g_now = p.time;
      for (const KeyEvent& e : p.events) platform::Keyboard::Push(e.key, e.down);
      EXPECT_TRUE(Z_Input::Poll());
    }
  }
  static platform::AppMessage Message(platform::AppMessageKind kind) {
    platform::AppMessage m;
    m.kind = kind;
    return m;
  }
};

// Polls every 20 ms from 0 to 1000, the key going down before the first and up before the last.
std::vector<PollStep> HeldOneSecond(uint32_t key) {
  std::vector<PollStep> polls;
  for (uint32_t t = 0; t <= 1000; t += 20) polls.push_back({t, {}});
  polls.front().events = {{key, true}};
  polls.back().events = {{key, false}};
  return polls;
}

TEST_F(ZInput, KeyTimingAndModifierSlots) {
  std::vector<std::string> held = {"a 30 P @0 0"};
  // The first repeat at the first poll 400 ms on; then only polls more than
  // 40 ms after the last (460, not 440).
  for (uint32_t t = 400; t < 1000; t += 60) held.push_back("a 30 P @" + std::to_string(t) + " 0");
  held.push_back("a 30 R @1000 0");
  const struct Case {
    const char* what;
    uint32_t bufferSize;
    std::vector<Binding> bindings;
    std::vector<PollStep> polls;
    std::vector<std::string> log;
  } cases[] = {
      {"a one-second hold", 50, {{kA, 0, true, "a"}, {kA, 0, false, "a"}}, HeldOneSecond(kA), held},
      {"press and release in one poll; the held pass leaves the key alone",
       50,
       {{kA, 0, true, "a"}, {kA, 0, false, "a"}},
       {{0, {{kA, true}, {kA, false}}}, {500, {}}},
       {"a 30 P @0 0", "a 30 R @0 0"}},
      {"Shift's own press is looked up with Shift, its release without",
       50,
       {{kLeftShift, 0x04, true, "shifted"}, {kLeftShift, 0, true, "plain"}, {kLeftShift, 0, false, "plain"}},
       {{0, {{kLeftShift, true}}}, {20, {{kLeftShift, false}}}},
       {"shifted 42 P @0 4", "plain 42 R @20 0"}},
      {"no fallback across modifiers; the release looked up at its moment",
       50,
       {{kA, 0, true, "a"}, {kA, 0, false, "a"}},
       {{0, {{kLeftShift, true}, {kA, true}}}, {20, {{kLeftShift, false}}}, {40, {{kA, false}}}},
       {"a 30 R @40 0"}},
      {"a full ring drops what does not fit",
       4,
       {{kA, 0, true, "a"}, {kB, 0, true, "b"}, {kC, 0, true, "c"}},
       {{0, {{kA, true}, {kA, false}, {kB, true}, {kB, false}, {kC, true}, {kC, false}}}},
       {"a 30 P @0 0", "b 48 P @0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Z_Input::Init(nullptr, c.bufferSize));
    for (const Binding& b : c.bindings)
      ASSERT_TRUE(Z_Input::BindKey(b.key, &LogKey, const_cast<char*>(b.name), b.onPress, b.mask));
    g_log.clear();
    Run(c.polls);
    EXPECT_EQ(g_log, c.log);
    Z_Input::Shutdown();
    platform::Keyboard::ClearState();
  }
}

TEST_F(ZInput, InitializationAndKeyState) {
  // No keyboard yet: nothing binds, nothing reads.
  bool down = true;
  uint32_t flags = 1;
  EXPECT_FALSE(Z_Input::BindKey(kA, &LogKey, nullptr, true, 0));
  EXPECT_FALSE(Z_Input::IsKeyDown(kA, down, flags));
  EXPECT_FALSE(Z_Input::Poll());
  EXPECT_FALSE(Z_Input::Init(nullptr, 0)) << "a ring needs room";
  // No game controller is attached here: the input starts all the same.
  ASSERT_TRUE(Z_Input::Init(nullptr, 50));
  EXPECT_FALSE(Z_Input::Init(nullptr, 50)) << "once only";
  EXPECT_EQ(Z_Input::ControllerCount(), 0u);
  EXPECT_TRUE(Z_Input::IsActive());
  EXPECT_FALSE(Z_Input::BindKey(256, &LogKey, nullptr, true, 0));

  platform::Keyboard::Push(kLeftShift, true);
  platform::Keyboard::Push(kA, true);
  EXPECT_TRUE(Z_Input::IsKeyDown(kA, down, flags));
  EXPECT_TRUE(down);
  EXPECT_EQ(flags, 0x04u);
  EXPECT_EQ(Z_Input::GetModifierFlags(), 0x04u);
  EXPECT_FALSE(Z_Input::IsKeyDown(256, down, flags));
  EXPECT_FALSE(down);
  // Inactive: no key is down, no modifier held, and nothing is polled.
  EXPECT_EQ(Z_Input::FilterMessage(Message(platform::AppMessageKind::Deactivate)), 1);
  EXPECT_FALSE(Z_Input::IsActive());
  EXPECT_FALSE(Z_Input::IsKeyDown(kA, down, flags));
  EXPECT_FALSE(down);
  EXPECT_EQ(Z_Input::GetModifierFlags(), 0u);
  EXPECT_FALSE(Z_Input::Poll());
  // The window lost the focus: back, the keys count as up.
  platform::Keyboard::ClearState();
  EXPECT_EQ(Z_Input::FilterMessage(Message(platform::AppMessageKind::Activate)), 1);
  EXPECT_TRUE(Z_Input::IsKeyDown(kA, down, flags));
  EXPECT_FALSE(down);
}

TEST_F(ZInput, MouseAndCharactersQueueUntilThePollInTheirOrder) {
  ASSERT_TRUE(Z_Input::Init(nullptr, 50));
  static struct {
    std::vector<std::string> lines;
  } log;
  log.lines.clear();
  Z_Input::SetMouseMoveHandler(
      [](int32_t x, int32_t y, uint32_t f, void*) {
        log.lines.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(f));
      },
      nullptr);
  for (int32_t action = 0; action < 3; ++action)
    for (int32_t button = 0; button < 3; ++button)
      Z_Input::SetMouseButtonHandler(
          button,
          [](int32_t b, int32_t a, int32_t x, int32_t y, uint32_t, void*) {
            log.lines.push_back("button " + std::to_string(b) + " " + std::to_string(a) + " " + std::to_string(x) +
                                "," + std::to_string(y));
          },
          nullptr, action);
  EXPECT_FALSE(Z_Input::SetMouseButtonHandler(3, nullptr, nullptr, 0));
  Z_Input::SetMouseWheelHandler(
      [](int32_t n, int32_t x, int32_t y, uint32_t, void*) {
        log.lines.push_back("wheel " + std::to_string(n) + " " + std::to_string(x) + "," + std::to_string(y));
      },
      nullptr);
  Z_Input::SetCharHandler([](char16_t c, void*) { log.lines.push_back("char " + std::to_string(uint32_t(c))); },
                          nullptr);
  using K = platform::AppMessageKind;
  auto msg = [](K kind, int32_t x, int32_t y) {
    platform::AppMessage m = Message(kind);
    m.x = x;
    m.y = y;
    return m;
  };
  // Held Shift is known to the mouse events from the poll that saw it.
  platform::Keyboard::Push(kLeftShift, true);
  Z_Input::Poll();
  platform::AppMessage text = Message(K::Text);
  std::snprintf(text.text, sizeof text.text, "%s", "h\xC3\xA9");
  EXPECT_EQ(Z_Input::FilterMessage(text), 0);
  platform::AppMessage wheel = msg(K::MouseWheel, 7, 8);
  wheel.wheel = 240;
  EXPECT_EQ(Z_Input::FilterMessage(wheel), 0);
  wheel.wheel = -119;
  EXPECT_EQ(Z_Input::FilterMessage(wheel), 0);
  platform::AppMessage up = msg(K::MouseUp, 3, 4);
  up.button = platform::AppMouseButton::Right;
  up.clicks = 2;
  EXPECT_EQ(Z_Input::FilterMessage(up), 0);
  platform::AppMessage down = msg(K::MouseDown, 1, 2);
  down.button = platform::AppMouseButton::Middle;
  EXPECT_EQ(Z_Input::FilterMessage(down), 0);
  EXPECT_EQ(Z_Input::FilterMessage(msg(K::MouseMove, 5, 6)), 0);
  EXPECT_EQ(Z_Input::FilterMessage(Message(K::KeyDown)), 1);
  EXPECT_EQ(Z_Input::FilterMessage(Message(K::Close)), 1);
  EXPECT_TRUE(log.lines.empty()) << "nothing before the poll";
  Z_Input::Poll();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"move 5,6 4", "button 2 0 3,4", "button 2 2 3,4", "button 1 1 1,2",
                                                 "wheel 2 7,8", "wheel 0 7,8", "char 104", "char 233"}));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(Z_Input::GetCursorClientPos(x, y));
  EXPECT_EQ(x * 100 + y, 506);

  // While inactive, mouse and characters are consumed and never delivered.
  log.lines.clear();
  Z_Input::FilterMessage(Message(K::Deactivate));
  EXPECT_EQ(Z_Input::FilterMessage(msg(K::MouseMove, 1, 1)), 0);
  EXPECT_EQ(Z_Input::FilterMessage(msg(K::MouseDown, 1, 1)), 0);
  EXPECT_EQ(Z_Input::FilterMessage(text), 0);
  Z_Input::FilterMessage(Message(K::Activate));
  Z_Input::Poll();
  EXPECT_TRUE(log.lines.empty());
}

// A handler may flush, or install other handlers, in the middle of the
// delivery: the events after it follow what it did.
TEST_F(ZInput, AHandlerThatFlushesOrSwitchesHandlersInsideThePoll) {
  ASSERT_TRUE(Z_Input::Init(nullptr, 50));
  static std::vector<std::string> log;
  log.clear();
  static Z_Input::MouseButtonHandler second = [](int32_t, int32_t, int32_t x, int32_t, uint32_t, void*) {
    log.push_back("second " + std::to_string(x));
  };
  Z_Input::SetMouseButtonHandler(
      0,
      [](int32_t, int32_t, int32_t x, int32_t, uint32_t, void*) {
        log.push_back("first " + std::to_string(x));
        Z_Input::SetMouseButtonHandler(0, second, nullptr, 1);
      },
      nullptr, 1);
  Z_Input::SetCharHandler([](char16_t, void*) { log.push_back("char"); }, nullptr);
  platform::AppMessage down;
  down.kind = platform::AppMessageKind::MouseDown;
  platform::AppMessage text;
  text.kind = platform::AppMessageKind::Text;
  text.text[0] = 'x';
  for (int32_t x : {1, 2}) {
    down.x = x;
    Z_Input::FilterMessage(down);
  }
  Z_Input::Poll();
  EXPECT_EQ(log, (std::vector<std::string>{"first 1", "second 2"}));

  log.clear();
  Z_Input::SetMouseButtonHandler(
      0,
      [](int32_t, int32_t, int32_t x, int32_t, uint32_t, void*) {
        log.push_back("flushing " + std::to_string(x));
        Z_Input::Flush();
      },
      nullptr, 1);
  for (int32_t x : {1, 2}) {
    down.x = x;
    Z_Input::FilterMessage(down);
  }
  Z_Input::FilterMessage(text);
  Z_Input::Poll();
  EXPECT_EQ(log, (std::vector<std::string>{"flushing 1"}));
}

}  // namespace z_input_test
