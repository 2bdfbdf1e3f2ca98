/*
 * Turns key events into game actions. Handler looks an action number up in a table built once from
 * the list near the end, and the function it returns checks its conditions and then acts on the
 * mouse, the camera, the selection or the key bindings, or calls a hook. Small helpers wrap the
 * hooks and selection services so that an unset one gives a fixed answer. The handlers share
 * little state of their own: the time of the last control-group key and the flag that a cinematic
 * skip is running.
 */
#include "control/KeyActions.h"

#include <array>

#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"
#include "platform/Clock.h"

// Handler parameters: key, pressed, modifiers, user data. Most handlers ignore
// them and run on every press and repeat.
#define KEY_ACTION(name) void KeyActions::name(uint32_t, bool, uint32_t, void*)

KeyActions::Hooks KeyActions::hooks;
uint32_t KeyActions::lastGroupKeyMs = 0;
// Needed because 0 is a valid clock reading: without it, a first press within 1000 ms of time zero
// could pass for a second one.
bool KeyActions::groupKeySeen = false;
uint8_t KeyActions::skipInProgress = 0;

// Clears the handlers' own state only; the installed hooks stay.
void KeyActions::ResetState() {
  lastGroupKeyMs = 0;
  groupKeySeen = false;
  skipInProgress = 0;
}

namespace {
const KeyActions::Hooks& KeyHooks() { return KeyActions::hooks; }
// Two patterns follow. With "hook && hook()" an unset hook answers false, with "!hook || hook()"
// it answers true, so with no hooks the game counts as unpaused, not networked, started and taking
// input.
bool GamePaused() { return KeyHooks().paused && KeyHooks().paused(); }
bool KeyNetworked() { return KeyHooks().networked && KeyHooks().networked(); }
bool KeyClockStarted() { return !KeyHooks().clockStarted || KeyHooks().clockStarted(); }
bool KeyInputEnabled() { return !KeyHooks().inputEnabled || KeyHooks().inputEnabled(); }
// Whatever clock the hook supplies must count milliseconds, because the result is compared with
// kDoublePressMs.
uint32_t KeyNowMs() { return KeyHooks().nowMs ? KeyHooks().nowMs() : platform::TickCountMs(); }
// The parameter types are deduced from both the hook and the arguments, so the two must agree
// exactly; this is why callers cast, as in int32_t(kGroup). It takes hooks that return void, so
// those with a result are called directly.
template <typename... A>
void Call(void (*f)(A...), A... args) {
  if (f) f(args...);
}

// Player 0 stands in while the service is unset.
int32_t KeyLocalPlayer() {
  return SelectionManager::services.localPlayer ? SelectionManager::services.localPlayer() : 0;
}
// The first selected unit, when it is the local player's.
ObjectHandle KeyOwnUnit() {
  // An empty selection, a first unit of another player and an unset owner service all give kNone,
  // so callers need one test. Units after the first are not looked at.
  if (SelectionManager::SelectionCount() == 0) return object_handle::kNone;
  const ObjectHandle u = SelectionManager::SelectedUnit(0);
  const auto owner = SelectionManager::services.unitOwner;
  return owner && owner(u) == KeyLocalPlayer() ? u : object_handle::kNone;
}
// The selected building, when it is the local player's.
ObjectHandle KeyOwnBuilding() {
  const ObjectHandle b = SelectionManager::SelectedBuilding();
  // Returns before the owner is asked, so the service is not called with the empty handle.
  if (b == object_handle::kNone) return b;
  const auto owner = SelectionManager::services.buildingOwner;
  return owner && owner(b) == KeyLocalPlayer() ? b : object_handle::kNone;
}
int32_t KeyUnitType(ObjectHandle unit) {
  return SelectionManager::services.unitType ? SelectionManager::services.unitType(unit) : -1;
}

// A profile volume moved by a step, kept in 0..255.
void KeyMoveVolume(bool music, int32_t step) {
  // The step is relative to the stored volume, so both the reading and the writing hook are
  // needed.
  if (!KeyHooks().volume || !KeyHooks().setVolume) return;
  int32_t v = KeyHooks().volume(music) + step;
  // For example 240 + 25 = 265 becomes 255, and 10 - 25 = -15 becomes 0. A step down from the
  // clamped 255 then gives 230, not 240.
  v = v < 0 ? 0 : (v > 255 ? 255 : v);
  KeyHooks().setVolume(music, v);
}
}  // namespace

