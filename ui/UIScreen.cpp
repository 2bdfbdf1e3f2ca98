/*
 * Builds a screen from a shared screen definition and then runs it: its timeline, its drawing and
 * its input. Each widget lives by value in a list for its own type, while controls holds pointers
 * to all of them in layer order, which drawing follows from head to tail and hit testing from tail
 * to head. Building creates the widgets, applies their descriptors, sorts them and ties model
 * views to their groups. After that, Update moves the timeline and animates the widgets, the Draw
 * methods do a 3D pass before a 2D one, and the On handlers send input to the widget that is hit,
 * captured or focused. The created flag guards updating and drawing, because widgets depend on
 * descriptors that belong to the definition.
 */
#include "ui/UIScreen.h"

#include <algorithm>
#include <cmath>

#include "foundation/TimeUtil.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "ui/ScreenDefinition.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/TimedEntry.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIChoiceList.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIEffect.h"
#include "ui/UIGlobals.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIModelView.h"
#include "ui/UIProgressBar.h"
#include "ui/UISlider.h"
#include "ui/UITextList.h"
#include "ui/UITooltipWindow.h"
#include "ui/UIWidgetDescriptor.h"

namespace {

constexpr uint32_t kLaterBlock = 4;

// Gives -1, 0 or 1, so widgets on the same layer compare as equal. Both the screen's own order and
// the order of a model view's members come from this.
int CompareLayers(const UIWidget* a, const UIWidget* b) {
  return a->layer < b->layer ? -1 : (a->layer > b->layer ? 1 : 0);
}

ScreenDefinitionCache& Cache() { return ScreenDefinitionCache::Instance(); }

}  // namespace

// Clear reads definitionHandle and acquiredTable_ before it sets them, so both need their initial
// values from the class itself.
UIScreen::UIScreen() { Clear(); }

// A screen destroyed while shown would leave the interface pointing at it.
UIScreen::~UIScreen() { UIManager::ForgetScreen(this); }

// ---------------------------------------------------------------------------
// Life cycle and building

void UIScreen::ReleaseHeld() {
  // First and Next keep their place inside the list, so nothing called from such a loop may walk
  // the same list that way. The loops over Head and next carry their own place instead.
  for (UIWidget* w = controls.First(); w; w = controls.Next()) w->ReleaseResources();
  for (UITooltipWindow* t = tooltipWindows.First(); t; t = tooltipWindows.Next()) t->ReleaseResources();
  if (acquiredTable_) {
    // textTable may point at a table handed in through SetTextTable. It is dropped only when it is
    // the very table being released here, and a table from elsewhere is never released by the
    // screen.
    if (textTable == acquiredTable_) textTable = nullptr;
    Z_TextTable::Release(acquiredTable_);
    acquiredTable_ = nullptr;
  }
}

// Puts the screen back to an empty state. definitionIndex and inputEnabled are left as they are,
// so a later EnsureCreated can still build from the recorded index.
void UIScreen::Clear() {
  // Widgets hold picture and font uses that destroying them must not lose.
  ReleaseHeld();
  if (definitionHandle) Cache().Release(definitionHandle);
  definitionHandle = 0;
  // controls holds only pointers into the typed lists, so it is emptied before they are and never
  // points at widgets already gone.
  controls.Init(1, kLaterBlock);
  images.Clear();
  buttons.Clear();
  checkBoxes.Clear();
  choiceLists.Clear();
  labels.Clear();
  editBoxes.Clear();
  textLists.Clear();
  listBoxes.Clear();
  dropDownLists.Clear();
  progressBars.Clear();
  sliders.Clear();
  modelViews.Clear();
  effects.Clear();
  tooltipWindows.Clear();
  controlGroups.Clear();
  hitRegions.Clear();
  timelinePosition = previousPosition = 0.0f;
  hidden = false;
  tooltipsEnabled = true;
  textTable = nullptr;
  focusControl = captureControl = hoverControl = nullptr;
  // Capture is shared by all screens through UIManager, so it is given up only if this screen
  // holds it. Clearing one screen must not end a drag on another.
  if (UIManager::GetCaptureScreen() == this) UIManager::SetCaptureScreen(nullptr);
  activeTooltip = nullptr;
  timelineLength = 0;
  // Zero marks that no update has happened yet. The first Update then takes its own time as the
  // starting point.
  lastUpdateTime = 0;
  unskippable = playing = inputBlocked = false;
  interactive = true;
}

// Takes over the caller's use of the handle: Clear, Release or the next build gives it back. A
// handle of 0 leaves the screen emptied and returns false.
bool UIScreen::CreateFromDefinition(uint32_t handle) {
  if (definitionHandle) Cache().Release(definitionHandle);
  // Zeroed before Clear, which would otherwise release the same handle a second time.
  definitionHandle = 0;
  Clear();
  if (!handle) return false;
  definitionHandle = handle;
  BuildControls();
  // The sorts made while widgets were being added ran before their descriptors were applied, so
  // the layer order is settled again here. Members are attached last because they are looked up
  // among the finished controls.
  SortControls();
  AttachModelViewMembers();
  created = true;
  return true;
}

bool UIScreen::CreateFromDefinitionCopy(const ScreenDefinition& definition) {
  return CreateFromDefinition(Cache().CreateCopy(definition));
}

// The index is recorded even when building fails. A negative index becomes handle 0, so Create(-1)
// empties the screen and returns false.
bool UIScreen::Create(int32_t index) {
  definitionIndex = index;
  return CreateFromDefinition(index >= 0 ? Cache().Get(uint32_t(index)) : 0);
}

bool UIScreen::CreateFromFile(const Z_String& path) { return CreateFromDefinition(Cache().CreateFromFile(path)); }

bool UIScreen::CreateEmpty() { return CreateFromDefinition(Cache().CreateEmpty()); }

void UIScreen::RewindTimeline() { SetTimelinePosition(0.0f); }

// Adds a widget to its typed list and then its address to controls. The typed list holds the
// widget itself, so its nodes must stay where they are for as long as controls refers to them.
template <typename T>
UIScreen::ControlNode* UIScreen::AddTyped(Z_ValueList<T>& list) {
  T fresh;
  // The owner is set on the local widget before it is added, so the stored one starts out with it.
  fresh.SetOwner(this);
  auto* node = list.AddTail(fresh);
  if (!node) return nullptr;
  ControlNode* c = controls.Add(&node->value);
  SortControls();
  return c;
}

