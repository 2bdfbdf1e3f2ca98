// The input contexts through the real input path: SDL events pushed to the
// window, taken by Z_Input and dispatched to the bindings of the live
// context. The contexts are built from a known key table; for the dispatch
// cases a context is copied with every handler replaced by a recorder named
// after what it stood for, so the log shows which action a key reached.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "control/InputContexts.h"
#include "control/KeyActions.h"
#include "control/KeyBindings.h"
#include "control/Z_Input.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tests/control/SdlInputDriver.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDemoKeyActions.h"

namespace {

using Log = std::vector<std::string>;
Log g_log;

// Key codes of the table below.
constexpr uint32_t kF2 = 0x3C, kF5 = 0x3F, kF9 = 0x43, kDigit0 = 0x0B, kLeft = 0xCB;
constexpr int32_t kScratch = 40;  // the copy the dispatch cases run in

// What each handler stood for: "action N", "ui", "capture", "skip", ...
std::string NameOf(Z_Input::KeyHandler handler) {
  if (handler == InputContexts::interfaceHandlers.key) return "ui";
  if (handler == InputContexts::keyCapture) return "capture";
  if (handler == &KeyActions::CinematicSkip) return "skip";
  if (handler == &KeyActions::ScriptPreviousKey) return "script previous";
  if (handler == &KeyActions::ScriptNextKey) return "script next";
  for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a)
    if (KeyActions::Handler(a) == handler) return "action " + std::to_string(a);
  return "?";
}

// The names live as long as the copy: the recorders get them as user data.
std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}

void RecordKey(uint32_t key, bool pressed, uint32_t, void* data) {
  g_log.push_back(*static_cast<std::string*>(data) + (pressed ? " down " : " up ") + std::to_string(key));
}
// Installed as the interface's key handler and the capture handler; the
// dispatch cases replace them with named recorders.
void RecordUiKey(uint32_t key, bool, uint32_t, void*) { g_log.push_back("ui key " + std::to_string(key)); }
void RecordCapture(uint32_t key, bool, uint32_t, void*) { g_log.push_back("capture " + std::to_string(key)); }
void RecordButton(int32_t button, int32_t action, int32_t, int32_t, uint32_t, void*) {
  g_log.push_back("ui button " + std::to_string(button) + " " + std::to_string(action));
}
void RecordMove(int32_t, int32_t, uint32_t, void*) { g_log.push_back("ui move"); }
void RecordWheel(int32_t n, int32_t, int32_t, uint32_t, void*) { g_log.push_back("ui wheel " + std::to_string(n)); }
void RecordChar(char16_t c, void*) { g_log.push_back("ui char " + std::to_string(int(c))); }

// Context id, copied into the scratch context with recorders, and made live.
void RunAsRecorded(int32_t context) {
  const std::vector<ContextKeyBinding> keys = InputContextStack::KeyBindings(context);
  Names().clear();
  Names().reserve(keys.size());
  for (const ContextKeyBinding& b : keys) {
    Names().push_back(NameOf(b.handler));
    InputContextStack::AddKeyBinding(kScratch, b.key, b.onPress, b.modifierMask, &RecordKey, &Names().back());
  }
  for (const ContextMouseBinding& b : InputContextStack::MouseBindings(context))
    InputContextStack::AddMouseButtonBinding(kScratch, b.button, b.action, b.handler, b.data);
  if (InputContextStack::HasMouseMoveHandler(context)) InputContextStack::SetMouseMoveHandler(kScratch, &RecordMove, nullptr);
  if (InputContextStack::HasMouseWheelHandler(context))
    InputContextStack::SetMouseWheelHandler(kScratch, &RecordWheel, nullptr);
  if (InputContextStack::HasCharHandler(context)) InputContextStack::SetCharHandler(kScratch, &RecordChar, nullptr);
  InputContextStack::Reset(kScratch);
}

