/*
 * Builds the input contexts out of shared groups: lists of action ids, resolved through the active
 * key bindings, and fixed keys that go to the interface or to set actions. BuildInputContexts
 * clears the contexts and appends group after group to each; where two groups bind the same key,
 * modifiers and edge, the later one wins on activation, so group order decides who gets a key.
 * Keys and handlers are copied at build time: the interface handlers, side callback and key
 * bindings must be in place first, and a change to them needs a rebuild and a new activation.
 */
#include "control/InputContexts.h"

#include <initializer_list>

#include "control/InputContextStack.h"
#include "control/KeyActions.h"
#include "control/KeyBindings.h"

InputContexts::InterfaceHandlers InputContexts::interfaceHandlers;
bool (*InputContexts::localPlayerSide)(int32_t& side) = nullptr;
Z_Input::KeyHandler InputContexts::keyCapture = nullptr;
void* InputContexts::keyCaptureData = nullptr;

namespace {

using CtxStack = InputContextStack;

// The eight modifier combinations: a binding under each fires whatever
// modifiers are held.
constexpr uint32_t kEveryModifierMask[8] = {0x3F, 0x33, 0x0F, 0x3C, 0x03, 0x30, 0x0C, 0x00};
// Each mask holds both keys of a pair, left and right; joined with | they ask for both classes, as
// 0x03 | 0x0C = 0x0F for Control with Shift.
constexpr uint32_t kContextControlMask = 0x03, kContextShiftMask = 0x0C;

// The key codes of the fixed bindings.
enum : uint32_t {
  kEscapeKey = 1, kBackspaceKey = 14, kTabKey = 15, kEnterKey = 28, kAKey = 30, kXKey = 45, kCKey = 46, kVKey = 47, kCommaKey = 51,
  kPeriodKey = 52, kSpaceKey = 57, kPauseKey = 197, kHomeKey = 199, kUpKey = 200, kLeftKey = 203, kRightKey = 205, kEndKey = 207,
  kDownKey = 208, kInsertKey = 210, kDeleteKey = 211,
};
// The six modifier keys, which the key capture leaves alone.
constexpr uint32_t kUncapturedModifierKeys[6] = {29, 42, 54, 56, 157, 184};

// Action lists of the binding groups, in binding order.
constexpr uint16_t kGeneralFirst[] = {84, 83, 0, 100, 29, 30, 6};
// Kept apart from the first list because BindGeneral appends the camera group between the two.
constexpr uint16_t kGeneralLast[] = {1, 169, 176, 167, 168, 25, 224, 2, 3, 4, 5, 32, 55, 173, 174, 175, 147, 146, 110};
// Windows and menus don't get the general lists, so BindUiKeys appends this action by itself; a
// battle context receives it twice, and the equal second binding replaces the first.
constexpr uint16_t kScreenshotOnly[] = {25};
constexpr uint16_t kCameraFromTable[] = {57};
// These take just the key from the table; BindCamera supplies both edges and the modifier masks
// itself.
constexpr uint16_t kCameraBothEdges[] = {154, 155, 152, 153, 75, 76, 51, 52};
constexpr uint16_t kControlGroups[] = {72, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 33, 34, 35,  36,  37,  38,  39,
                                       40, 41, 70, 42, 43, 44, 45, 46, 47, 48, 49, 50, 78, 96, 94, 111, 112, 113,
                                       114, 104, 166, 56};
// Action 172 also opens both build lists, so the builders context of side 1 or 2 holds it twice,
// with the same effect as once.
constexpr uint16_t kUnitCommands[] = {172, 127, 126, 106, 105, 107, 95, 92, 93, 91, 87, 88, 89, 90};
constexpr uint16_t kSide1Build[] = {172, 187, 177, 180, 179, 186, 183, 178, 120, 185, 182, 184, 108, 181, 156};
constexpr uint16_t kSide2Build[] = {172, 193, 200, 199, 198, 188, 189, 191, 196, 190, 192, 197, 201, 156};
constexpr uint16_t kBuildingCommands[] = {216, 101, 102, 138};
constexpr uint16_t kSide1FatePowers[] = {59, 71, 82, 86, 103};
constexpr uint16_t kSide2FatePowers[] = {161, 160, 162, 163, 164};
// Actions 29 and 30 also fire on the opposite edge (the handler sees both).
constexpr uint16_t kOppositeEdge[] = {29, 30};

// Production hotkeys of the building contexts 4..21.
constexpr uint16_t kProduction4[] = {202, 195};
constexpr uint16_t kProduction5[] = {97, 99, 98};
constexpr uint16_t kProduction6[] = {115, 116, 117};
constexpr uint16_t kProduction7[] = {122, 121};
constexpr uint16_t kProduction8[] = {240, 241};
constexpr uint16_t kProduction9[] = {124, 123};
constexpr uint16_t kProduction10[] = {125, 130, 128, 129, 131};
constexpr uint16_t kProduction11[] = {132, 133, 137, 135, 139, 136, 134};
constexpr uint16_t kProduction12[] = {141, 140, 145, 142, 148, 143, 144};
constexpr uint16_t kProduction13[] = {149, 150, 151, 194, 157, 159};
constexpr uint16_t kProduction14[] = {203, 204};
constexpr uint16_t kProduction15[] = {205};
constexpr uint16_t kProduction16[] = {206, 207};
constexpr uint16_t kProduction17[] = {208, 209};
constexpr uint16_t kProduction18[] = {213, 211, 215, 212, 214, 210};
constexpr uint16_t kProduction19[] = {225, 217, 218, 226, 219, 221};
constexpr uint16_t kProduction20[] = {229, 230, 232, 231, 227, 228};
constexpr uint16_t kProduction21[] = {235, 237, 238, 234, 233, 239};

struct ContextActionList {
  const uint16_t* actions;
  uint32_t count;
};
// Takes the array by reference so that its length is deduced: kProduction5 gives a count of 3.
template <size_t N>
constexpr ContextActionList ActionsOf(const uint16_t (&a)[N]) {
  return {a, uint32_t(N)};
}
// Indexed by context id minus 4, so the order must follow the ids: context 4 reads entry 0,
// context 21 entry 17.
constexpr ContextActionList kProduction[] = {
    ActionsOf(kProduction4),  ActionsOf(kProduction5),  ActionsOf(kProduction6),  ActionsOf(kProduction7),  ActionsOf(kProduction8),
    ActionsOf(kProduction9),  ActionsOf(kProduction10), ActionsOf(kProduction11), ActionsOf(kProduction12), ActionsOf(kProduction13),
    ActionsOf(kProduction14), ActionsOf(kProduction15), ActionsOf(kProduction16), ActionsOf(kProduction17), ActionsOf(kProduction18),
    ActionsOf(kProduction19), ActionsOf(kProduction20), ActionsOf(kProduction21),
};

// A fixed key on press, under each of the masks given.
struct FixedUiKey {
  uint32_t key;
  // The list refers to its masks rather than holding them; the static table in BindUiKeys keeps
  // them alive with it.
  std::initializer_list<uint32_t> masks;
};

// The active bindings' entry of an action (the lists hold only ids below 242).
const KeyBindings::Entry& EntryOf(uint32_t action) {
  // Returned for an action without an entry, so callers can read the fields without a null check.
  static const KeyBindings::Entry kUnboundEntry;
  const KeyBindings::Entry* e = KeyBindings::Active().GetEntry(action);
  return e ? *e : kUnboundEntry;
}

// Taken from the active bindings: the action's key, edge and mask.
void BindFromTable(int32_t context, const ContextActionList& list) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t a = list.actions[i];
    const KeyBindings::Entry& e = EntryOf(a);
    // An action whose handler is null or whose key is 256 or more is dropped by AddKeyBinding.
    CtxStack::AddKeyBinding(context, e.key, e.fireOnPress != 0, e.modifierMask, KeyActions::Handler(a), nullptr);
  }
}
template <size_t N>
void BindFromTable(int32_t context, const uint16_t (&actions)[N]) {
  BindFromTable(context, ActionsOf(actions));
}