void UIScreen::BuildControls() {
  ScreenDefinition* d = GetDefinition();
  if (!d) return;
  // The previous build's table goes back before this build takes its own.
  if (acquiredTable_) {
    if (textTable == acquiredTable_) textTable = nullptr;
    Z_TextTable::Release(acquiredTable_);
    acquiredTable_ = nullptr;
  }
  acquiredTable_ = Z_TextTable::Acquire(d->textTableId);
  SetTextTable(acquiredTable_);

  // Widgets from an earlier build give back their resources while controls can still reach them.
  // The Init calls that follow drop the lists.
  for (UIWidget* w = controls.First(); w; w = controls.Next()) w->ReleaseResources();
  controls.Init(d->CountWidgetDescriptors(), kLaterBlock);
  // Sizes a list from the definition's capacity, with room for at least one: a capacity of 0 still
  // gives 1, and 12 stays 12.
  auto size = [&](auto& list, uint32_t block) { list.Init(std::max(1u, d->blocks[block].capacity), kLaterBlock); };
  size(images, 0);
  size(buttons, 1);
  size(checkBoxes, 2);
  size(choiceLists, 3);
  size(labels, 4);
  size(editBoxes, 5);
  size(textLists, 6);
  size(listBoxes, 7);
  size(dropDownLists, 8);
  size(progressBars, 9);
  size(sliders, 10);
  size(modelViews, 11);
  size(effects, 12);
  tooltipWindows.Init(std::max(1u, d->tooltipWindows.capacity), kLaterBlock);
  controlGroups.Init(std::max(1u, d->controlGroups.Count()), kLaterBlock);
  hitRegions.Init(std::max(1u, d->hitRegions.Count()), kLaterBlock);

  // Groups and hit regions are copied into the screen's own lists. Switching a region on or off
  // therefore changes this screen alone, unlike tab indexes, which are written to the shared
  // definition.
  for (const auto* n = d->controlGroups.Head(); n; n = n->next) controlGroups.AddTail(n->value);
  for (const auto* n = d->hitRegions.Head(); n; n = n->next) hitRegions.AddTail(n->value);

  using Factory = ControlNode* (UIScreen::*)();
  // The position in this table is the block number and must agree with the size calls above.
  // Sliders are block 10 there and AddSlider is entry 10 here; if the two drifted apart,
  // descriptors would be attached to widgets of another type.
  static constexpr Factory kFactories[ScreenDefinition::kWidgetBlockCount] = {
      &UIScreen::AddImage,    &UIScreen::AddButton,     &UIScreen::AddCheckBox,    &UIScreen::AddChoiceList,
      &UIScreen::AddLabel,    &UIScreen::AddEditBox,    &UIScreen::AddTextList,    &UIScreen::AddListBox,
      &UIScreen::AddDropDownList, &UIScreen::AddProgressBar, &UIScreen::AddSlider, &UIScreen::AddModelView,
      &UIScreen::AddEffect};
  for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
    for (const auto* n = d->blocks[b].used.Head(); n; n = n->next) {
      UIWidget* w = ControlFromNode((this->*kFactories[b])());
      // This only links the widget to its descriptor. The descriptor is applied in the last loop,
      // when all widgets and tooltip windows exist.
      if (w) w->Attach(n->value);
    }
  }
  for (const auto* n = d->tooltipWindows.used.Head(); n; n = n->next) {
    UITooltipWindow* t = TooltipWindowFromNode(AddTooltipWindow());
    if (t) t->ApplyDescriptor(n->value);
  }
  SetTimelineLength(d->timelineLength);
  // A second pass, so a widget that looks up another one while applying its descriptor finds it
  // already in controls. Animate(0.0f) then puts each widget in its state for the start of the
  // timeline.
  for (UIWidget* w = controls.First(); w; w = controls.Next()) {
    w->ApplyDescriptor();
    w->Animate(0.0f);
  }
}

// Gives back the definition and all held resources but leaves the widgets in their lists. With
// created false, Update and the Draw methods do nothing until the screen is built again.
void UIScreen::Release() {
  if (definitionHandle) Cache().Release(definitionHandle);
  definitionHandle = 0;
  ReleaseHeld();
  created = false;
}

ScreenDefinition* UIScreen::GetDefinition() const { return Cache().Resolve(definitionHandle); }
uint32_t UIScreen::GetDefinitionHandle() const { return definitionHandle; }
// Only records the index and builds nothing. EnsureCreated uses it when the screen is first
// needed.
void UIScreen::SetDefinitionIndex(int32_t index) { definitionIndex = index; }

// Builds on demand. A screen that is already built is left alone even if definitionIndex has
// changed since, and -1 means there is no index to build from.
bool UIScreen::EnsureCreated() {
  if (created) return true;
  if (definitionIndex == -1) return false;
  return Create(definitionIndex);
}

bool UIScreen::IsCreated() const { return created; }

// ---------------------------------------------------------------------------
// State and timeline

void UIScreen::EnableInput() { inputEnabled = true; }
void UIScreen::DisableInput() { inputEnabled = false; }
bool UIScreen::IsInputEnabled() const { return inputEnabled; }
bool UIScreen::IsInputBlocked() const { return inputBlocked; }
bool UIScreen::IsInteractive() const { return interactive; }
bool UIScreen::IsOverlay() const { return overlay; }

// A length of 0 means there is no timeline to play, and Update divides by the length.
void UIScreen::PlayTimeline() {
  if (timelineLength != 0) playing = true;
}

void UIScreen::StopTimeline() {
  if (timelineLength != 0) playing = false;
}

bool UIScreen::IsTimelinePlaying() const { return playing; }

// Finds the first entry strictly later than position, so an entry that has just run at 0.4 is not
// found again from 0.4. Returning the first match relies on the track being in time order.
TimedEntry* UIScreen::FirstEntryAfter(float position) {
  ScreenDefinition* d = GetDefinition();
  if (!d) return nullptr;
  for (TimedEntry* e = d->FirstTimedEntry(); e; e = static_cast<TimedEntry*>(d->timedEntryTrack.Next()))
    if (e->time > position) return e;
  return nullptr;
}