class InputContexts_ : public testing::Test, protected SdlInputDriver {
 protected:
  void SetUp() override {
    saved_.CopyFrom(KeyBindings::Active());
    window_ = platform::AppWindow::Create("vorns contexts test", 320, 240);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Z_Input::Init(window_, 50));
    Z_Input::SetClock([] { return 0u; });  // held keys never repeat
    InputContexts::interfaceHandlers = {&RecordUiKey, &RecordChar, &RecordMove, &RecordButton, &RecordWheel, nullptr};
    InputContexts::keyCapture = &RecordCapture;
    // The system keys (Print Screen, Escape, the arrows ...), quick save on
    // F5, quick load on Control+F9 released, control group 9 on 0, and two
    // general actions on F2 (the later one, 110, is bound last).
    KeyBindings& keys = KeyBindings::Active();
    keys = KeyBindings();
    keys.SetSystemDefaults();
    keys.Set(KeyActions::kQuickSave, kF5, 0, 1);
    keys.Set(KeyActions::kQuickLoad, kF9, 0x03, 0);
    keys.Set(72, kDigit0, 0, 1);
    keys.Set(84, kF2, 0, 1);
    keys.Set(110, kF2, 0, 1);
    BuildInputContexts();
    Pump();
    g_log.clear();
  }
  void TearDown() override {
    InputContexts::interfaceHandlers = {};
    InputContexts::keyCapture = nullptr;
    InputContexts::localPlayerSide = nullptr;
    KeyActions::hooks = {};
    InputContextStack::Clear();
    KeyBindings::Active().CopyFrom(saved_);
    Z_Input::Shutdown();
    Z_Input::SetClock(nullptr);
    platform::AppWindow::Destroy();
  }
  Log Take() {
    Pump();
    Log out;
    out.swap(g_log);
    return out;
  }
  KeyBindings saved_;
};

// The Part's cases, one context each, through pushed events.
TEST_F(InputContexts_, KeysReachTheHandlersOfTheLiveContextOnly) {
  using Mods = std::initializer_list<SDL_Scancode>;
  struct Step {
    SDL_Scancode key;
    Mods mods;
  };
  struct Case {
    const char* name;
    int32_t context;
    std::vector<Step> keys;
    Log expected;
  };
  const Case cases[] = {
      {"menus: battle hotkeys do nothing, Escape and Print Screen work",
       InputContextStack::kMenus,
       {{SDL_SCANCODE_F5, {}}, {SDL_SCANCODE_0, {}}, {SDL_SCANCODE_LEFT, {SDL_SCANCODE_LALT}},
        {SDL_SCANCODE_ESCAPE, {}}, {SDL_SCANCODE_PRINTSCREEN, {}}},
       {"ui down 1", "action 25 down 183"}},
      {"battle: the same keys reach their actions",
       InputContextStack::kBattle,
       {{SDL_SCANCODE_F5, {}}, {SDL_SCANCODE_0, {}}, {SDL_SCANCODE_PRINTSCREEN, {}}},
       {"action 146 down 63", "action 72 down 11", "action 25 down 183"}},
      {"a Control binding fires with either Control alone, on its edge",
       InputContextStack::kBattle,
       {{SDL_SCANCODE_F9, {SDL_SCANCODE_LCTRL}},
        {SDL_SCANCODE_F9, {SDL_SCANCODE_RCTRL}},
        {SDL_SCANCODE_F9, {}},
        {SDL_SCANCODE_F9, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}},
        {SDL_SCANCODE_F9, {SDL_SCANCODE_RCTRL, SDL_SCANCODE_RALT}}},
       {"action 147 up 67", "action 147 up 67"}},
      {"camera keys fire on both edges whatever modifiers are held",
       InputContextStack::kBattle,
       {{SDL_SCANCODE_LEFT, {}},
        {SDL_SCANCODE_LEFT, {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RALT}},
        {SDL_SCANCODE_KP_4, {SDL_SCANCODE_LSHIFT}}},
       {"action 154 down 203", "action 154 up 203", "action 154 down 203", "action 154 up 203", "action 75 down 75",
        "action 75 up 75"}},
      {"two actions on one key, mask and edge: the later binding wins",
       InputContextStack::kBattle,
       {{SDL_SCANCODE_F2, {}}},
       {"action 110 down 60"}},
      {"key capture: every key but the modifiers, with any modifiers",
       InputContextStack::kKeyCapture,
       {{SDL_SCANCODE_A, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT}},
        {SDL_SCANCODE_F12, {}},
        {SDL_SCANCODE_ESCAPE, {SDL_SCANCODE_RALT}},
        {SDL_SCANCODE_RCTRL, {}}},
       {"capture down 30", "capture down 88", "capture down 1"}},
      {"cinematic: only the skip keys",
       InputContextStack::kCinematic,
       {{SDL_SCANCODE_F5, {}}, {SDL_SCANCODE_SPACE, {}}, {SDL_SCANCODE_ESCAPE, {}}, {SDL_SCANCODE_PERIOD,
                                                                                      {SDL_SCANCODE_LCTRL}}},
       {"skip down 57", "skip down 1", "script next down 52"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunAsRecorded(c.context);
    for (const Step& s : c.keys) Key(s.key, s.mods);
    EXPECT_EQ(Take(), c.expected);
    BuildInputContexts();
  }
}

