// The HUD's objective tree, the scripts' hint requests and the hero slots.
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/HintPanel.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/TooltipWindow.h"

// Holds the mission's objectives as a tree of nodes that the HUD owns through its root, and finds
// a node by text id before each change. The root only groups the main objectives, and child
// objectives hang under the node named by their parent's text id. Changes go out to the alert
// markers, the hint panel and the installed services, where a missing panel or service is skipped
// while the tree or log still changes. Hint requests are logged as text here and shown by the
// panel. The hero slots are a separate fixed array with -1 as the free value.
ObjectiveServices MainHud::objectiveServices;

namespace {

constexpr int32_t kHintSound = 284;

// The battle's interface text: the installed one, else the HUD's own table.
std::u16string ObjectiveText(int32_t textId) {
  if (textId == -1) return {};
  // An installed source decides alone: an empty answer from it is not looked up again in the HUD's
  // table.
  if (MainHud::objectiveServices.interfaceText) return MainHud::objectiveServices.interfaceText(textId);
  Z_TextTable* table = MainHud::Current() ? MainHud::Current()->GetTextTable() : nullptr;
  Z_String text;
  if (!table || !Z_TextTable::GetText(table, textId, text)) return {};
  return std::u16string(text.GetWide(), size_t(text.GetLength()));
}

HudAlerts::Point ObjectiveMarkerPoint(const Objective& o) { return HudAlerts::Point{o.position[0], o.position[1], o.position[2]}; }

// The marker is named by the objective's present point and kind, the same pair
// SetObjectiveLocation passes when it adds one.
void RemoveObjectiveMarker(const Objective& o) { HudAlerts::Global().RemoveScriptMarker(ObjectiveMarkerPoint(o), o.markerKind); }

// The tree comes from scripts and saved games: its walks keep their own
// stack rather than recursing, so no depth can overflow the thread's.
// Visits in tree order (a node before its children, children in order).
template <typename Visit>
void WalkTree(Objective* root, Visit&& visit) {
  if (!root) return;
  std::vector<std::pair<Objective*, int32_t>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    // A visit that returns false ends the whole walk, not just this branch.
    if (!visit(*node, depth)) return;
    // Pushed last to first so the first child is popped next. With children A and B, and A1 under
    // A, the stack takes B then A, and the visits run A, A1, B.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back({*it, depth + 1});
  }
}

// The root is tested like any other node, and the walk stops at the first match, so of two nodes
// with one text id only the earlier is reached.
Objective* FindObjectiveIn(Objective* root, int32_t textId) {
  Objective* found = nullptr;
  WalkTree(root, [&](Objective& o, int32_t) {
    if (o.textId == textId) found = &o;
    return found == nullptr;
  });
  return found;
}

// Children before their parent, each unlinked as it goes.
void DeleteObjectiveTree(Objective* root) {
  // The root must not be null; FreeObjectives tests it before calling.
  std::vector<Objective*> stack{root};
  while (!stack.empty()) {
    Objective* node = stack.back();
    if (node->children.empty()) {
      stack.pop_back();
      delete node;
      continue;
    }
    stack.push_back(node->children.back());
    // Unlinking is what moves the loop on: the parent stays on the stack and is looked at again,
    // and a child still listed would be pushed and deleted twice.
    node->children.pop_back();
  }
}

HintPanel* CurrentHints() { return HintPanel::Current(); }

}  // namespace

// The tree owns the new node and the caller only borrows the pointer, which ends with
// FreeObjectives.
Objective* MainHud::NewObjectiveNode(Objective* parent) {
  auto* node = new Objective;
  if (parent) {
    node->parent = parent;
    parent->children.push_back(node);
  } else if (!objectiveRoot_) {
    objectiveRoot_ = node;
  } else {
    // A second root has no place: it hangs under the first.
    node->parent = objectiveRoot_;
    objectiveRoot_->children.push_back(node);
  }
  return node;
}

void MainHud::FreeObjectives() {
  // The highlighted objective points into the tree: it goes with it.
  highlighted_ = nullptr;
  if (objectiveRoot_) DeleteObjectiveTree(objectiveRoot_);
  objectiveRoot_ = nullptr;
}

Objective* MainHud::FindObjective(int32_t textId) const { return FindObjectiveIn(objectiveRoot_, textId); }