// Advances the timeline by the time since the last call, running each timed entry it passes, and
// then updates the widgets and the tooltip. While the timeline plays, its widgets are animated
// before they are updated.
void UIScreen::Update(uint32_t now) {
  // A released screen's widgets point at descriptors the cache may have reset.
  if (!created) return;
  if (lastUpdateTime == 0) lastUpdateTime = now;
  previousPosition = timelinePosition;
  // A length set to 0 while playing gives no advance at all.
  if (playing && timelineLength != 0) {
    // The advance is a share of the whole timeline: 250 elapsed on a length of 1000 gives 0.25.
    float advance = float(ElapsedTicks(now, lastUpdateTime)) / float(timelineLength);
    ranThisUpdate_.clear();
    TimedEntry* e = FirstEntryAfter(previousPosition);
    // Walks from entry to entry, using up the advance. From 0.3 with 0.25 to go, an entry at 0.4
    // costs 0.1 and runs, leaving 0.15; with no further entry the position ends at 0.55. An entry
    // exactly at the end of the advance still runs.
    while (e && advance > 0.0f) {
      if (e->time - previousPosition > advance) break;
      // An entry met again (a jump back to before it) ends the advance: after
      // a long stall a short looping timeline would otherwise lap for ever.
      if (std::find(ranThisUpdate_.begin(), ranThisUpdate_.end(), e) != ranThisUpdate_.end()) {
        advance = 0.0f;
        break;
      }
      // Subtracted before the entry runs, because RunTimedEntry moves previousPosition to the
      // entry's time and its actions may move it elsewhere.
      advance -= e->time - previousPosition;
      ranThisUpdate_.push_back(e);
      RunTimedEntry(*e);
      // An action may stop the timeline, and an entry at 1.0 stops it by its position. The rest of
      // the advance is dropped so the position stays where the entry left it.
      if (!playing) {
        advance = 0.0f;
        break;
      }
      // Searched again from previousPosition rather than from the entry, so a jump made by an
      // action is followed.
      e = FirstEntryAfter(previousPosition);
    }
    timelinePosition = std::clamp(previousPosition + advance, 0.0f, 1.0f);
    if (timelinePosition == 1.0f) playing = false;
    ApplyTimelinePosition();
  }
  for (UIWidget* w = controls.First(); w; w = controls.Next()) w->Update(now);
  if (tooltipsEnabled) UpdateTooltip(now);
  // Kept up to date even while the timeline is stopped, so playing again does not jump ahead by
  // the length of the pause.
  lastUpdateTime = now;
}

// Passes the current position on to the widgets. SetTimelinePosition does not do this itself, so a
// caller that moves a stopped timeline must call this for the change to show.
void UIScreen::ApplyTimelinePosition() {
  if (!created) return;
  for (UIWidget* w = controls.First(); w; w = controls.Next()) w->Animate(timelinePosition);
}

void UIScreen::SkipToNextTimedEntry() {
  if (unskippable) return;
  const TimedEntry* e = FirstEntryAfter(previousPosition);
  // With no later entry the position goes to 1.0, which also stops the timeline.
  SetTimelinePosition(e ? e->time : 1.0f);
}

// Both flags stay as this entry sets them until another entry runs or the screen is cleared. An
// entry that blocks input therefore needs a later one to let it through again.
void UIScreen::RunTimedEntry(const TimedEntry& entry) {
  inputBlocked = entry.blocksInput != 0;
  unskippable = entry.unskippable != 0;
  // The position is set before the actions run, so an action that jumps elsewhere has the last
  // word. For an entry at 1.0 playing is already false by then, and an action may start it again.
  SetTimelinePosition(entry.time);
  for (const auto* a = entry.actions.Head(); a; a = a->next) a->value.Run(*this);
}

void UIScreen::SetTimelineLength(uint32_t milliseconds) { timelineLength = milliseconds; }
uint32_t UIScreen::GetTimelineLength() const { return timelineLength; }

// Sets both positions at once, so the next Update measures its advance from here and does not run
// the entries that were jumped over.
void UIScreen::SetTimelinePosition(float position) {
  // std::clamp hands a NaN back unchanged, so it is turned into 0 first. Other values are limited
  // to the timeline: 1.5 becomes 1.0.
  const float p = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f);
  timelinePosition = previousPosition = p;
  if (p == 1.0f) playing = false;
}

float UIScreen::GetTimelinePosition() const { return timelinePosition; }

void UIScreen::Hide() { hidden = true; }
void UIScreen::Show() { hidden = false; }
bool UIScreen::IsHidden() const { return hidden; }

// ---------------------------------------------------------------------------
// Lookups and widget state

UIWidget* UIScreen::GetControlById(int32_t wanted) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->id == wanted) return n->value;
  return nullptr;
}

UIWidget* UIScreen::ControlFromNode(ControlNode* node) { return node ? node->value : nullptr; }

UIWidget* UIScreen::GetControlByKey(int32_t wanted) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->key == wanted) return n->value;
  return nullptr;
}

void UIScreen::ShowAllControls() {
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->Show();
}
void UIScreen::ShowLayer(uint32_t layer) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->layer == layer) n->value->Show();
}
void UIScreen::HideAllControls() {
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->Hide();
}
void UIScreen::HideLayer(uint32_t layer) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->layer == layer) n->value->Hide();
}
void UIScreen::EnableAllControls() {
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->Enable();
}
void UIScreen::EnableLayer(uint32_t layer) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->layer == layer) n->value->Enable();
}
void UIScreen::DisableAllControls() {
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->Disable();
}
void UIScreen::DisableLayer(uint32_t layer) {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->layer == layer) n->value->Disable();
}

void UIScreen::SetTabIndex(UIWidget* widget, int32_t tabIndex) {
  if (widget) SetTabIndexOfNode(controls.FindNode(widget), tabIndex);
}

// Has to run after anything that adds or removes widgets or changes their layers, since both
// drawing and hit testing rely on this order.
void UIScreen::SortControls() {
  controls.SetCompare(CompareLayers);
  controls.Sort(false);
}

// Collects for each model view the widgets of its control group. A groupKey of -1 means the view
// has no group, and member keys that match no widget are passed over.
void UIScreen::AttachModelViewMembers() {
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    if (n->value->GetType() != kWidgetModelView) continue;
    auto* view = static_cast<UIModelView*>(n->value);
    if (view->groupKey == -1) continue;
    view->members.Init(8, 8);
    for (const auto* g = controlGroups.Head(); g; g = g->next) {
      if (g->value.key != view->groupKey) continue;
      for (const auto* m = g->value.memberKeys.Head(); m; m = m->next) {
        UIWidget* w = GetControlByKey(int32_t(m->value));
        if (!w) continue;
        view->members.Add(w);
        // Marks the widget as drawn by its model view. The normal 2D and 3D passes skip it, and
        // DrawModelViewMembers draws it into the view's texture.
        w->isChild = true;
      }
    }
  }
}