// Skip the running cinematic: Escape only (Space is bound too and does
// nothing), while the script allows it. The flag stands while the handler
// runs, so effects the skip creates know it.
void KeyActions::CinematicSkip(uint32_t key, bool pressed, uint32_t, void*) {
  // The hook is tested before the flag is raised, so the flag is not set when there is nothing to
  // run.
  if (!pressed || key != kEscapeKeyCode || !hooks.cinematicSkip) return;
  skipInProgress = 1;
  hooks.cinematicSkip();
  skipInProgress = 0;
}
// The mission script's keys act on a press (and its repeats), not on the release.
#define SCRIPT_KEY_ACTION(name, hook) \
  void KeyActions::name(uint32_t, bool pressed, uint32_t, void*) { \
    if (pressed && hooks.hook) hooks.hook();                       \
  }
SCRIPT_KEY_ACTION(ScriptPreviousKey, scriptPreviousKey)  // the mission script's previous-key request
SCRIPT_KEY_ACTION(ScriptNextKey, scriptNextKey)          // the mission script's next-key request
#undef SCRIPT_KEY_ACTION

// Networked: a command, so every machine pauses in the same turn; a player
// at or above the allowed count (or dead) sends nothing. Single player: at once.
void KeyActions::Pause(uint32_t, bool pressed, uint32_t, void*) {
  // Acts on the press alone; a release would otherwise undo the pause just made.
  if (!pressed || !KeyInputEnabled() || !KeyClockStarted()) return;
  if (hooks.frontEndBusy && hooks.frontEndBusy()) return;
  const bool paused = GamePaused();
  if (KeyNetworked()) {
    // Resuming comes before the two limits below, so a player who is dead or has used up the
    // pauses can still end a pause.
    if (paused) {
      Call(hooks.sendPause, false);
      return;
    }
    if (hooks.localPlayerDead && hooks.localPlayerDead()) return;
    if (hooks.pausesUsedUp && hooks.pausesUsedUp()) return;
    Call(hooks.sendPause, true);
    return;
  }
  // Without a network the same key toggles the clock at once, by the paused state read above.
  if (paused) Call(hooks.resumeSinglePlayer);
  else Call(hooks.pauseSinglePlayer);
}