void MainHud::WalkObjectives(void (*visit)(const Objective&, int32_t, void*), void* data) const {
  if (!visit) return;
  WalkTree(objectiveRoot_, [&](Objective& o, int32_t depth) {
    visit(o, depth, data);
    return true;
  });
}

void MainHud::AddNewMainObjective(int32_t textId, bool notify) {
  // The root must exist first: with a null parent and an empty tree, the objective itself would
  // become the root.
  if (!objectiveRoot_) NewObjectiveNode();
  Objective* o = NewObjectiveNode(objectiveRoot_);
  o->textId = textId;
  if (!notify) return;
  if (HintPanel* hints = CurrentHints()) hints->PostEvent(HintPanel::kNewObjective);
  if (objectiveServices.narrate) objectiveServices.narrate(false);
}

void MainHud::AddNewChildObjective(int32_t parentTextId, int32_t textId, bool notify) {
  Objective* parent = FindObjective(parentTextId);
  // An unknown parent adds nothing and gives no notice.
  if (!parent) return;
  Objective* o = NewObjectiveNode(parent);
  o->textId = textId;
  if (!notify) return;
  if (HintPanel* hints = CurrentHints()) hints->PostEvent(HintPanel::kNewObjective);
  if (objectiveServices.narrate) objectiveServices.narrate(false);
}

void MainHud::MarkObjectiveAsComplete(int32_t textId) {
  Objective* o = FindObjective(textId);
  if (!o) return;
  RemoveObjectiveMarker(*o);
  o->complete = 1;
  if (HintPanel* hints = CurrentHints()) hints->PostEventWithText(HintPanel::kObjectiveComplete, ObjectiveText(o->textId));
  if (objectiveServices.narrate) objectiveServices.narrate(true);
  // One level up only: the parent completes with its last open child.
  Objective* parent = o->parent;
  if (!parent) return;
  // With three children and two complete, completing the third finds none open and completes the
  // parent, without a notice of its own. The root counts as a parent here too, once every main
  // objective is complete.
  for (const Objective* child : parent->children)
    if (!child->complete) return;
  RemoveObjectiveMarker(*parent);
  parent->complete = 1;
}

void MainHud::MarkObjectiveAsPersistantUntilComplete(int32_t textId, bool flag) {
  Objective* o = FindObjective(textId);
  if (!o) return;
  RemoveObjectiveMarker(*o);
  o->persistentUntilComplete = flag ? 1 : 0;
}

void MainHud::SetObjectiveDescriptionID(int32_t textId, int32_t descriptionId) {
  if (Objective* o = FindObjective(textId)) o->descriptionId = descriptionId;
}

// The kind is only stored. SetObjectiveLocation reads it when adding the marker, so the type has
// to be set before the location to take effect there.
void MainHud::SetObjectiveType(int32_t textId, int32_t markerKind) {
  if (Objective* o = FindObjective(textId)) o->markerKind = markerKind;
}

void MainHud::SetObjectiveLocation(int32_t textId, float x, float y, float z) {
  Objective* o = FindObjective(textId);
  if (!o) return;
  o->position[0] = x;
  o->position[1] = y;
  o->position[2] = z;
  o->position[3] = 1.0f;
  // A completed objective takes the new position but gets no marker back.
  if (!o->complete) HudAlerts::Global().AddScriptMarker(ObjectiveMarkerPoint(*o), o->markerKind);
}

void MainHud::SetObjectiveWaypoint(int32_t textId, int32_t waypoint) {
  float xyz[3] = {};
  // A waypoint that cannot be resolved leaves the position and marker as they were.
  if (!objectiveServices.waypoint || !objectiveServices.waypoint(waypoint, xyz)) return;
  SetObjectiveLocation(textId, xyz[0], xyz[1], xyz[2]);
}

// An unknown id finds nothing and so clears the highlight.
void MainHud::SetCurrentHighlightedObjective(int32_t textId) { highlighted_ = FindObjective(textId); }

void MainHud::ClearEntireObjectiveList() {
  FreeObjectives();
  // A fresh empty root is made at once, so ObjectiveRoot is not null after a clear.
  NewObjectiveNode();
}