void UIScreen::OnScreenResize() {
  if (!created) return;
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->OnScreenResize();
  for (UITooltipWindow* t = tooltipWindows.First(); t; t = tooltipWindows.Next()) t->OnScreenResize();
}

// The screen does not take ownership of a table passed in here, so the caller must keep it alive
// while it is set. Null is stored, but the widgets are not told about it.
void UIScreen::SetTextTable(Z_TextTable* table) {
  textTable = table;
  ApplyTextTable();
}

Z_TextTable* UIScreen::GetTextTable() const { return textTable; }

uint32_t UIScreen::CountTabStops() {
  uint32_t n = 0;
  for (ControlNode* c = controls.Head(); c; c = c->next) n += c->value->IsTabStop() ? 1 : 0;
  return n;
}

// The key -1 stands for no tooltip and never matches a window.
UITooltipWindow* UIScreen::FindTooltipWindow(int32_t key) {
  if (key == -1) return nullptr;
  for (auto* n = tooltipWindows.Head(); n; n = n->next)
    if (n->value.key == key) return &n->value;
  return nullptr;
}

UITooltipWindow* UIScreen::TooltipWindowFromNode(TooltipNode* node) { return tooltipWindows.ResolveHandle(node); }
uint32_t UIScreen::TooltipWindowCount() const { return tooltipWindows.Count(); }
void UIScreen::SetTooltipsEnabled(bool on) { tooltipsEnabled = on; }
bool UIScreen::AreTooltipsEnabled() const { return tooltipsEnabled; }

void UIScreen::EnableHitRegion(uint32_t key) {
  for (auto* n = hitRegions.Head(); n; n = n->next)
    if (n->value.key == key) n->value.disabled = 0;
}

void UIScreen::DisableHitRegion(uint32_t key) {
  for (auto* n = hitRegions.Head(); n; n = n->next)
    if (n->value.key == key) n->value.disabled = 1;
}

// A screen without hit regions takes every point. One whose regions are all disabled takes none,
// so disabling the last region is not the same as having no regions.
bool UIScreen::ContainsPoint(float x, float y) {
  if (hitRegions.IsEmpty()) return true;
  for (auto* n = hitRegions.Head(); n; n = n->next)
    if (!n->value.disabled && n->value.rect.Contains(x, y)) return true;
  return false;
}

ControlGroup* UIScreen::FindControlGroup(int32_t key) {
  for (auto* n = controlGroups.Head(); n; n = n->next)
    if (n->value.key == key) return &n->value;
  return nullptr;
}

// Passes the value to the other members of every exclusive group that widget belongs to. The
// widget itself is left out, so it must already have its own value.
void UIScreen::SetGroupValue(UIWidget* widget, float value) {
  if (!widget) return;
  for (auto* g = controlGroups.Head(); g; g = g->next) {
    // Member keys are stored unsigned, so the widget's key is cast to match: -1 is looked up as
    // 4294967295 and turns back into -1 in the cast below.
    if (!g->value.exclusive || !g->value.memberKeys.Find(uint32_t(widget->key))) continue;
    for (auto* m = g->value.memberKeys.Head(); m; m = m->next) {
      UIWidget* other = GetControlByKey(int32_t(m->value));
      if (other && other != widget) other->SetGroupValue(value);
    }
  }
}

// ---------------------------------------------------------------------------
// Factories and removal

UIScreen::ControlNode* UIScreen::AddImage() { return AddTyped(images); }
UIScreen::ControlNode* UIScreen::AddButton() { return AddTyped(buttons); }
UIScreen::ControlNode* UIScreen::AddCheckBox() { return AddTyped(checkBoxes); }
UIScreen::ControlNode* UIScreen::AddChoiceList() { return AddTyped(choiceLists); }
UIScreen::ControlNode* UIScreen::AddLabel() { return AddTyped(labels); }
UIScreen::ControlNode* UIScreen::AddEditBox() { return AddTyped(editBoxes); }
UIScreen::ControlNode* UIScreen::AddTextList() { return AddTyped(textLists); }
UIScreen::ControlNode* UIScreen::AddListBox() { return AddTyped(listBoxes); }
UIScreen::ControlNode* UIScreen::AddDropDownList() { return AddTyped(dropDownLists); }
UIScreen::ControlNode* UIScreen::AddProgressBar() { return AddTyped(progressBars); }
UIScreen::ControlNode* UIScreen::AddSlider() { return AddTyped(sliders); }
UIScreen::ControlNode* UIScreen::AddModelView() { return AddTyped(modelViews); }
UIScreen::ControlNode* UIScreen::AddEffect() { return AddTyped(effects); }

// Tooltip windows stay out of controls, so layer order, hit testing and the tab order do not see
// them.
UIScreen::TooltipNode* UIScreen::AddTooltipWindow() {
  UITooltipWindow fresh;
  fresh.ownerScreen = this;
  return tooltipWindows.AddTail(fresh);
}

// Finds the node by the widget's address. Each element is cast to UIWidget first, so that two
// pointers of the same type are compared.
template <typename T>
void UIScreen::RemoveTyped(Z_ValueList<T>& list, UIWidget* widget) {
  if (!widget) return;
  for (auto* n = list.Head(); n; n = n->next)
    if (static_cast<UIWidget*>(&n->value) == widget) {
      list.Remove(n);
      return;
    }
}