TEST_F(InputContexts_, TheMouseAndCharactersReachTheInterfaceInTheMenusAndTheKeyCapture) {
  for (int32_t context : {InputContextStack::kMenus, InputContextStack::kKeyCapture}) {
    SCOPED_TRACE(context);
    InputContextStack::Reset(context);
    Move(20, 30);
    Pump();
    Click(20, 30);
    Wheel(1);
    Text("a");
    const Log expected = context == InputContextStack::kMenus
                             ? Log{"ui move", "ui button 0 1", "ui button 0 0", "ui wheel 1", "ui char 97"}
                             : Log{"ui move", "ui button 0 1", "ui button 0 0", "ui wheel 1"};
    EXPECT_EQ(Take(), expected);
  }
}

// The live contexts are built from the bindings of the last build: a
// rebinding acts once they are built again (at the next battle load).
TEST_F(InputContexts_, ARebindingActsOnlyOnceTheContextsAreBuiltAgain) {
  static int saves = 0;
  saves = 0;
  KeyActions::hooks.quickSave = [] { return ++saves, true; };
  InputContextStack::Reset(InputContextStack::kBattle);
  KeyBindings::Active().Set(KeyActions::kQuickSave, 0x40, 0, 1);  // F6
  Key(SDL_SCANCODE_F6);
  Key(SDL_SCANCODE_F5);
  Take();
  EXPECT_EQ(saves, 1);
  BuildInputContexts();
  InputContextStack::Reset(InputContextStack::kBattle);
  Key(SDL_SCANCODE_F5);
  Key(SDL_SCANCODE_F6);
  Take();
  EXPECT_EQ(saves, 2);
}

// A handler that pushes a context hands the rest of the same poll to it.
TEST_F(InputContexts_, AContextPushedInsideAPollTakesTheRestOfIt) {
  static Log* log = &g_log;
  InputContextStack::AddKeyBinding(30, 0x1E, true, 0, [](uint32_t, bool, uint32_t, void*) {
    log->push_back("30: A");
    InputContextStack::Push(31);
  }, nullptr);
  InputContextStack::AddKeyBinding(30, 0x30, true, 0, [](uint32_t, bool, uint32_t, void*) { log->push_back("30: B"); },
                                   nullptr);
  InputContextStack::AddKeyBinding(31, 0x30, true, 0, [](uint32_t, bool, uint32_t, void*) { log->push_back("31: B"); },
                                   nullptr);
  InputContextStack::Reset(30);
  Key(SDL_SCANCODE_A);
  Key(SDL_SCANCODE_B);
  EXPECT_EQ(Take(), (Log{"30: A", "31: B"}));
  EXPECT_EQ(InputContextStack::Top(), 31);
}

