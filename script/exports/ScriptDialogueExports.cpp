// The exports a mission script speaks and shows text through: dialogue actors
// and lines (subtitles, the speaker's talking animation, the wait for the
// line), the mission log's histories, the HUD's objectives and hints, minimap
// markers and the message area. Everything here is presentation except the
// talking animation's order and the waits, which run on every machine alike.
#include <string>

#include "audio/DialogueSpeech.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "frontend/MissionLogScreen.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "hud/TextLineArea.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "script/exports/ScriptExports.h"
#include "script/exports/ScriptPresentationExports.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"

namespace {

// Passed as the speaker of a line that nobody should animate; DialoguePlayLine tests for it before
// it looks for a unit.
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;
constexpr uint32_t kAnyAnimation = 0xFFFFFFFFu;  // the AnimationComplete word for "whichever ends"
// The order type TalkingAnimation expects at the front of the unit's orders once the
// play-animation order has been taken.
constexpr int32_t kPlayAnimationOrder = 18;
constexpr int32_t kAnimations = 100;
// The minimap draws these marker kinds (its colour table); -1 leaves an
// objective without one.
constexpr int32_t kPointOfInterestTypes = 5;
// The bound AddNewSpellPowerHint checks a spell against before the number reaches the HUD.
constexpr int32_t kGlobalSpellTypes = 10;

// An interface text id the interface-text table holds, or -1 for an empty text.
bool InterfaceTextArg(ScriptArgs& args, int32_t id, const char* what) {
  // -1 passes without a lookup, so code that uses the id afterwards must cope with it;
  // InterfaceText does so by returning an empty text.
  if (id == -1 || GetInterfaceTextRecord(id)) return true;
  // The fault names the argument and its value, as in "bad title id 42", so that a script with
  // several ids shows which one was wrong.
  args.Fault(std::string("bad ") + what + " " + std::to_string(id));
  return false;
}

// Every export that takes a bank from the script goes through this check before the number reaches
// DialogueSpeech, where it selects the actor.
bool BankArg(ScriptArgs& args, int32_t bank) { return args.InRange(bank, DialogueSpeech::kActors, "bank"); }

// The HUD the scripts reach; none while no battle interface exists.
MainHud* Hud() { return MainHud::Current(); }

// Gives an empty string for a negative id, and also when no text service has been installed, since
// calling through an unset service must be avoided.
std::u16string InterfaceText(int32_t id) {
  return id >= 0 && MainHud::objectiveServices.interfaceText ? MainHud::objectiveServices.interfaceText(id)
                                                             : std::u16string();
}

// Runs fn(hud) for a call from the script whose every interface text id is
// valid (ids pass as a list).
template <typename Fn>
void WithHud(const char* name, uint32_t handle, std::initializer_list<int32_t> textIds, Fn fn) {
  // The checks come before the HUD lookup, so a bad id is a fault even when there is no HUD, while
  // a valid call without a HUD does nothing. The function is run at once or not at all, which is
  // why callers can pass lambdas that capture their arguments by reference.
  ScriptArgs args(name);
  if (!args.Caller(handle)) return;
  // The first bad id ends the call before anything is changed. An empty list passes, which serves
  // the exports that take no ids.
  for (int32_t id : textIds)
    if (!InterfaceTextArg(args, id, "text id")) return;
  if (MainHud* hud = Hud()) fn(*hud);
}

// The hint exports differ only in their bound and in the HUD method they call, so that method
// comes in as a member pointer and the checks stay in one place.
void TypeHint(const char* name, uint32_t handle, int32_t type, int32_t count, const char* what,
              void (MainHud::*post)(int32_t)) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.InRange(type, count, what)) return;
  // As in WithHud, a valid hint is dropped without a fault when no battle interface exists.
  if (MainHud* hud = Hud()) (hud->*post)(type);
}

// Adding and removing share one set of checks, so a position or type refused for one is refused
// for the other too.
void Marker(const char* name, uint32_t handle, float x, float y, float z, int32_t type, bool add) {
  ScriptArgs args(name);
  if (!args.Caller(handle) || !args.Finite(x, y, z, "position") ||
      !args.InRange(type, kPointOfInterestTypes, "point of interest type"))
    return;
  if (add) HudAlerts::Global().AddScriptMarker({x, y, z}, type);
  else HudAlerts::Global().RemoveScriptMarker({x, y, z}, type);
}

void MarkerAtWaypoint(const char* name, uint32_t handle, uint32_t waypoint, int32_t type, bool add) {
  ScriptArgs args(name);
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.InRange(type, kPointOfInterestTypes, "point of interest type")) return;
  // The waypoint is turned into a position here, and only its coordinates go on. A marker is
  // therefore removed by resolving the same waypoint again.
  const Z_Vector at = script_exports::UnitWaypoint(args, *iface, waypoint);
  if (add) HudAlerts::Global().AddScriptMarker({at.x, at.y, at.z}, type);
  else HudAlerts::Global().RemoveScriptMarker({at.x, at.y, at.z}, type);
}