KEY_ACTION(OpenInGameMenu) {
  // The menu stays shut while input is disabled or the clock has not started; Pause and OpenHelp
  // ask the same two questions.
  if (hooks.openInGameMenu && KeyInputEnabled() && KeyClockStarted()) hooks.openInGameMenu();
}
KEY_ACTION(OpenChat) {
  // Does nothing in a single-player game. An unset pastStartTurn counts as passed, so the chat
  // then opens on any turn.
  if (KeyNetworked() && KeyInputEnabled() && (!hooks.pastStartTurn || hooks.pastStartTurn())) Call(hooks.openChat);
}
KEY_ACTION(Screenshot) {
  // The frame takes it after drawing.
  if (hooks.requestScreenshot) hooks.requestScreenshot();
}
// While held, the building being placed turns.
void KeyActions::RotatePlacementA(uint32_t, bool pressed, uint32_t, void*) { GameMouse::SetRotateKey(pressed, true); }
// Differs from RotatePlacementA only in the second argument, which tells the two keys apart. The
// release has to arrive here too, since it is what clears the key.
void KeyActions::RotatePlacementB(uint32_t, bool pressed, uint32_t, void*) { GameMouse::SetRotateKey(pressed, false); }
KEY_ACTION(ToggleOrderQueue) { Call(hooks.toggleOrderQueue); }
KEY_ACTION(MasterVolumeUp) { KeyMoveVolume(false, 25); }
KEY_ACTION(MasterVolumeDown) { KeyMoveVolume(false, -25); }
KEY_ACTION(CancelPlacement) {
  // A pause leaves the placement as it is, to be cancelled after the game resumes.
  if (!GamePaused()) GameMouse::CancelBuildingPlacement();
}
KEY_ACTION(ToggleAllBars) { Call(hooks.toggleAllBars); }
KEY_ACTION(QuickSave) {
  // The hook returns a bool, which is ignored here, so it cannot go through Call. Networked games
  // neither save nor load by key.
  if (hooks.quickSave && !KeyNetworked()) hooks.quickSave();
}
KEY_ACTION(QuickLoad) {
  if (hooks.quickLoad && !KeyNetworked()) hooks.quickLoad();
}
KEY_ACTION(MouseModeFive) {
  // The mode and the cursor shape are set together: mode 5 goes with shape 31, mode 6 below with
  // shape 30. Neither asks for a selection or a running clock.
  GameMouse::SetMode(5);
  GameMouse::Cursors().SetShape(31);
}
KEY_ACTION(MouseModeSix) {
  GameMouse::SetMode(6);
  GameMouse::Cursors().SetShape(30);
}
KEY_ACTION(OpenHelp) {
  if (KeyInputEnabled() && KeyClockStarted()) Call(hooks.openHelp);
}
KEY_ACTION(ToggleMusicMute) { Call(hooks.toggleMusicMute); }
KEY_ACTION(MusicVolumeUp) { KeyMoveVolume(true, 25); }
KEY_ACTION(MusicVolumeDown) { KeyMoveVolume(true, -25); }
KEY_ACTION(JumpToRecentAlert) {
  if (!GamePaused()) Call(hooks.jumpToRecentAlert);
}
// The team check is the shell's: it sends nothing for an observer.
template <uint16_t kType>
KEY_ACTION(AllyAlert) {
  // Each alert type is its own instance of the template, so the type comes from the action bound
  // and not from the event.
  if (KeyNetworked()) Call(hooks.allyAlert, kType);
}

// The camera keys hold their flag while the key is down.
void KeyActions::ScrollForward(uint32_t, bool pressed, uint32_t, void*) {
  // The flag follows the key, so the handler needs both edges; without the release the scroll
  // would stay on. The keyboardScroll mark is set to 1 on either edge and is not cleared here.
  GameCamera::Instance().SetScrollForward(pressed);
  KeyBindings::Active().keyboardScroll = 1;
}
void KeyActions::ScrollBack(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera::Instance().SetScrollBack(pressed);
  KeyBindings::Active().keyboardScroll = 1;
}
void KeyActions::ScrollLeft(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera::Instance().SetScrollLeft(pressed);
  KeyBindings::Active().keyboardScroll = 1;
}
void KeyActions::ScrollRight(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera::Instance().SetScrollRight(pressed);
  KeyBindings::Active().keyboardScroll = 1;
}
void KeyActions::RotateCameraA(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera& c = GameCamera::Instance();
  // Both rotate keys are set in one call, so the other key's state is read back and passed on.
  // With B held, pressing A sends (true, true) and releasing A sends (false, true); passing a
  // plain false would drop B.
  c.SetRotateKeys(pressed, c.Input().rotateB != 0);
}
void KeyActions::RotateCameraB(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera& c = GameCamera::Instance();
  c.SetRotateKeys(c.Input().rotateA != 0, pressed);
}
void KeyActions::ZoomIn(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera& c = GameCamera::Instance();
  // Works as the rotate keys do: zoomOut is handed back unchanged, so one zoom key does not
  // release the other.
  c.SetZoomKeys(pressed, c.Input().zoomOut != 0);
}
void KeyActions::ZoomOut(uint32_t, bool pressed, uint32_t, void*) {
  GameCamera& c = GameCamera::Instance();
  c.SetZoomKeys(c.Input().zoomIn != 0, pressed);
}
KEY_ACTION(ResetCameraView) {
  // A camera run by the script is left alone; with the hook unset, the reset goes ahead.
  if (!(hooks.scriptCameraActive && hooks.scriptCameraActive())) GameCamera::Instance().ResetView();
}
void KeyActions::FollowSelectedUnit(uint32_t, bool, uint32_t modifiers, void*) {
  // Either Control bit is enough: modifiers 0x02 or 0x05 pass the test against 0x03, while 0x04
  // gives 0 and returns.
  if (!(modifiers & kControlModifiers) || GamePaused()) return;
  GameCamera& c = GameCamera::Instance();
  // The key is a toggle. While a unit is followed it only stops, whatever is selected now, and a
  // further press is needed to follow another.
  if (c.FollowedUnit() != 0) {
    c.StopFollowing();
    return;
  }
  // The selected unit that ranks first by the units' ordering.
  const uint32_t n = SelectionManager::SelectionCount();
  if (n == 0) return;
  const auto less = SelectionManager::services.unitOrderLess;
  ObjectHandle best = SelectionManager::SelectedUnit(0);
  // Without an ordering service the loop does not run and the first selected unit is followed. A
  // later unit replaces the best only when it ranks strictly before it, so ties keep the earlier
  // one.
  for (uint32_t i = 1; less && i < n; ++i)
    if (less(SelectionManager::SelectedUnit(i), best)) best = SelectionManager::SelectedUnit(i);
  c.FollowUnit(best);
}