void MainHud::PopObjectivesScreen() {
  TooltipWindow::StepWithoutRequest();
  if (objectiveServices.openMissionLog) objectiveServices.openMissionLog();
  InGameInterface::inputEnabled = 0;
}

void MainHud::AddObjectivesText(const std::u16string& title, const std::u16string& text) {
  objectiveTitles.push_back(title);
  // Both lists grow together: one index gives an objective's title and its text.
  objectiveTexts.push_back(text);
  if (objectiveServices.logObjective) objectiveServices.logObjective(title, text);
}

void MainHud::AddObjectivesTextIds(int32_t titleId, int32_t textId) {
  AddObjectivesText(ObjectiveText(titleId), ObjectiveText(textId));
}

void MainHud::AddHintText(int32_t textId) {
  hintTexts.push_back(ObjectiveText(textId));
  if (objectiveServices.logHint) objectiveServices.logHint(hintTexts.back());
  if (objectiveServices.playSound) objectiveServices.playSound(kHintSound);
  if (HintPanel* hints = CurrentHints()) hints->PostStyled(textId, HintPanel::kTextStyle, -1);
}

namespace {
// A type's hint: its text in the mission log's hints, its notice on the panel.
void PostTypeHintFor(MainHud& hud, int32_t subject, int32_t type) {
  if (type == -1) return;
  int32_t textId = -1, image = -1;
  // A type without a record is ignored like -1.
  if (!HintPanel::services.typeHint || !HintPanel::services.typeHint(subject, type, textId, image)) return;
  hud.hintTexts.push_back(ObjectiveText(textId));
  if (MainHud::objectiveServices.logHint) MainHud::objectiveServices.logHint(hud.hintTexts.back());
  // The panel gets the subject and type, not the text just logged. Unlike AddHintText, no sound is
  // requested here.
  if (HintPanel* hints = CurrentHints()) hints->PostTypeHint(subject, type);
}
}  // namespace

void MainHud::AddNewUnitHint(int32_t type) { PostTypeHintFor(*this, HintPanel::kUnit, type); }
void MainHud::AddNewBuildingHint(int32_t type) { PostTypeHintFor(*this, HintPanel::kBuilding, type); }
void MainHud::AddNewUpgradeHint(int32_t technique) { PostTypeHintFor(*this, HintPanel::kTechnique, technique); }
void MainHud::AddNewBattleGearHint(int32_t type) { PostTypeHintFor(*this, HintPanel::kBattleGear, type); }
void MainHud::AddNewSpellPowerHint(int32_t type) { PostTypeHintFor(*this, HintPanel::kSpell, type); }

// ---------------------------------------------------------------------------
// Hero slots

int32_t MainHud::AddHeroSlot(int32_t unitType) {
  // -1 marks a free slot, so it would match one in the tests below; it is answered with 6, the
  // value for no slot.
  if (unitType == -1) return kHeroSlots;
  // Types 31 and 78 replace whatever slot 0 holds: with 31 there, adding 78 overwrites it and
  // gives 0.
  if (heroSlots_[0] == unitType || unitType == 31 || unitType == 78) {
    heroSlots_[0] = unitType;
    return 0;
  }
  // With 5 in slot 1 and the rest free, adding 5 gives 1 again and adding 9 gives 2. With slots 1
  // to 5 held by other types, the result is 6.
  for (int32_t i = 1; i < kHeroSlots; ++i)
    if (heroSlots_[i] == unitType || heroSlots_[i] == -1) {
      heroSlots_[i] = unitType;
      return i;
    }
  return kHeroSlots;
}

// The other slots keep their places, so a removal leaves a gap for a later AddHeroSlot to fill.
void MainHud::RemoveHeroSlot(int32_t unitType) {
  for (int32_t& slot : heroSlots_)
    if (slot == unitType) slot = -1;
}

int32_t MainHud::FindHeroSlot(int32_t unitType) const {
  // Without this test, -1 would find a free slot and HasHeroSlot would report a hero.
  if (unitType == -1) return -1;
  for (int32_t i = 0; i < kHeroSlots; ++i)
    if (heroSlots_[i] == unitType) return i;
  return -1;
}

int32_t MainHud::CountHeroSlots() const {
  return int32_t(std::count_if(std::begin(heroSlots_), std::end(heroSlots_), [](int32_t t) { return t != -1; }));
}