// Takes a widget off the screen in steps: out of controls, out of everything that refers to it,
// its resources given back, and last its storage freed from the typed list.
void UIScreen::RemoveControlNode(ControlNode* node) {
  UIWidget* w = controls.ResolveHandle(node);
  if (!w) return;
  // Only the pointer goes here. The widget itself stays in its typed list until the switch below,
  // so w can be used up to that point.
  controls.Remove(node);
  // Nothing may keep pointing at it; it hears nothing of this.
  if (focusControl == w) focusControl = nullptr;
  if (captureControl == w) captureControl = nullptr;
  if (hoverControl == w) hoverControl = nullptr;
  for (auto* m = modelViews.Head(); m; m = m->next) m->value.members.RemoveValue(w);
  // A tooltip window shown for it closes and lets go of it.
  for (auto* t = tooltipWindows.Head(); t; t = t->next) {
    if (t->value.ownerWidget != w) continue;
    // activeTooltip is kept, so UpdateTooltip can go on updating the closing window and let go of
    // it once its state is 0.
    if (activeTooltip == &t->value) t->value.Close();
    t->value.SetOwnerWidget(nullptr);
  }
  // Removed widgets wait on their list's free nodes until it is cleared:
  // they give their uses back now.
  w->ReleaseResources();
  // The type tells which typed list stores the widget. A new widget type needs its own case here,
  // or its storage would stay in use after removal.
  switch (w->GetType()) {
    case kWidgetImage: RemoveImage(w); break;
    case kWidgetButton: RemoveButton(w); break;
    case kWidgetCheckBox: RemoveCheckBox(w); break;
    case kWidgetChoiceList: RemoveChoiceList(w); break;
    case kWidgetLabel: RemoveLabel(w); break;
    case kWidgetEditBox: RemoveEditBox(w); break;
    case kWidgetTextList: RemoveTextList(w); break;
    case kWidgetListBox: RemoveListBox(w); break;
    case kWidgetDropDownList: RemoveDropDownList(w); break;
    case kWidgetProgressBar: RemoveProgressBar(w); break;
    case kWidgetSlider: RemoveSlider(w); break;
    case kWidgetModelView: RemoveModelView(w); break;
    case kWidgetEffect: RemoveEffect(w); break;
    default: break;
  }
  SortControls();
}

void UIScreen::RemoveControl(UIWidget* widget) { RemoveControlNode(controls.FindNode(widget)); }

void UIScreen::RemoveTooltipWindowNode(TooltipNode* node) {
  UITooltipWindow* t = tooltipWindows.ResolveHandle(node);
  if (!t) return;
  // The pointer is cleared at once because the window itself is about to go, so there can be no
  // waiting for it to close.
  if (activeTooltip == t) activeTooltip = nullptr;
  t->ReleaseResources();
  tooltipWindows.Remove(node);
}

void UIScreen::RemoveImage(UIWidget* w) { RemoveTyped(images, w); }
void UIScreen::RemoveButton(UIWidget* w) { RemoveTyped(buttons, w); }
void UIScreen::RemoveCheckBox(UIWidget* w) { RemoveTyped(checkBoxes, w); }
void UIScreen::RemoveChoiceList(UIWidget* w) { RemoveTyped(choiceLists, w); }
void UIScreen::RemoveLabel(UIWidget* w) { RemoveTyped(labels, w); }
void UIScreen::RemoveEditBox(UIWidget* w) { RemoveTyped(editBoxes, w); }
void UIScreen::RemoveTextList(UIWidget* w) { RemoveTyped(textLists, w); }
void UIScreen::RemoveListBox(UIWidget* w) { RemoveTyped(listBoxes, w); }
void UIScreen::RemoveDropDownList(UIWidget* w) { RemoveTyped(dropDownLists, w); }
void UIScreen::RemoveProgressBar(UIWidget* w) { RemoveTyped(progressBars, w); }
void UIScreen::RemoveSlider(UIWidget* w) { RemoveTyped(sliders, w); }
void UIScreen::RemoveModelView(UIWidget* w) { RemoveTyped(modelViews, w); }
void UIScreen::RemoveEffect(UIWidget* w) { RemoveTyped(effects, w); }

void UIScreen::ApplyTextTable() {
  if (!textTable) return;
  for (ControlNode* n = controls.Head(); n; n = n->next) n->value->ApplyTextTable(textTable);
}

// ---------------------------------------------------------------------------
// Drawing

void UIScreen::Draw(bool includeHidden) {
  if (!created || hidden) return;
  // The widgets come first and the tooltip last, so the tooltip lies on top of them.
  if (includeHidden) DrawAllControls();
  else DrawControls();
  if (tooltipsEnabled) DrawTooltip();
}

void UIScreen::DrawLayer(uint32_t layer, bool includeHidden) {
  if (!created || hidden) return;
  if (includeHidden) DrawAllLayerControls(layer);
  else DrawLayerControls(layer);
  DrawTooltip();
}

// Draws the flat widgets from head to tail, so later ones cover earlier ones. Model view members
// are left out because they appear through the view's texture.
void UIScreen::DrawPass2D(const DrawFilter& f) {
  if (!created || hidden) return;
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    UIWidget* w = n->value;
    if ((w->hidden && !f.includeHidden) || w->Is3D() || w->isChild) continue;
    if (f.onlyLayer && w->layer != f.layer) continue;
    w->Draw();
  }
}

// Refreshes the shared camera values, draws the 3D widgets and then flushes the render context
// under a fixed render state. The camera values must be set first, so that the widgets draw with
// this frame's camera.
void UIScreen::DrawPass3D(const DrawFilter& f) {
  if (!created || hidden) return;
  Z_Vector target, up;
  Z_Rasterizer::GetViewParameters(UIGlobals::eyePosition, target, up);
  Z_Vector forward;
  Z_Rasterizer::GetCameraRightVector(UIGlobals::cameraRight);
  Z_Rasterizer::GetCameraUpVector(UIGlobals::cameraUp);
  Z_Rasterizer::GetCameraForwardVector(forward);
  // The opposite of the viewing direction: a forward of (0, 0, 1) gives a back of (0, 0, -1), with
  // the fourth component fixed at 1.
  UIGlobals::cameraBack = Z_Vector{-forward.x, -forward.y, -forward.z, 1.0f};
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    UIWidget* w = n->value;
    if ((w->hidden && !f.includeHidden) || !w->Is3D() || w->isChild) continue;
    if (f.onlyLayer && w->layer != f.layer) continue;
    w->Draw();
  }
  // Each of these calls hands back the former setting. The flush needs this state, and the saved
  // settings are restored after it so that later drawing is not affected.
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  const bool vertexColors = Z_Rasterizer::EnableVertexColoring(true);
  const bool specular = Z_Rasterizer::EnableSpecular(false);
  const bool lighting = Z_Rasterizer::EnableLighting(true);
  const Z_Color ambient = Z_Rasterizer::SetAmbientLightColor(Z_Color(0xFFFFFFFFu));
  UIManager::FlushRenderContext();
  Z_Rasterizer::EnableAlphaBlend(blend);
  Z_Rasterizer::EnableVertexColoring(vertexColors);
  Z_Rasterizer::EnableSpecular(specular);
  Z_Rasterizer::EnableLighting(lighting);
  Z_Rasterizer::SetAmbientLightColor(ambient);
}