// A second press within 1000 ms of the last control-group key, with the
// group still selected, centres the camera on it as well.
template <uint16_t kGroup>
KEY_ACTION(SelectControlGroup) {
  if (GamePaused()) return;
  const uint32_t now = KeyNowMs();
  // Must be worked out before the group is selected below, since selecting it would make the group
  // test true even on a first press. The unsigned subtraction survives a wrap of the clock: from
  // 0xFFFFFF00 to 0x00000100 it gives 0x200, 512 ms, which still counts as a second press.
  const bool again = SelectionManager::GetSelectedControlGroup() == kGroup && groupKeySeen &&
                     uint32_t(now - lastGroupKeyMs) <= kDoublePressMs;
  if (again) Call(hooks.jumpToGroup, int32_t(kGroup));
  SelectionManager::SelectControlGroup(kGroup);
  // Only a first press speaks, so a double press does not repeat the speech. KeyOwnUnit is asked
  // after the selection, so it sees the unit that now stands first.
  if (!again) {
    const ObjectHandle u = KeyOwnUnit();
    if (u != object_handle::kNone) Call(hooks.selectionSpeech, uint32_t(u));
  }
  // Every unpaused press restarts the time, second presses too, so a third press within 1000 ms of
  // the second centres the camera again. The time is shared by all ten groups, and the group test
  // above keeps them apart.
  lastGroupKeyMs = now;
  groupKeySeen = true;
}
// The template argument is the group, 0 to 9, while the action numbers are not in one run: group 8
// is action 50 and group 9 is action 70.
template <uint16_t kGroup>
KEY_ACTION(SetControlGroup) {
  if (!GamePaused()) SelectionManager::SetControlGroup(kGroup);
}
// Unlike SetControlGroup, this calls the adding form. Neither touches the double-press time, so
// setting a group and then selecting it is not a double press by itself.
template <uint16_t kGroup>
KEY_ACTION(AddToControlGroup) {
  if (!GamePaused()) SelectionManager::AddToControlGroup(kGroup);
}
template <uint16_t kSlot>
KEY_ACTION(SelectHeroSlot) {
  Call(hooks.selectHeroSlot, int32_t(kSlot));
}
KEY_ACTION(SelectUnitsOnScreen) {
  // False asks for every kind of unit; SelectFightersOnScreen passes true to leave the workers
  // out.
  if (!GamePaused()) Call(hooks.selectOnScreen, false);
}
KEY_ACTION(SelectFightersOnScreen) { Call(hooks.selectOnScreen, true); }
KEY_ACTION(SelectNextOwnBuilding) { Call(hooks.selectNextOwnBuilding); }
KEY_ACTION(SelectNextIdleUnit) { Call(hooks.selectNextIdleUnit); }
KEY_ACTION(ToggleFatePowerMode) { Call(hooks.toggleFatePowerMode); }
KEY_ACTION(PreviousSelectedType) {
  // The type moves first, so that the panel then turns to the page of the new current type.
  SelectionManager::PreviousSelectedType();
  Call(hooks.showCurrentTypePage);
}
KEY_ACTION(NextSelectedType) {
  SelectionManager::NextSelectedType();
  Call(hooks.showCurrentTypePage);
}