// Push onto a full stack and pop at the base are refused and change nothing.
TEST_F(InputContexts_, AFullPushAndABasePopAreRefused) {
  static Log traced;
  traced.clear();
  InputContextStack::traceHook = [](const char* what) { traced.push_back(what); };
  InputContextStack::Reset(InputContextStack::kMenus);
  EXPECT_FALSE(InputContextStack::Pop());
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  EXPECT_EQ(InputContextStack::Depth(), 1);
  for (int32_t i = 1; i < InputContextStack::kStackSize; ++i) ASSERT_TRUE(InputContextStack::Push(i % 2 ? 0 : 26));
  EXPECT_EQ(InputContextStack::Depth(), InputContextStack::kStackSize);
  EXPECT_FALSE(InputContextStack::Push(InputContextStack::kKeyCapture));
  EXPECT_EQ(InputContextStack::Depth(), InputContextStack::kStackSize);
  EXPECT_EQ(InputContextStack::Top(), 0);
  InputContextStack::Reset(InputContextStack::kMenus);
  for (int32_t i = 1; i < InputContextStack::kStackSize; ++i) InputContextStack::Push(26);
  for (int32_t i = 1; i < InputContextStack::kStackSize; ++i) ASSERT_TRUE(InputContextStack::Pop());
  EXPECT_FALSE(InputContextStack::Pop());
  EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
  InputContextStack::traceHook = nullptr;
  ASSERT_GE(traced.size(), 3u);
  EXPECT_EQ(traced[1], "pop refused at the base (26)");
  size_t refusals = 0;
  for (const std::string& t : traced) refusals += t.find("refused") != std::string::npos;
  EXPECT_EQ(refusals, 3u);
}

// Which actions a context binds, by handler.
std::set<uint32_t> ActionsOf(int32_t context) {
  std::set<uint32_t> out;
  for (const ContextKeyBinding& b : InputContextStack::KeyBindings(context))
    for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a)
      if (KeyActions::Handler(a) == b.handler) out.insert(a);
  return out;
}

// Every action on a key of its own, so that nothing is replaced.
class ContextContents : public InputContexts_ {
 protected:
  void SetUp() override {
    InputContexts_::SetUp();
    for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a) KeyBindings::Active().Set(a, a, 0, 1);
  }
};

TEST_F(ContextContents, TheContextsHoldTheirGroups) {
  // Distinct actions have distinct handlers, so a handler names its action.
  std::set<Z_Input::KeyHandler> handlers;
  uint32_t bound = 0;
  for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a)
    if (KeyActions::Handler(a)) ++bound, handlers.insert(KeyActions::Handler(a));
  EXPECT_EQ(handlers.size(), bound);

  // Without a local player, context 1 is empty; with side 1 or 2 it has that side's build keys.
  BuildInputContexts();
  EXPECT_TRUE(InputContextStack::KeyBindings(InputContextStack::kBuilders).empty());
  InputContexts::localPlayerSide = [](int32_t& side) { return side = -1, true; };
  BuildInputContexts();
  EXPECT_TRUE(InputContextStack::KeyBindings(InputContextStack::kBuilders).empty());
  static int32_t localSide = 1;
  InputContexts::localPlayerSide = [](int32_t& side) { return side = localSide, true; };
  for (int32_t side : {1, 2}) {
    localSide = side;
    BuildInputContexts();
    const std::set<uint32_t> builders = ActionsOf(InputContextStack::kBuilders);
    EXPECT_EQ(builders.count(187), side == 1 ? 1u : 0u) << side;  // a side-1 building
    EXPECT_EQ(builders.count(193), side == 2 ? 1u : 0u) << side;  // a side-2 building
    EXPECT_EQ(builders.count(106), 1u);                         // unit commands
    EXPECT_EQ(builders.count(146), 1u);                         // general
  }

  // 25: the four skip keys only.
  const std::vector<ContextKeyBinding> cinematic = InputContextStack::KeyBindings(InputContextStack::kCinematic);
  ASSERT_EQ(cinematic.size(), 4u);
  std::multiset<std::string> names;
  for (const ContextKeyBinding& b : cinematic) names.insert(NameOf(b.handler));
  EXPECT_EQ(names, (std::multiset<std::string>{"skip", "skip", "script previous", "script next"}));
  EXPECT_TRUE(InputContextStack::MouseBindings(InputContextStack::kCinematic).empty());
  EXPECT_FALSE(InputContextStack::HasCharHandler(InputContextStack::kCinematic));

  // 3: building commands, no unit commands; 4..21 add their production keys.
  const std::set<uint32_t> building = ActionsOf(InputContextStack::kBuilding);
  for (uint32_t a : {216u, 101u, 102u, 138u, 25u, 72u, 1u}) EXPECT_EQ(building.count(a), 1u) << a;
  for (uint32_t a : {172u, 106u, 105u, 91u, 87u, 202u, 59u}) EXPECT_EQ(building.count(a), 0u) << a;
  for (int32_t c = InputContextStack::kFirstBuildingKind; c <= InputContextStack::kLastBuildingKind; ++c) {
    const uint16_t* actions = nullptr;
    const uint32_t n = InputContexts::ProductionActions(c, actions);
    std::set<uint32_t> expected = building;
    expected.insert(actions, actions + n);
    EXPECT_EQ(ActionsOf(c), expected) << c;
  }
  // Spell modes: their side's fate powers, no unit commands.
  EXPECT_EQ(ActionsOf(22).count(59), 1u);
  EXPECT_EQ(ActionsOf(22).count(161), 0u);
  EXPECT_EQ(ActionsOf(23).count(161), 1u);
  EXPECT_EQ(ActionsOf(23).count(106), 0u);
  // Menus and in-game windows: the interface and the screenshot only.
  EXPECT_EQ(ActionsOf(InputContextStack::kMenus), (std::set<uint32_t>{0, 25}));
  EXPECT_EQ(ActionsOf(InputContextStack::kWindow), (std::set<uint32_t>{0, 25}));
}