void BindUiMouse(int32_t c) {
  const InputContexts::InterfaceHandlers& ui = InputContexts::interfaceHandlers;
  // A handler left null is ignored by the stack's calls, so an unset interface binds nothing here.
  CtxStack::SetMouseMoveHandler(c, ui.mouseMove, ui.data);
  CtxStack::SetMouseWheelHandler(c, ui.mouseWheel, ui.data);
  for (int32_t button = 0; button < 3; ++button)
    // Down and up, and the double click the window reports after a second
    // release, which the interface's lists and buttons take.
    for (int32_t action : {1, 0, 2}) CtxStack::AddMouseButtonBinding(c, button, action, ui.mouseButton, ui.data);
}

void BindUiKeys(int32_t c) {
  const InputContexts::InterfaceHandlers& ui = InputContexts::interfaceHandlers;
  static const FixedUiKey kKeys[] = {
      {kLeftKey, {0, kContextControlMask, kContextShiftMask, kContextControlMask | kContextShiftMask}},
      {kRightKey, {0, kContextControlMask, kContextShiftMask, kContextControlMask | kContextShiftMask}},
      {kUpKey, {0, kContextControlMask, kContextShiftMask, kContextControlMask | kContextShiftMask}},
      {kDownKey, {0, kContextControlMask, kContextShiftMask, kContextControlMask | kContextShiftMask}},
      {kDeleteKey, {0, kContextControlMask}},
      {kBackspaceKey, {0, kContextControlMask, kContextShiftMask}},
      {kHomeKey, {0, kContextShiftMask}},
      {kEndKey, {0, kContextShiftMask}},
      {kInsertKey, {kContextControlMask, kContextShiftMask}},
      {kEnterKey, {0, kContextShiftMask, kContextControlMask}},
      // Escape and Tab reach the interface whatever modifiers are held
      // (Shift+Tab steps the focus back).
      {kEscapeKey, {0x3F, 0x33, 0x0F, 0x3C, 0x03, 0x30, 0x0C, 0x00}},
      {kTabKey, {0x3F, 0x33, 0x0F, 0x3C, 0x03, 0x30, 0x0C, 0x00}},
      {kXKey, {kContextControlMask}},  // cut
      {kCKey, {kContextControlMask}},  // copy
      {kVKey, {kContextControlMask}},  // paste
      {kAKey, {kContextControlMask}},  // select all
  };
  // Each mask becomes a binding of its own: the Left key gets four, Delete two, so Shift with
  // Delete is not bound here.
  for (const FixedUiKey& k : kKeys)
    for (uint32_t mask : k.masks) CtxStack::AddKeyBinding(c, k.key, true, mask, ui.key, ui.data);
  // Enter's release goes to the interface as well as its press, but just without modifiers; the
  // edges differ, so neither binding replaces the other.
  CtxStack::AddKeyBinding(c, kEnterKey, false, 0, ui.key, ui.data);
  CtxStack::AddKeyBinding(c, kPauseKey, true, 0, KeyActions::Pause, nullptr);
  CtxStack::SetCharHandler(c, ui.character, ui.data);
  BindFromTable(c, kScreenshotOnly);
}