// The text is copied into a local string by the check and then posted to the message area with its
// own colour, not the area's default.
void Message(const char* name, uint32_t handle, const char16_t* text, uint32_t length, const Z_Color& colour) {
  ScriptArgs args(name);
  std::u16string line;
  if (!args.Caller(handle) || !args.Text(text, length, "text", line)) return;
  TextLineArea::Area(TextLineArea::kMessages).AddMessage(line, colour);
}

// The speaker's talking animation: a play-animation order, the animation, and
// an AnimationComplete event for whichever animation ends. The event is only
// registered when the unit took the order: a speaker that cannot act (dead,
// dying, or refusing orders) would leave a record that never fires.
void TalkingAnimation(ScriptArgs& args, uint32_t handle, uint32_t unit, int32_t animation, int32_t variant) {
  // The unit is looked up and the animation checked before any order is given, so bad arguments
  // leave the speaker's orders alone.
  Unit* u = args.LiveUnit(unit);
  if (!u || !args.InRange(animation, kAnimations, "animation")) return;
  UnitOrderPool::IssuePlayAnimation(u);
  // Issuing the order gives no answer that is used here, so the front of the unit's orders is read
  // back to see whether it was taken. This must come after the issue and before the animation
  // starts.
  if (u->orderController.GetFrontOrderType() != kPlayAnimationOrder) return args.Fault("the speaker took no order");
  u->PlayAnimation(animation, variant, UnitServices::Now(), false);
  // Registered for any animation and not the one requested, so the event does not depend on which
  // animation is playing when it ends.
  ScriptExports::Table().RegisterAnimationComplete(handle, unit, kAnyAnimation);
}

}  // namespace

namespace script_exports {

// Does not check the bank itself. Both callers below pass it through BankArg first, and a new
// caller must do the same.
void AppendDialogueLine(int32_t bank, uint32_t line) {
  Z_String name, text;
  DialogueSpeech::ActorName(bank, name);
  DialogueSpeech::LineText(bank, line, text);
  // The log joins name, ": " and line piece by piece: texts are never a format.
  MissionLogScreen::AddDialogueText(name, text);
}

// ---- dialogue ----

void DialogueEnableSpeech(uint32_t handle) {
  if (ScriptArgs("DialogueEnableSpeech").Caller(handle)) DialogueSpeech::EnableSpeech(true);
}

void DialogueDisableSpeech(uint32_t handle) {
  if (ScriptArgs("DialogueDisableSpeech").Caller(handle)) DialogueSpeech::Disable();
}

void DialogueEnableSubtitles(uint32_t handle) {
  if (ScriptArgs("DialogueEnableSubtitles").Caller(handle)) DialogueSpeech::EnableSubtitles(true);
}

void DialogueDisableSubtitles(uint32_t handle) {
  if (ScriptArgs("DialogueDisableSubtitles").Caller(handle)) DialogueSpeech::EnableSubtitles(false);
}

void DialogueLoadActor(uint32_t handle, int32_t bank) {
  ScriptArgs args("DialogueLoadActor");
  if (!args.Caller(handle) || !BankArg(args, bank)) return;
  // A bank inside the range can still fail to load; the script then gets a fault that names the
  // bank.
  if (!DialogueSpeech::LoadActor(bank)) args.Fault("bank " + std::to_string(bank) + " has no text table");
}

void DialogueUnloadActor(uint32_t handle, int32_t bank) {
  ScriptArgs args("DialogueUnloadActor");
  if (args.Caller(handle) && BankArg(args, bank)) DialogueSpeech::UnloadActor(bank);
}

void DialogueUnloadAllActors(uint32_t handle) {
  if (ScriptArgs("DialogueUnloadAllActors").Caller(handle)) DialogueSpeech::UnloadAllActors();
}

// Runs in a fixed order: history, skip test, animation, sound, wait. It returns the length of the
// line in milliseconds, or 0 when the call is refused or the scene is being skipped.
uint32_t DialoguePlayLine(uint32_t handle, int32_t bank, uint32_t line, bool wait, uint32_t extraMs, uint32_t unit,
                          int32_t animation, int32_t variant, bool addToHistory) {
  ScriptArgs args("DialoguePlayLine");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !BankArg(args, bank)) return 0;
  // Must stay ahead of the skip test, or lines passed over in a skipped scene would be missing
  // from the mission log.
  if (addToHistory) AppendDialogueLine(bank, line);
  // A skipped scene keeps its history but plays, animates and waits for nothing.
  if (ScriptManager::IsSkipping()) return 0;
  // A speaker and a non-negative animation are both needed. TalkingAnimation reports its own
  // faults and returns nothing, so a speaker that cannot act does not stop the line from being
  // played.
  if (unit != kNoUnit && animation >= 0) TalkingAnimation(args, handle, unit, animation, variant);
  // The length is the recording's, read from the archive whatever the audio
  // state, so a silent machine or a replay waits exactly as long.
  uint32_t length = 0;
  // PlayLine fills in the length, which starts at 0. It is also told whether the battle is outside
  // cinematic mode, read at the moment the line starts.
  DialogueSpeech::PlayLine(bank, line, length, extraMs, !iface->CinematicMode(), true);
  // The wait takes seconds and the length is in milliseconds, so 2500 becomes 2.5. The extra time
  // is handed to PlayLine and not added again here.
  if (wait) WaitSystemTime(handle, static_cast<float>(length) * 0.001f);
  return length;
}