KEY_ACTION(KillSelectedUnits) {
  // Ownership is decided by the first selected unit; the hook is then called for each unit of the
  // selection, and the count is read again on every pass.
  if (KeyOwnUnit() == object_handle::kNone || !hooks.killUnit) return;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount(); ++i) hooks.killUnit(SelectionManager::SelectedUnit(i));
}
KEY_ACTION(ControlRequest) {
  // The next command built from a click or a command button is built as if
  // Control were held; the command builders clear the request.
  if (!GamePaused()) KeyBindings::Active().controlRequest = 1;
}
// Raises a mark in the key bindings, as ControlRequest does, but also while the game is paused.
KEY_ACTION(AltRequest) { KeyBindings::Active().altRequest = 1; }
KEY_ACTION(Cheer) { Call(hooks.cheer); }
KEY_ACTION(ClickModeOne) {
  if (GamePaused()) return;
  const ObjectHandle u = KeyOwnUnit();
  // The first selected unit's type decides for the whole selection. An unset hook means no type
  // takes this mode, and a missing type service would pass -1.
  if (u != object_handle::kNone && hooks.unitTypeTakesClickModeOne && hooks.unitTypeTakesClickModeOne(KeyUnitType(u)))
    GameMouse::SetMode(1);
}
KEY_ACTION(ClickModeTwo) {
  // Modes 2 and 3 need a unit of the local player's but, unlike mode 1, put no condition on its
  // type.
  if (!GamePaused() && KeyOwnUnit() != object_handle::kNone) GameMouse::SetMode(2);
}
KEY_ACTION(ClickModeThree) {
  if (!GamePaused() && KeyOwnUnit() != object_handle::kNone) GameMouse::SetMode(3);
}
void KeyActions::StandGround(uint32_t, bool, uint32_t modifiers, void*) {
  // The hook takes one byte, so only the low eight modifier bits are passed: 0x0105 would arrive
  // as 0x05.
  if (!GamePaused() && KeyOwnUnit() != object_handle::kNone) Call(hooks.standGround, uint8_t(modifiers));
}
KEY_ACTION(RepairMode) {
  // Checked first because the next test reads unit 0 of the selection, which must exist. An unset
  // worker service leaves the mouse mode unchanged.
  if (SelectionManager::SelectionCount() == 0) return;
  const auto worker = SelectionManager::services.unitIsWorker;
  if (worker && worker(SelectionManager::SelectedUnit(0))) GameMouse::SetMode(10);
}
// The slot is fixed by the template and the modifiers are passed on whole, so the hook can tell a
// plain press from a modified one.
template <uint16_t kSlot>
void KeyActions::UseAbility(uint32_t, bool, uint32_t modifiers, void*) {
  if (!GamePaused()) Call(hooks.useAbility, int32_t(kSlot), modifiers);
}

KEY_ACTION(UpgradeBuilding) {
  // The four building handlers share this step: kNone, for no building or one of another player,
  // ends them without a call.
  const ObjectHandle b = KeyOwnBuilding();
  if (b != object_handle::kNone) Call(hooks.upgradeBuilding, uint32_t(b));
}
KEY_ACTION(CancelProduction) {
  const ObjectHandle b = KeyOwnBuilding();
  // Cancelling and destroying wait for the game to run, whereas upgrading and ungarrisoning do not
  // ask about the pause.
  if (!GamePaused() && b != object_handle::kNone) Call(hooks.cancelLastProduction, uint32_t(b));
}
KEY_ACTION(DestroyBuilding) {
  const ObjectHandle b = KeyOwnBuilding();
  if (!GamePaused() && b != object_handle::kNone) Call(hooks.destroyBuilding, uint32_t(b));
}
KEY_ACTION(UngarrisonAll) {
  const ObjectHandle b = KeyOwnBuilding();
  if (b != object_handle::kNone) Call(hooks.ungarrisonAll, uint32_t(b));
}