// The demo database gives every bound action a key; actions of different
// contexts share keys, and a rebinding inside one context conflicts.
TEST(DemoKeys, EveryBoundActionHasADefaultAndTheConflictRuleShowsBothOutcomes) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vorns-demo-keys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(root.string(), error)) << error;
  platform::SetBaseFolder(root.string() + "/");
  platform::ResetCurrentFolder();
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  KeyBindings keys;
  keys.SetDefaults();
  for (uint32_t a = 0; a < KeyBindings::kActionCount; ++a) {
    if (!KeyActions::Handler(a)) continue;
    const KeyActionRecord* r = GetKeyActionRecord(int32_t(a));
    ASSERT_TRUE(r && r->present) << a;
    EXPECT_LT(keys.GetKey(a), 256u) << a;
    EXPECT_EQ(keys.FindConflict(a), -1) << a;
  }
  EXPECT_EQ(keys.GetKey(KeyActions::kQuickSave), uint32_t(kit::demo_keys::kF5));
  EXPECT_EQ(keys.GetKey(KeyActions::kQuickLoad), uint32_t(kit::demo_keys::kF9));
  EXPECT_EQ(keys.GetModifiers(KeyActions::kQuickLoad), 0u);
  EXPECT_EQ(keys.GetKey(KeyActions::kScreenshot), 0xB7u);
  EXPECT_EQ(keys.GetKey(60), uint32_t(kit::demo_keys::kDigit1));
  EXPECT_EQ(keys.GetModifiers(42), 0x03u);  // Control + 1 sets group 0
  // Side 1's first building and side 2's share A; a fate power and a unit command share Q.
  EXPECT_EQ(keys.GetKey(187), keys.GetKey(193));
  EXPECT_EQ(keys.GetKey(59), keys.GetKey(87));
  // Two unit commands on one key conflict, whichever is asked.
  keys.Set(105, keys.GetKey(106), keys.GetModifiers(106), 1);
  EXPECT_EQ(keys.FindConflict(105), 106);
  EXPECT_EQ(keys.FindConflict(106), 105);
  ClearDatabase();
  platform::SetBaseFolder("");
  platform::ResetCurrentFolder();
  std::filesystem::remove_all(root);
}

}  // namespace