// Writes a line to the history without playing it, through the same path DialoguePlayLine uses, so
// both give the log the same name and text.
void AddDialogueText(uint32_t handle, uint32_t line, int32_t bank) {
  ScriptArgs args("AddDialogueText");
  if (args.Caller(handle) && BankArg(args, bank)) AppendDialogueLine(bank, line);
}

void AddDialogueString(uint32_t handle, const char16_t* text, uint32_t length) {
  ScriptArgs args("AddDialogueString");
  std::u16string line;
  if (!args.Caller(handle) || !args.Text(text, length, "text", line)) return;
  // The text goes in as it is, with no actor name in front, because no bank comes with it.
  // CinematicTextAddLine uses this for its lines.
  MissionLogScreen::dialogueLines.push_back(Z_String(line.c_str()));
}

// ---- objectives ----

void AddNewMainObjective(uint32_t handle, int32_t objective, bool announce) {
  WithHud("AddNewMainObjective", handle, {objective},
          [&](MainHud& hud) { hud.AddNewMainObjective(objective, announce); });
}

// Both ids are checked before the HUD is called, so a bad parent or a bad child adds nothing.
void AddNewChildObjective(uint32_t handle, int32_t parent, int32_t objective, bool announce) {
  WithHud("AddNewChildObjective", handle, {parent, objective},
          [&](MainHud& hud) { hud.AddNewChildObjective(parent, objective, announce); });
}

void MarkObjectiveAsComplete(uint32_t handle, int32_t objective) {
  WithHud("MarkObjectiveAsComplete", handle, {objective},
          [&](MainHud& hud) { hud.MarkObjectiveAsComplete(objective); });
}

void MarkObjectiveAsPersistantUntilComplete(uint32_t handle, int32_t objective, bool on) {
  WithHud("MarkObjectiveAsPersistantUntilComplete", handle, {objective},
          [&](MainHud& hud) { hud.MarkObjectiveAsPersistantUntilComplete(objective, on); });
}

void SetObjectiveDescriptionID(uint32_t handle, int32_t objective, int32_t description) {
  WithHud("SetObjectiveDescriptionID", handle, {objective, description},
          [&](MainHud& hud) { hud.SetObjectiveDescriptionID(objective, description); });
}

// Written out and not passed through WithHud, because the type has to be checked as well as the
// text id.
void SetObjectiveType(uint32_t handle, int32_t objective, int32_t type) {
  ScriptArgs args("SetObjectiveType");
  if (!args.Caller(handle) || !InterfaceTextArg(args, objective, "text id")) return;
  // -1 is let through ahead of the range check, as it is the value for an objective that has no
  // minimap marker.
  if (type != -1 && !args.InRange(type, kPointOfInterestTypes, "point of interest type")) return;
  if (MainHud* hud = Hud()) hud->SetObjectiveType(objective, type);
}

void SetObjectiveLocation(uint32_t handle, int32_t objective, float x, float y, float z) {
  ScriptArgs args("SetObjectiveLocation");
  if (!args.Caller(handle) || !InterfaceTextArg(args, objective, "text id") || !args.Finite(x, y, z, "position"))
    return;
  if (MainHud* hud = Hud()) hud->SetObjectiveLocation(objective, x, y, z);
}

// Ends in the same HUD call as SetObjectiveLocation. The objective is given the waypoint's
// coordinates as they are now, with no link back to the waypoint.
void SetObjectiveWaypoint(uint32_t handle, int32_t objective, uint32_t waypoint) {
  ScriptArgs args("SetObjectiveWaypoint");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !InterfaceTextArg(args, objective, "text id")) return;
  const Z_Vector at = UnitWaypoint(args, *iface, waypoint);
  if (MainHud* hud = Hud()) hud->SetObjectiveLocation(objective, at.x, at.y, at.z);
}