void UIScreen::DrawControls() {
  if (!created || hidden) return;
  // All 3D widgets are drawn before any flat one, so layers order widgets only within a pass: a
  // flat widget on a low layer still covers a 3D one on a high layer.
  Draw3DControls();
  // The filter's values are includeHidden, onlyLayer and layer, in that order. The layer counts
  // only when onlyLayer is true.
  DrawPass2D({false, false, 0});
}

void UIScreen::DrawAllControls() {
  if (!created || hidden) return;
  DrawAll3DControls();
  DrawPass2D({true, false, 0});
}

void UIScreen::DrawLayerControls(uint32_t layer) {
  if (!created || hidden) return;
  Draw3DLayerControls(layer);
  DrawPass2D({false, true, layer});
}

void UIScreen::DrawAllLayerControls(uint32_t layer) {
  if (!created || hidden) return;
  DrawAll3DLayerControls(layer);
  DrawPass2D({true, true, layer});
}

void UIScreen::Draw3DControls() { DrawPass3D({false, false, 0}); }
void UIScreen::DrawAll3DControls() { DrawPass3D({true, false, 0}); }
void UIScreen::Draw3DLayerControls(uint32_t layer) { DrawPass3D({false, true, layer}); }
void UIScreen::DrawAll3DLayerControls(uint32_t layer) { DrawPass3D({true, true, layer}); }

// Draws the members of each model view into that view's render texture. The view then shows the
// texture when it is drawn itself, so this belongs before the normal drawing of the same frame.
void UIScreen::DrawModelViewMembers() {
  if (!created || hidden) return;
  int screenW = 0, screenH = 0;
  Z_Rasterizer::GetScreenSize(screenW, screenH);
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    if (n->value->GetType() != kWidgetModelView) continue;
    auto* view = static_cast<UIModelView*>(n->value);
    int32_t target[4];
    // Without a render texture there is nothing to draw the members into.
    if (view->groupKey == -1 || !view->GetTextureRect(target)) continue;
    if (!Z_Rasterizer::SetRenderTarget(view->renderTexture)) continue;
    // The clear colour is shared by the whole rasterizer, so it is saved and put back straight
    // after the clear. A view without members still gets its texture cleared.
    const Z_Color clear = Z_Rasterizer::clearColor;
    Z_Rasterizer::clearColor = Z_Color(0xFFFFFFFFu);
    Z_Rasterizer::ClearBuffers(1);
    Z_Rasterizer::clearColor = clear;
    if (!view->members.IsEmpty()) {
      for (auto* g = controlGroups.Head(); g; g = g->next) {
        if (g->value.key != view->groupKey) continue;
        g->value.ComputeBounds(*this);
        // Group bounds are shares of the screen, turned here into pixel edges. On an 800 by 600
        // screen, x 0.25 with width 0.5 gives 200 to 600, and y 0.5 with height 0.25 gives 300 to
        // 450.
        const int32_t source[4] = {int32_t(float(screenW) * g->value.x), int32_t(float(screenH) * g->value.y),
                                   int32_t(float(screenW) * (g->value.x + g->value.width)),
                                   int32_t(float(screenH) * (g->value.y + g->value.height))};
        UIManager::SetMappedSourceRect(source);
      }
      UIManager::SetMappedTargetRect(target);
      Z_Viewport viewport;
      // The target holds left, top, right and bottom, while the viewport wants a position and a
      // size: 10, 20, 110, 70 becomes 10, 20 with 100 by 50. Negative values are raised to 0
      // first, as the cast to unsigned would make them huge.
      viewport.Set(uint32_t(std::max(target[0], 0)), uint32_t(std::max(target[1], 0)),
                   uint32_t(std::max(target[2] - target[0], 0)), uint32_t(std::max(target[3] - target[1], 0)));
      Z_Rasterizer::SetViewport(viewport);
      // Sorted here because members were collected in the order of the group's keys, which need
      // not follow the layers.
      view->members.SetCompare(CompareLayers);
      view->members.Sort(false);
      for (UIWidget* m = view->members.First(); m; m = view->members.Next())
        if (!m->hidden && !m->Is3D()) m->Draw();
      // The batch has to go out while the texture is still the render target; flushed later, its
      // quads would land on whatever target comes next.
      UIManager::FlushQuadBatch(true);
    }
    Z_Rasterizer::RestoreRenderTarget();
  }
}

// ---------------------------------------------------------------------------
// Focus, capture, tab order and tooltips

namespace {

// Decides whether a widget can take input at all. Hit testing, mouse moves and the key handlers
// all go through it.
bool CanRoute(const UIWidget* w) { return w && !w->disabled && !w->inputTransparent; }

}  // namespace

bool UIScreen::AcceptsInput() const { return !inputBlocked && inputEnabled; }

// Gives -1 for a widget that is outside the tab order and also for a null widget or one without a
// descriptor, so callers need not check for those.
int32_t UIScreen::TabIndexOf(const UIWidget* w) const {
  const UIWidgetDescriptor* d = w ? w->GetDescriptor() : nullptr;
  return d ? d->tabIndex : -1;
}

// Gives a widget a new tab index and keeps indexes distinct by swapping. If A has 2, B has 5 and A
// is set to 5, then B gets 2.
void UIScreen::SetTabIndexOfNode(ControlNode* node, int32_t tabIndex) {
  UIWidget* w = controls.ResolveHandle(node);
  if (!w || !w->IsTabStop() || !w->GetDescriptor()) return;
  const int32_t old = TabIndexOf(w);
  if (old == tabIndex) return;
  // The index lives in the shared definition: screens built from it see the change.
  const_cast<UIWidgetDescriptor*>(w->GetDescriptor())->tabIndex = tabIndex;
  // Any number of widgets may be outside the tab order, so -1 is never swapped.
  if (tabIndex == -1) return;
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    if (n->value == w || TabIndexOf(n->value) != tabIndex) continue;
    // The descriptor cannot be null here: tabIndex is not -1, and a widget without a descriptor
    // would have been passed over as -1.
    const_cast<UIWidgetDescriptor*>(n->value->GetDescriptor())->tabIndex = old;
    return;
  }
}

UIWidget* UIScreen::GetControlByTabIndex(int32_t tabIndex) {
  if (tabIndex < 0) return nullptr;
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (TabIndexOf(n->value) == tabIndex) return n->value;
  return nullptr;
}