void BindCinematicSkip(int32_t c) {
  CtxStack::AddKeyBinding(c, kSpaceKey, true, 0, KeyActions::CinematicSkip, nullptr);
  // The interface keys also bind plain Escape on press, so the order against BindUiKeys decides
  // whether it skips or reaches the interface.
  CtxStack::AddKeyBinding(c, kEscapeKey, true, 0, KeyActions::CinematicSkip, nullptr);
  CtxStack::AddKeyBinding(c, kCommaKey, true, kContextControlMask, KeyActions::ScriptPreviousKey, nullptr);
  CtxStack::AddKeyBinding(c, kPeriodKey, true, kContextControlMask, KeyActions::ScriptNextKey, nullptr);
}

void BindCamera(int32_t c) {
  BindFromTable(c, kCameraFromTable);
  // Each action gets 2 edges times 8 masks, 16 bindings, so a release still reaches the handler
  // when the modifiers changed while the key was down.
  for (uint16_t a : kCameraBothEdges)
    for (bool onPress : {true, false})
      for (uint32_t mask : kEveryModifierMask)
        CtxStack::AddKeyBinding(c, EntryOf(a).key, onPress, mask, KeyActions::Handler(a), nullptr);
}

void BindGeneral(int32_t c) {
  BindFromTable(c, kGeneralFirst);
  // The first list bound these with the table's edge and mask; this adds the other edge without
  // modifiers, so an entry that fires on press gets a release binding here.
  for (uint16_t a : kOppositeEdge)
    CtxStack::AddKeyBinding(c, EntryOf(a).key, EntryOf(a).fireOnPress == 0, 0, KeyActions::Handler(a), nullptr);
  BindCamera(c);
  BindFromTable(c, kGeneralLast);
}

// The groups every battle context but 24, 25 and 27 starts with.
void BindBattleBase(int32_t c) {
  // Coming before the interface keys, the skip loses plain Escape to them when an interface key
  // handler is set.
  BindCinematicSkip(c);
  BindUiMouse(c);
  BindUiKeys(c);
  BindGeneral(c);
  BindFromTable(c, kControlGroups);
}