// A worker of the local player's selection (builders only) starts placing
// the building; the shell answers whether the side and the player may.
template <uint16_t kSide, uint16_t kBuildingType>
KEY_ACTION(Build) {
  // Both tests are needed: the first shows that the leading unit belongs to the local player, the
  // second that the selection is of workers.
  if (KeyOwnUnit() == object_handle::kNone || SelectionManager::GetSelectionKind() != SelectionKind::kWorkers) return;
  // An unset mayBuild refuses, so without the shell no placement starts. The side goes only to
  // this question; the placement takes the building type alone.
  if (hooks.mayBuild && hooks.mayBuild(kSide, kBuildingType)) GameMouse::BeginBuildingPlacement(kBuildingType);
}
// Needs no selection: only mayCast decides, and an unset hook refuses. A yes starts the targeting
// and does not cast yet.
template <uint16_t kSpell>
KEY_ACTION(CastFatePower) {
  if (hooks.mayCast && hooks.mayCast(kSpell)) GameMouse::BeginSpellTargeting(kSpell);
}
// Only checks that an own building is selected; whether that building can train the type is left
// to the hook. The same holds for ResearchTechnique below.
template <uint16_t kUnitType>
KEY_ACTION(TrainUnit) {
  if (KeyOwnBuilding() != object_handle::kNone) Call(hooks.trainUnit, int32_t(kUnitType));
}
template <uint16_t kTechnique>
KEY_ACTION(ResearchTechnique) {
  if (KeyOwnBuilding() != object_handle::kNone) Call(hooks.researchTechnique, int32_t(kTechnique));
}
KEY_ACTION(TrainSideUnit) {
  if (KeyOwnBuilding() == object_handle::kNone || !hooks.sideUnitType) return;
  const int32_t type = hooks.sideUnitType();
  // Type 0 is a valid unit type, so the test is against negative values; -1 means that nothing
  // qualifies.
  if (type >= 0) Call(hooks.trainUnit, type);
}

#undef KEY_ACTION