// Tab candidates: enabled widgets in the tab order. With bounded, the
// smallest index above tabIndex (next) or the largest below it; without,
// the smallest (next) or largest of all. The first in list order wins a tie.
UIWidget* UIScreen::TabControlBeyond(int32_t tabIndex, bool next, bool bounded) {
  UIWidget* best = nullptr;
  int32_t bestIndex = 0;
  for (ControlNode* n = controls.Head(); n; n = n->next) {
    UIWidget* w = n->value;
    const int32_t i = TabIndexOf(w);
    if (w->disabled || i == -1) continue;
    if (bounded && (next ? i <= tabIndex : i >= tabIndex)) continue;
    if (best && (next ? i >= bestIndex : i <= bestIndex)) continue;
    best = w;
    bestIndex = i;
  }
  return best;
}

UIWidget* UIScreen::FirstTabControl() { return TabControlBeyond(0, true, false); }
UIWidget* UIScreen::LastTabControl() { return TabControlBeyond(0, false, false); }

// Wraps around at the end: with indexes 1, 3 and 7, the one after 3 is 7 and the one after 7 is 1.
// An index of -1 starts at the first.
UIWidget* UIScreen::NextTabControl(int32_t tabIndex) {
  UIWidget* w = tabIndex == -1 ? nullptr : TabControlBeyond(tabIndex, true, true);
  return w ? w : FirstTabControl();
}

UIWidget* UIScreen::PrevTabControl(int32_t tabIndex) {
  UIWidget* w = tabIndex == -1 ? nullptr : TabControlBeyond(tabIndex, false, true);
  return w ? w : LastTabControl();
}

// Like SetTabIndexOfNode, this writes to the shared definition, so other screens built from it
// lose their tab order too.
void UIScreen::ClearTabOrder() {
  for (ControlNode* n = controls.Head(); n; n = n->next)
    if (n->value->GetDescriptor()) const_cast<UIWidgetDescriptor*>(n->value->GetDescriptor())->tabIndex = -1;
}

// With nothing focused, the widget under the pointer serves as the starting point. If it has index
// 3, it takes the focus briefly and the focus then moves on to the next index above 3. With no tab
// candidates at all, the focus is cleared.
void UIScreen::FocusNextControl() {
  if (hoverControl) {
    if (!focusControl) SetFocusControl(hoverControl);
    // Forgotten so that the keyboard takes over from the pointer. The next mouse move over the
    // widget makes it the hover widget again.
    hoverControl = nullptr;
  }
  SetFocusControl(NextTabControl(focusControl ? TabIndexOf(focusControl) : -1));
}

void UIScreen::FocusPrevControl() {
  if (hoverControl) {
    if (!focusControl) SetFocusControl(hoverControl);
    hoverControl = nullptr;
  }
  SetFocusControl(PrevTabControl(focusControl ? TabIndexOf(focusControl) : -1));
}

// The tooltip belongs to the widget under the pointer, so nothing is shown without one. Its lines
// come from that widget, while key selects the window that shows them.
void UIScreen::ShowTooltip(int32_t key) {
  if (key == -1 || !hoverControl) return;
  UITooltipWindow* t = FindTooltipWindow(key);
  if (!t) return;
  // Only the active window is updated: one it replaces would keep its owner forever.
  if (activeTooltip && activeTooltip != t) activeTooltip->Hide();
  activeTooltip = t;
  // The window may have been used for another widget before, so its old lines are removed first.
  t->ClearTexts();
  t->SetOwnerWidget(hoverControl);
  t->SetTexts(hoverControl->tooltipLines);
  t->Start();
}

void UIScreen::HideTooltip() {
  // The window stays active after this, so that UpdateTooltip can see its closing through.
  if (activeTooltip) activeTooltip->Close();
}

void UIScreen::UpdateTooltip(uint32_t now) {
  if (!activeTooltip) return;
  activeTooltip->Update(now);
  // State 0 means the window is finished. Only then is it let go, and drawing stops with it.
  if (activeTooltip->GetState() == 0) activeTooltip = nullptr;
}

void UIScreen::DrawTooltip() {
  if (activeTooltip) activeTooltip->Draw();
}

// Moves the focus and tells both widgets. Null clears it, and setting the widget that already has
// it does nothing, so no repeated notice is sent.
void UIScreen::SetFocusControl(UIWidget* widget) {
  if (widget == focusControl) return;
  UIWidget* old = focusControl;
  // A disabled widget cannot hold the focus: the old focus is let go all the
  // same, so nothing is left focused that was told it lost the focus.
  focusControl = (widget && widget->disabled) ? nullptr : widget;
  // focusControl already has its new value here, so a widget that asks for the focus from within
  // its notice sees the new state.
  if (old) old->FocusLost();
  if (focusControl) focusControl->FocusGained();
}

void UIScreen::ClearFocus() {
  if (focusControl) SetFocusControl(nullptr);
}

UIWidget* UIScreen::GetFocusControl() const { return focusControl; }

// Capture has two parts: the widget kept here and the screen known to UIManager. Setting both
// together lets releases reach this widget even when the pointer has left it.
void UIScreen::SetCapture(UIWidget* widget) {
  captureControl = widget;
  UIManager::SetCaptureScreen(this);
}

void UIScreen::ReleaseCapture() {
  captureControl = nullptr;
  UIManager::SetCaptureScreen(nullptr);
}

UIWidget* UIScreen::GetCaptureControl() const { return captureControl; }

void UIScreen::OnShow() {}
void UIScreen::OnHide() {}
void UIScreen::OnControlEvent(int32_t, UIWidget*, int32_t) {}

// ---------------------------------------------------------------------------
// Mouse and keys

UIWidget* UIScreen::WidgetAt(float x, float y) {
  // Searches from the tail because drawing runs from the head: the widget drawn last lies on top
  // and must be hit first. Widgets that cannot take input let the point through to those below.
  for (ControlNode* n = controls.Tail(); n; n = n->prev)
    if (CanRoute(n->value) && n->value->HitTest(x, y)) return n->value;
  return nullptr;
}

// Shared by all presses and double clicks. The focus moves first, so the widget already has it
// when it handles the press; a press on empty space clears the focus.
void UIScreen::RoutePress(float x, float y, uint32_t modifiers, MouseOp op) {
  if (!AcceptsInput()) return;
  UIWidget* w = WidgetAt(x, y);
  SetFocusControl(w);
  if (w) (w->*op)(x, y, modifiers);
}

// Returns true when the captured widget has taken the release, and the caller must then not send
// it to the widget under the pointer as well.
bool UIScreen::RouteReleaseToCapture(float x, float y, uint32_t modifiers, MouseOp op) {
  UIWidget* c = captureControl;
  if (!c) return false;
  if (!c->disabled || c->inputTransparent) {
    (c->*op)(x, y, modifiers);
    return true;
  }
  ReleaseCapture();
  return false;
}