void BindKeyCapture(int32_t c) {
  // 250 keys with 8 masks each make 2000 bindings. Without a capture handler each one is dropped.
  for (uint32_t key = 0; key < 256; ++key) {
    bool modifier = false;
    for (uint32_t m : kUncapturedModifierKeys) modifier |= key == m;
    if (modifier) continue;
    for (uint32_t mask : kEveryModifierMask)
      CtxStack::AddKeyBinding(c, key, true, mask, InputContexts::keyCapture, InputContexts::keyCaptureData);
  }
}

}  // namespace

uint32_t InputContexts::ProductionActions(int32_t context, const uint16_t*& actions) {
  actions = nullptr;
  // Context 3 has no production hotkeys of its own and gives 0 and a null pointer, like an id
  // outside the range.
  if (context < CtxStack::kFirstBuildingKind || context > CtxStack::kLastBuildingKind) return 0;
  const ContextActionList& list = kProduction[context - CtxStack::kFirstBuildingKind];
  actions = list.actions;
  return list.count;
}

void BuildKeyCaptureContext() {
  // Binding appends, so without this the earlier handler's bindings would stay in the list and
  // pile up with each call.
  CtxStack::ClearContext(CtxStack::kKeyCapture);
  BindUiMouse(CtxStack::kKeyCapture);
  BindKeyCapture(CtxStack::kKeyCapture);
  // The steps above change just the record, so a live capture context has to be installed again.
  // With another context on top, activating would replace that one's handlers.
  if (CtxStack::Top() == CtxStack::kKeyCapture) CtxStack::Activate(CtxStack::kKeyCapture);
}

void BuildInputContexts() {
  // The id stack survives this, but no handler is installed on return: the caller has to activate
  // a context afterwards.
  CtxStack::Clear();
  // 0: the battle with nothing special selected.
  BindUiMouse(CtxStack::kBattle);
  BindUiKeys(CtxStack::kBattle);
  // Appended after the interface keys here, so in this context plain Escape goes to the skip,
  // unlike in those built by BindBattleBase, unless a later group rebinds it.
  BindCinematicSkip(CtxStack::kBattle);
  BindGeneral(CtxStack::kBattle);
  BindFromTable(CtxStack::kBattle, kControlGroups);
  // 1: builders selected, with the build hotkeys of the local player's side.
  int32_t side = -1;
  // Without a valid side the builders context stays empty, and activating it installs nothing, not
  // even the interface's mouse. A side such as 0 passes and gets the unit commands without build
  // hotkeys.
  if (InputContexts::localPlayerSide && InputContexts::localPlayerSide(side) && side != -1) {
    BindBattleBase(CtxStack::kBuilders);
    BindFromTable(CtxStack::kBuilders, kUnitCommands);
    if (side == 1) BindFromTable(CtxStack::kBuilders, kSide1Build);
    if (side == 2) BindFromTable(CtxStack::kBuilders, kSide2Build);
  }
  // 2: other units selected.
  BindBattleBase(CtxStack::kUnits);
  BindFromTable(CtxStack::kUnits, kUnitCommands);
  // 22, 23: spell mode of each side.
  BindBattleBase(CtxStack::kSpellSide1);
  BindFromTable(CtxStack::kSpellSide1, kSide1FatePowers);
  BindBattleBase(CtxStack::kSpellSide2);
  BindFromTable(CtxStack::kSpellSide2, kSide2FatePowers);
  // 3..21: a building selected, with its kind's production hotkeys.
  for (int32_t c = CtxStack::kBuilding; c <= CtxStack::kLastBuildingKind; ++c) {
    BindBattleBase(c);
    BindFromTable(c, kBuildingCommands);
    // Context 3 stops at the building commands; context 5, for example, adds kProduction[1].
    if (c >= CtxStack::kFirstBuildingKind) BindFromTable(c, kProduction[c - CtxStack::kFirstBuildingKind]);
  }
  // 24: an in-game window; 25: a cinematic; 26: the menus; 27: key capture.
  BindUiMouse(CtxStack::kWindow);
  // Without the general group, camera and battle actions don't fire while a window is live; pause
  // and the screenshot come with the interface keys.
  BindUiKeys(CtxStack::kWindow);
  // A cinematic takes neither mouse nor interface keys: skipping and the two script keys are all
  // it binds.
  BindCinematicSkip(CtxStack::kCinematic);
  BindUiMouse(CtxStack::kMenus);
  BindUiKeys(CtxStack::kMenus);
  BindUiMouse(CtxStack::kKeyCapture);
  BindKeyCapture(CtxStack::kKeyCapture);
}