void SetCurrentHighlightedObjective(uint32_t handle, int32_t objective) {
  WithHud("SetCurrentHighlightedObjective", handle, {objective},
          [&](MainHud& hud) { hud.SetCurrentHighlightedObjective(objective); });
}

// Takes no text ids, so the empty list leaves only the caller and the HUD to be checked.
void ClearEntireObjectiveList(uint32_t handle) {
  WithHud("ClearEntireObjectiveList", handle, {}, [](MainHud& hud) { hud.ClearEntireObjectiveList(); });
}

void PopObjectivesScreen(uint32_t handle) {
  WithHud("PopObjectivesScreen", handle, {}, [](MainHud& hud) { hud.PopObjectivesScreen(); });
}

void AddObjectivesText(uint32_t handle, const char16_t* title, uint32_t titleLength, const char16_t* text,
                       uint32_t textLength) {
  ScriptArgs args("AddObjectivesText");
  std::u16string t, body;
  // Title and body are both checked before the log is touched, so an entry is not added with one
  // half missing.
  if (!args.Caller(handle) || !args.Text(title, titleLength, "title", t) || !args.Text(text, textLength, "text", body))
    return;
  MissionLogScreen::AddObjectivesText(Z_String(t.c_str()), Z_String(body.c_str()));
}

// The ids are turned into text at the time of the call and the log receives strings. With a valid
// title and a text id of -1, the entry has its title and an empty body.
void AddObjectivesTextIds(uint32_t handle, int32_t title, int32_t text) {
  ScriptArgs args("AddObjectivesTextIds");
  if (!args.Caller(handle) || !InterfaceTextArg(args, title, "title id") || !InterfaceTextArg(args, text, "text id"))
    return;
  MissionLogScreen::AddObjectivesText(Z_String(InterfaceText(title).c_str()), Z_String(InterfaceText(text).c_str()));
}

// ---- hints, markers and messages ----

void AddHintText(uint32_t handle, int32_t text) {
  WithHud("AddHintText", handle, {text}, [&](MainHud& hud) { hud.AddHintText(text); });
}

// The five type hints pass their own bound, name and HUD method to TypeHint, so a new kind of hint
// needs only another call like this one.
void AddNewUnitHint(uint32_t handle, int32_t type) {
  TypeHint("AddNewUnitHint", handle, type, ScriptArgs::kUnitTypes, "unit type", &MainHud::AddNewUnitHint);
}

void AddNewBuildingHint(uint32_t handle, int32_t type) {
  TypeHint("AddNewBuildingHint", handle, type, ScriptArgs::kBuildingTypes, "building type",
           &MainHud::AddNewBuildingHint);
}

void AddNewUpgradeHint(uint32_t handle, int32_t technique) {
  TypeHint("AddNewUpgradeHint", handle, technique, ScriptArgs::kTechniques, "technique", &MainHud::AddNewUpgradeHint);
}

void AddNewSpellPowerHint(uint32_t handle, int32_t spell) {
  TypeHint("AddNewSpellPowerHint", handle, spell, kGlobalSpellTypes, "spell", &MainHud::AddNewSpellPowerHint);
}

void AddNewBattleGearHint(uint32_t handle, int32_t type) {
  TypeHint("AddNewBattleGearHint", handle, type, ScriptArgs::kGearTypes, "gear type", &MainHud::AddNewBattleGearHint);
}

void AddMinimapMarker(uint32_t handle, float x, float y, float z, int32_t type) {
  Marker("AddMinimapMarker", handle, x, y, z, type, true);
}

void RemoveMinimapMarker(uint32_t handle, float x, float y, float z, int32_t type) {
  Marker("RemoveMinimapMarker", handle, x, y, z, type, false);
}

// The same marker as AddMinimapMarker, for a script that knows a waypoint and not its coordinates.
void AddMinimapMarkerAtWaypoint(uint32_t handle, uint32_t waypoint, int32_t type) {
  MarkerAtWaypoint("AddMinimapMarkerAtWaypoint", handle, waypoint, type, true);
}

void RemoveMinimapMarkerAtWaypoint(uint32_t handle, uint32_t waypoint, int32_t type) {
  MarkerAtWaypoint("RemoveMinimapMarkerAtWaypoint", handle, waypoint, type, false);
}

void TextMessage(uint32_t handle, const char16_t* text, uint32_t length) {
  // Plain messages are opaque red; a script that wants another colour uses TextMessageColor.
  Message("TextMessage", handle, text, length, Z_Color(1.0f, 0.0f, 0.0f, 1.0f));
}

// The colour comes as one packed word, so there are no separate channels to check as in the
// cinematic colour exports, and Z_Color unpacks it.
void TextMessageColor(uint32_t handle, const char16_t* text, uint32_t length, uint32_t colour) {
  Message("TextMessageColor", handle, text, length, Z_Color(colour));
}

}  // namespace script_exports