void UIScreen::OnLButtonDown(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnLButtonDown); }
void UIScreen::OnLDoubleClick(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnLDoubleClick); }
void UIScreen::OnRButtonDown(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnRButtonDown); }
void UIScreen::OnRDoubleClick(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnRDoubleClick); }
void UIScreen::OnMButtonDown(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnMButtonDown); }
void UIScreen::OnMDoubleClick(float x, float y, uint32_t m) { RoutePress(x, y, m, &UIWidget::OnMDoubleClick); }

void UIScreen::OnLButtonUp(float x, float y, uint32_t m) {
  if (!AcceptsInput() || RouteReleaseToCapture(x, y, m, &UIWidget::OnLButtonUp)) return;
  if (UIWidget* w = WidgetAt(x, y)) w->OnLButtonUp(x, y, m);
}

void UIScreen::OnRButtonUp(float x, float y, uint32_t m) {
  if (!AcceptsInput() || RouteReleaseToCapture(x, y, m, &UIWidget::OnRButtonUp)) return;
  if (UIWidget* w = WidgetAt(x, y)) w->OnRButtonUp(x, y, m);
}

void UIScreen::OnMButtonUp(float x, float y, uint32_t m) {
  if (!AcceptsInput() || RouteReleaseToCapture(x, y, m, &UIWidget::OnMButtonUp)) return;
  UIWidget* w = WidgetAt(x, y);
  SetFocusControl(w);
  if (w) w->OnMButtonUp(x, y, m);
}

// The topmost widget that is hit becomes the hover widget, but the move goes to every widget that
// can take input, including those not under the pointer.
void UIScreen::OnMouseMove(float x, float y, uint32_t m) {
  if (!AcceptsInput()) return;
  bool hit = false;
  for (ControlNode* n = controls.Tail(); n; n = n->prev) {
    UIWidget* w = n->value;
    if (!CanRoute(w)) continue;
    if (!hit && w->HitTest(x, y)) {
      hit = true;
      if (w != hoverControl) {
        UIWidget* old = hoverControl;
        // Set before either notice, so both widgets see the new hover state. The old one hears
        // that the pointer left before the new one hears that it came.
        hoverControl = w;
        if (old) old->MouseLeave();
        w->MouseEnter();
      }
    }
    w->OnMouseMove(x, y, m);
  }
  if (!hit && hoverControl) {
    UIWidget* old = hoverControl;
    hoverControl = nullptr;
    old->MouseLeave();
  }
  // Done on every move, with or without a hit, so the tooltip keeps the latest pointer position.
  if (activeTooltip) activeTooltip->SetMousePoint(x, y);
}

void UIScreen::OnMouseLeave() {
  if (!hoverControl) return;
  UIWidget* old = hoverControl;
  hoverControl = nullptr;
  old->MouseLeave();
}

// The gate for wheel, character, key and clipboard input: gives the focused widget, or null when
// the screen takes no input or nothing usable is focused. Callers need no checks of their own.
UIWidget* UIScreen::KeyWidget() {
  if (!AcceptsInput() || !focusControl) return nullptr;
  if (CanRoute(focusControl)) return focusControl;
  // Disabled or see-through since it took the focus: dropped without a word.
  focusControl = nullptr;
  return nullptr;
}

void UIScreen::OnMouseWheel(int32_t delta) {
  if (UIWidget* w = KeyWidget()) w->OnMouseWheel(delta);
}
void UIScreen::OnChar(uint32_t character) {
  if (UIWidget* w = KeyWidget()) w->OnChar(character);
}
void UIScreen::OnKeyBackspace(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyBackspace(m);
}
void UIScreen::OnKeyDelete(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyDelete(m);
}
void UIScreen::OnKeyHome(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyHome(m);
}
void UIScreen::OnKeyEnd(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyEnd(m);
}
void UIScreen::OnKeyInsert(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyInsert(m);
}
void UIScreen::OnKeyEnter(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyEnter(m);
}
void UIScreen::OnKeyEnterUp() {
  if (UIWidget* w = KeyWidget()) w->OnKeyEnterUp();
}
void UIScreen::OnKeyEscape(uint32_t m) {
  if (UIWidget* w = KeyWidget()) w->OnKeyEscape(m);
}

void UIScreen::OnKeyTab(uint32_t m) {
  if (!AcceptsInput()) return;
  // Either of the two modifier bits in 0xC turns the direction round: 4, 8 and 12 go back, while 0
  // or 1 goes forward.
  if (m & 0xC) FocusPrevControl();
  else FocusNextControl();
}

// Arrow keys without a focus widget move the focus along the tab order.
void UIScreen::OnKeyLeft(uint32_t m) {
  if (!AcceptsInput()) return;
  // If the focused widget can no longer take input, KeyWidget drops it and this key press does
  // nothing more. The next arrow key then finds no focus and moves along the tab order.
  if (!focusControl) FocusPrevControl();
  else if (UIWidget* w = KeyWidget()) w->OnKeyLeft(m);
}
void UIScreen::OnKeyUp(uint32_t m) {
  if (!AcceptsInput()) return;
  if (!focusControl) FocusPrevControl();
  else if (UIWidget* w = KeyWidget()) w->OnKeyUp(m);
}
void UIScreen::OnKeyRight(uint32_t m) {
  if (!AcceptsInput()) return;
  if (!focusControl) FocusNextControl();
  else if (UIWidget* w = KeyWidget()) w->OnKeyRight(m);
}
void UIScreen::OnKeyDown(uint32_t m) {
  if (!AcceptsInput()) return;
  if (!focusControl) FocusNextControl();
  else if (UIWidget* w = KeyWidget()) w->OnKeyDown(m);
}

void UIScreen::OnCut() {
  if (UIWidget* w = KeyWidget()) w->OnCut();
}
void UIScreen::OnCopy() {
  if (UIWidget* w = KeyWidget()) w->OnCopy();
}
void UIScreen::OnPaste() {
  if (UIWidget* w = KeyWidget()) w->OnPaste();
}
void UIScreen::OnSelectAll() {
  if (UIWidget* w = KeyWidget()) w->OnSelectAll();
}
// Does not ask AcceptsInput, so skipping works even while a timed entry blocks input. Only an
// entry marked unskippable prevents it.
void UIScreen::OnSkip() { SkipToNextTimedEntry(); }