namespace {

using KA = KeyActions;

// One row of the list below, which pairs an action number with its handler. Rows may stand in any
// order, because the lookup table is filled by number.
struct ActionHandlerEntry {
  uint16_t action;
  Z_Input::KeyHandler handler;
};

// Every action some context binds, with its handler.
constexpr ActionHandlerEntry kActionHandlers[] = {
    // General.
    {0, KA::Pause}, {1, KA::OpenInGameMenu}, {2, KA::AllyAlert<2>}, {3, KA::AllyAlert<3>}, {4, KA::AllyAlert<4>},
    {5, KA::AllyAlert<5>}, {224, KA::AllyAlert<1>}, {6, KA::OpenChat}, {25, KA::Screenshot}, {29, KA::RotatePlacementA},
    {30, KA::RotatePlacementB}, {55, KA::ToggleOrderQueue}, {83, KA::MasterVolumeUp}, {84, KA::MasterVolumeDown},
    {100, KA::CancelPlacement}, {110, KA::ToggleAllBars}, {146, KA::QuickSave}, {147, KA::QuickLoad},
    {167, KA::MouseModeFive}, {168, KA::MouseModeSix}, {169, KA::OpenHelp}, {173, KA::ToggleMusicMute},
    {174, KA::MusicVolumeUp}, {175, KA::MusicVolumeDown}, {176, KA::JumpToRecentAlert},
    // Camera.
    {152, KA::ScrollForward}, {153, KA::ScrollBack}, {154, KA::ScrollLeft}, {155, KA::ScrollRight},
    {75, KA::RotateCameraA}, {76, KA::RotateCameraB}, {51, KA::ZoomIn}, {52, KA::ZoomOut}, {57, KA::ResetCameraView},
    {32, KA::FollowSelectedUnit},
    // Control groups and the selection.
    {60, KA::SelectControlGroup<0>}, {61, KA::SelectControlGroup<1>}, {62, KA::SelectControlGroup<2>},
    {63, KA::SelectControlGroup<3>}, {64, KA::SelectControlGroup<4>}, {65, KA::SelectControlGroup<5>},
    {66, KA::SelectControlGroup<6>}, {67, KA::SelectControlGroup<7>}, {68, KA::SelectControlGroup<8>},
    {72, KA::SelectControlGroup<9>}, {42, KA::SetControlGroup<0>}, {43, KA::SetControlGroup<1>},
    {44, KA::SetControlGroup<2>}, {45, KA::SetControlGroup<3>}, {46, KA::SetControlGroup<4>},
    {47, KA::SetControlGroup<5>}, {48, KA::SetControlGroup<6>}, {49, KA::SetControlGroup<7>},
    {50, KA::SetControlGroup<8>}, {70, KA::SetControlGroup<9>}, {33, KA::AddToControlGroup<0>},
    {34, KA::AddToControlGroup<1>}, {35, KA::AddToControlGroup<2>}, {36, KA::AddToControlGroup<3>},
    {37, KA::AddToControlGroup<4>}, {38, KA::AddToControlGroup<5>}, {39, KA::AddToControlGroup<6>},
    {40, KA::AddToControlGroup<7>}, {41, KA::AddToControlGroup<8>}, {69, KA::AddToControlGroup<9>},
    {94, KA::SelectHeroSlot<0>}, {111, KA::SelectHeroSlot<1>}, {112, KA::SelectHeroSlot<2>},
    {113, KA::SelectHeroSlot<3>}, {114, KA::SelectHeroSlot<4>}, {78, KA::SelectUnitsOnScreen},
    {96, KA::SelectFightersOnScreen}, {104, KA::SelectNextOwnBuilding}, {166, KA::SelectNextIdleUnit},
    {56, KA::ToggleFatePowerMode}, {126, KA::PreviousSelectedType}, {127, KA::NextSelectedType},
    // Unit commands.
    {172, KA::KillSelectedUnits}, {106, KA::ControlRequest}, {105, KA::AltRequest}, {107, KA::Cheer},
    {95, KA::ClickModeOne}, {92, KA::ClickModeTwo}, {93, KA::ClickModeThree}, {91, KA::StandGround},
    {156, KA::RepairMode}, {87, KA::UseAbility<0>}, {88, KA::UseAbility<1>}, {89, KA::UseAbility<2>},
    {90, KA::UseAbility<3>},
    // Building commands.
    {216, KA::UpgradeBuilding}, {101, KA::CancelProduction}, {102, KA::DestroyBuilding}, {138, KA::UngarrisonAll},
    // Build hotkeys: side 1, then side 2.
    {187, KA::Build<1, 20>}, {177, KA::Build<1, 16>}, {180, KA::Build<1, 14>}, {179, KA::Build<1, 22>},
    {186, KA::Build<1, 19>}, {183, KA::Build<1, 21>}, {178, KA::Build<1, 18>}, {120, KA::Build<1, 15>},
    {185, KA::Build<1, 17>}, {182, KA::Build<1, 34>}, {184, KA::Build<1, 24>}, {108, KA::Build<1, 13>},
    {181, KA::Build<1, 23>}, {196, KA::Build<2, 10>}, {190, KA::Build<2, 3>}, {192, KA::Build<2, 6>},
    {197, KA::Build<2, 7>}, {201, KA::Build<2, 8>}, {193, KA::Build<2, 5>}, {200, KA::Build<2, 11>},
    {199, KA::Build<2, 33>}, {198, KA::Build<2, 9>}, {188, KA::Build<2, 2>}, {189, KA::Build<2, 12>},
    {191, KA::Build<2, 4>},
    // Fate powers: side 1, then side 2.
    {59, KA::CastFatePower<1>}, {71, KA::CastFatePower<4>}, {82, KA::CastFatePower<6>}, {86, KA::CastFatePower<5>},
    {103, KA::CastFatePower<3>}, {161, KA::CastFatePower<0>}, {160, KA::CastFatePower<7>},
    {162, KA::CastFatePower<8>}, {163, KA::CastFatePower<2>}, {164, KA::CastFatePower<9>},
    // Production hotkeys, by building context 4..21.
    {202, KA::TrainUnit<48>}, {195, KA::TrainUnit<7>},                                                 // 4
    {97, KA::TrainUnit<40>}, {99, KA::TrainUnit<50>}, {98, KA::TrainUnit<49>},                          // 5
    {115, KA::TrainUnit<21>}, {116, KA::TrainUnit<22>}, {117, KA::TrainUnit<34>},                       // 6
    {122, KA::TrainUnit<27>}, {121, KA::TrainUnit<51>},                                                // 7
    {240, KA::TrainUnit<52>}, {241, KA::TrainUnit<25>},                                                // 8
    {124, KA::TrainUnit<28>}, {123, KA::TrainUnit<29>},                                                // 9
    {125, KA::TrainUnit<30>}, {130, KA::TrainUnit<35>}, {128, KA::TrainUnit<32>}, {129, KA::TrainUnit<1>},  // 10
    {131, KA::TrainUnit<36>},
    {132, KA::ResearchTechnique<33>}, {133, KA::ResearchTechnique<36>}, {137, KA::ResearchTechnique<42>},  // 11
    {135, KA::ResearchTechnique<40>}, {139, KA::ResearchTechnique<39>}, {136, KA::ResearchTechnique<41>},
    {134, KA::ResearchTechnique<24>},
    {141, KA::ResearchTechnique<60>}, {140, KA::ResearchTechnique<57>}, {145, KA::ResearchTechnique<66>},  // 12
    {142, KA::ResearchTechnique<64>}, {148, KA::ResearchTechnique<68>}, {143, KA::ResearchTechnique<69>},
    {144, KA::ResearchTechnique<19>},
    {149, KA::ResearchTechnique<45>}, {150, KA::ResearchTechnique<48>}, {151, KA::ResearchTechnique<51>},  // 13
    {194, KA::ResearchTechnique<65>}, {157, KA::ResearchTechnique<54>}, {159, KA::ResearchTechnique<63>},
    {203, KA::TrainUnit<9>}, {204, KA::TrainUnit<8>},                                                  // 14
    {205, KA::TrainUnit<47>},                                                                         // 15
    {206, KA::TrainUnit<2>}, {207, KA::TrainUnit<4>},                                                  // 16
    {208, KA::TrainUnit<20>}, {209, KA::TrainUnit<53>},                                                // 17
    {213, KA::TrainUnit<16>}, {211, KA::TrainUnit<12>}, {215, KA::TrainUnit<11>}, {212, KA::TrainUnit<15>},  // 18
    {214, KA::TrainUnit<14>}, {210, KA::TrainSideUnit},
    {225, KA::ResearchTechnique<11>}, {217, KA::ResearchTechnique<1>}, {218, KA::ResearchTechnique<7>},  // 19
    {226, KA::ResearchTechnique<10>}, {219, KA::ResearchTechnique<12>}, {221, KA::ResearchTechnique<32>},
    {229, KA::ResearchTechnique<21>}, {230, KA::ResearchTechnique<20>}, {232, KA::ResearchTechnique<18>},  // 20
    {231, KA::ResearchTechnique<22>}, {227, KA::ResearchTechnique<4>}, {228, KA::ResearchTechnique<15>},
    {235, KA::ResearchTechnique<67>}, {237, KA::ResearchTechnique<0>}, {238, KA::ResearchTechnique<14>},  // 21
    {234, KA::ResearchTechnique<29>}, {233, KA::ResearchTechnique<26>}, {239, KA::ResearchTechnique<52>},
};

// Spreads the list into an array indexed by action, so that a lookup needs no search. It is built
// on the first call and shared afterwards.
const std::array<Z_Input::KeyHandler, KeyBindings::kActionCount>& ActionHandlerTable() {
  static const auto table = [] {
    // The empty braces set every entry to null, which is what an action without a row keeps.
    std::array<Z_Input::KeyHandler, KeyBindings::kActionCount> t{};
    // The index is not checked, so a row's action must stay below kActionCount; the highest listed
    // is 241. If two rows named the same action, the later one would win.
    for (const ActionHandlerEntry& h : kActionHandlers) t[h.action] = h.handler;
    return t;
  }();
  return table;
}

}  // namespace

Z_Input::KeyHandler KeyActions::Handler(uint32_t action) {
  // The range test comes first, since indexing the array past its end is undefined. A null result
  // can therefore mean either an unknown number or an action without a handler, and callers must
  // test for it before calling.
  return action < KeyBindings::kActionCount ? ActionHandlerTable()[action] : nullptr;
}
