/*
 * Drives the in-game HUD screen: its table of controls, the look of each side, resource readouts,
 * countdown, flashes and quick actions. Create ends in SetSide, which resets the state, refills
 * controls_ by id and then puts on the side's pictures and colours, in that order because each
 * step works on what the one before left. From then on Update polls the hooks in services once a
 * frame and touches the widgets, while mouse and button events go to the base screen,
 * MinimapOrders and CommandButtons. A control may be missing, so the code tests the pointers it
 * gets from Control.
 */
#include "hud/MainHud.h"

#include <algorithm>
#include <cstdio>

#include "control/CursorSet.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/CommandButtons.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/Minimap.h"
#include "hud/MinimapOrders.h"
#include "hud/SelectionInfoPanel.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

// Hooks into the running game, shared by every instance. The code here tests each one before
// calling it and falls back to a neutral value when it is empty.
MainHud::Services MainHud::services;
// The first instance constructed takes this pointer and its destructor gives it up; a second one
// made meanwhile leaves it alone.
MainHud* MainHud::current = nullptr;

namespace {

// A run of consecutive control ids, first..last.
struct HudRun {
  int32_t first, last;
};

// Every control the HUD fetches.
constexpr HudRun kHudControls[] = {
    {194, 194},   {238, 238},   {0, 2},       {6, 6},       {28, 28},     {31, 34},     {1935, 1935},
    {29, 29},     {7, 27},      {3, 5},       {214, 216},   {1881, 1881}, {35, 46},     {1952, 1955},
    {1900, 1902},
    // the selection info area
    {47, 57},     {62, 68},     {71, 94},     {103, 150},   {192, 192},   {196, 213},   {217, 222},
    {333, 348},   {1649, 1650}, {1690, 1690}, {1700, 1704}, {1926, 1927}, {1936, 1936}, {1995, 2002},
    {2042, 2042}, {2084, 2088}, {2091, 2091}};

// The controls that fade in and out with the selection: the selection info
// area, the command buttons and the grid.
constexpr HudRun kFadedControls[] = {
    {35, 46},     {1952, 1955}, {47, 57},     {62, 68},     {71, 94},     {103, 150},   {192, 192},
    {196, 213},   {217, 222},   {333, 348},   {1649, 1650}, {1690, 1690}, {1700, 1704}, {1926, 1927},
    {1936, 1936}, {1995, 2002}, {2042, 2042}, {2084, 2088}, {2091, 2091}};

// The side skin: one image per control and side.
struct SkinRun {
  int32_t first, last, side1, side2;
};
// Example: the row {28, 28, 259, 234} gives control 28 image 259 on side 1 and image 234 on side
// 2. ApplySide walks the whole table, so a control listed twice would keep its later row.
constexpr SkinRun kSkin[] = {
    {35, 46, 261, 236},     {47, 47, 261, 236},     {64, 67, 261, 236},     {50, 50, 261, 236},
    {52, 57, 261, 236},     {62, 62, 261, 236},     {68, 68, 261, 236},     {75, 88, 261, 236},
    {103, 118, 261, 236},   {119, 134, 261, 236},   {33, 33, 261, 236},     {135, 150, 258, 233},
    {49, 49, 257, 232},     {192, 192, 257, 232},   {74, 74, 257, 232},     {196, 197, 270, 243},
    {217, 218, 270, 243},   {198, 213, 253, 227},   {51, 51, 269, 242},     {7, 27, 268, 241},
    {6, 6, 267, 240},       {0, 0, 264, 237},       {1, 1, 263, 230},       {2, 2, 262, 224},
    {28, 28, 259, 234},     {31, 31, 255, 229},     {32, 32, 251, 225},     {34, 34, 254, 228},
    {1935, 1935, 30, 28},   {220, 220, 275, 248},   {221, 221, 266, 239},   {93, 93, 281, 279},
    {94, 94, 280, 278},     {214, 214, 284, 288},   {215, 215, 283, 287},   {216, 216, 285, 286},
    {194, 194, 250, 223},   {2085, 2085, 550, 549}, {2087, 2088, 550, 549}, {2091, 2091, 550, 549},
    {2084, 2084, 551, 548}, {2086, 2086, 551, 548}};

// The UV animations the HUD's animated effects use, taken with the side.
constexpr uint32_t kHudAnimations[18] = {902, 901, 882, 901, 883, 884, 885, 888, 903,
                                         958, 956, 959, 957, 960, 961, 955, 888, 903};

// The building key context of each building type 0..37 (-1 none).
constexpr int8_t kBuildingContexts[38] = {
    -1, 3,  10, 3,  6,  7,  3,  3,  9,  11, 8,  12, 5,  18, 3,  3,  4,  17, 3,
    16, 21, 19, 14, 3,  20, -1, 10, 10, 10, 18, 18, 18, 10, 13, 15, 3,  18, 3};

// Milliseconds of game time: a flash swaps pictures every half second and ends after four seconds.
constexpr uint32_t kFlashInterval = 500, kFlashDuration = 4000;
constexpr int32_t kReadyText = 9990;
constexpr int32_t kVersionText = 9999;
constexpr const char16_t* kProgramVersion = u"1.01.0011";

float AlphaOf(const Z_Color& c) { return float(c.argb >> 24) / 255.0f; }

// A widget that is neither a label nor an image is left as it is, and so is null, since
// dynamic_cast of null gives null.
void SetWidgetImage(UIWidget* w, int32_t image) {
  if (auto* label = dynamic_cast<UILabel*>(w)) label->SetImageIndex(image);
  else if (auto* picture = dynamic_cast<UIImage*>(w)) picture->SetImageIndex(image);
}

// FlashButton keeps this as the picture to go back to. The tests run in the same order as in
// SetWidgetImage, so what is read here is what gets written there; -1 means the widget has no
// picture to read.
int32_t WidgetImage(const UIWidget* w) {
  if (auto* label = dynamic_cast<const UILabel*>(w)) return label->imageIndex;
  if (auto* picture = dynamic_cast<const UIImage*>(w)) return picture->imageIndex;
  return -1;
}

void ShowEnableHud(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

// Without a clock the time stays 0, so nothing timed from it moves on.
uint32_t HudNow() { return MainHud::services.gameTime ? MainHud::services.gameTime() : 0; }
bool HudPaused() { return MainHud::services.paused && MainHud::services.paused(); }
// -1 stands for no local player; callers that compare owners have to rule out negative owners
// first, or "nobody" would match "nobody".
int32_t HudLocalPlayer() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }

void SetHudLabel(UIWidget* w, const std::u16string& text) {
  if (auto* label = dynamic_cast<UILabel*>(w)) label->SetText(Z_String(text.c_str()));
}

// The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough. The
// digits are plain ASCII, so widening them one by one gives valid UTF-16.
std::u16string HudNumber(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The file name with its extension of a path (either separator).
std::u16string FileNameOf(const std::u16string& path) {
  // For example "maps\\north/a.lvl" gives "a.lvl"; a path without a separator comes back whole,
  // and one ending in a separator gives an empty name.
  const size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

}  // namespace

MainHud::MainHud() {
  if (!current) current = this;
}

MainHud::~MainHud() {
  ReleaseSideResources();
  FreeObjectives();
  if (current == this) current = nullptr;
}

// Only definition kDefinition counts as the HUD: with another index the base screen may have been
// built, but the result is still false and no side is set.
bool MainHud::Create(int32_t index) {
  const bool built = UIScreen::Create(index);
  if (!built || index != kDefinition) return false;
  SetSide(1, true);
  return true;
}

// Both the control table and the flash records hold raw widget pointers, so they are emptied
// together with the screen and nothing later writes to a widget that has gone.
void MainHud::Release() {
  ReleaseSideResources();
  UIScreen::Release();
  std::fill(std::begin(controls_), std::end(controls_), nullptr);
  for (Flash& f : flashes_) f = Flash{};
}

// Gives back one reference per stored handle. Clearing the list afterwards makes a second call do
// nothing, which matters because the destructor, Release and BuildControlTable all come through
// here.
void MainHud::ReleaseSideResources() {
  for (uint32_t handle : uvAnimations_)
    if (handle) UVAnimationCache::Instance().Release(handle);
  uvAnimations_.clear();
}

// ---------------------------------------------------------------------------
// The side

void MainHud::SetSide(int32_t side, bool resetFirst) {
  const int32_t mode = services.gameMode ? services.gameMode() : 0;
  // In modes 0 and 1 asking for the current side is a no-op; in the other modes the whole rebuild
  // runs even for the same side.
  if ((mode == 0 || mode == 1) && side == side_) return;
  // Has to come before side_ is assigned, because ResetState sets side_ back to 0.
  if (resetFirst) ResetState();
  if (services.clearBuildingTypeTables) services.clearBuildingTypeTables();
  side_ = side;
  BuildControlTable();
  ApplySide(side);
  CursorSet& cursors = GameMouse::Cursors();
  // Read from side_ and not from the argument: ApplySide has by now turned anything other than 2
  // into 1.
  cursors.side = side_;
  cursors.SetShape(0);
  OnScreenResize();
}

void MainHud::ResetState() {
  // -1 marks the readouts as not yet drawn, so that the first update after a reset writes the
  // labels instead of finding the numbers unchanged.
  shownFood_ = shownOre_ = shownUsed_ = shownCap_ = -1;
  pips_ = -1;
  timer = Timer{};
  blinkStep_ = 0;
  blinkDirection_ = 1;
  readyNotice_ = catapultTimer_ = followsScript_ = 0;
  seenScriptTimer_ = ScriptTimerReading{};
  side_ = 0;
  // UpdatePower's and UpdateResources' caches aside, the clock starts over too: Update reads 0 as
  // "no earlier frame" and makes the first fade step 0 rather than the whole game time so far.
  lastTime_ = 0;
  frameStep_ = 0.0f;
  HudAlerts::Global().Reset();
  globalSpellTarget = confirmPending = 0;
  watchedBuildingType_ = -1;
  SelectionInfoPanel::Reset();
  CommandButtons::Reset();
  MinimapOrders::Reset();
  FreeObjectives();
}

void MainHud::FetchControl(int32_t id) {
  UIWidget* w = GetControlById(id);
  // A missing control is stored as null. The trace list outlives rebuilds, so changing sides does
  // not report the same id again.
  controls_[id] = w;
  if (w || std::find(tracedMissing_.begin(), tracedMissing_.end(), id) != tracedMissing_.end()) return;
  // Once per id: whatever the control does is left out.
  tracedMissing_.push_back(id);
  char text[48];
  std::snprintf(text, sizeof text, "control %d missing", id);
  if (services.trace) services.trace("hud", text);
}

void MainHud::BuildControlTable() {
  // The table starts out empty, so an id outside the runs stays null and no pointer from an
  // earlier build survives.
  std::fill(std::begin(controls_), std::end(controls_), nullptr);
  for (const HudRun& run : kHudControls)
    for (int32_t id = run.first; id <= run.last; ++id) FetchControl(id);
  // The version and the two file names are there for whoever looks for them.
  if (Z_TextTable* table = GetTextTable()) {
    Z_String format;
    if (Z_TextTable::GetText(table, kVersionText, format)) {
      // The version stands in for "%s": the text is never a format.
      std::u16string text(format.GetWide(), size_t(format.GetLength()));
      // Only the first "%s" is replaced; a text such as "Version %s" becomes "Version 1.01.0011",
      // and one without the mark is shown unchanged.
      const size_t at = text.find(u"%s");
      if (at != std::u16string::npos) text.replace(at, 2, kProgramVersion);
      SetHudLabel(Control(1900), text);
    }
  }
  std::u16string level, script;
  if (services.setupPaths && services.setupPaths(level, script)) {
    SetHudLabel(Control(1901), FileNameOf(level));
    SetHudLabel(Control(1902), FileNameOf(script));
  }
  // Hidden and disabled after their texts are set, so whatever shows these labels later finds them
  // filled in.
  ShowEnableHud(Control(1900), false);
  ShowEnableHud(Control(1901), false);
  ShowEnableHud(Control(1902), false);
  HudAlerts::Global().recentIndex = HudAlerts::Global().attackIndex = 0;
  confirmPending = 0;
  // Needs the filled table, since it reaches its widgets through Control.
  ResetFadedControls();
  ShowEnableHud(Control(194), true);
  // The old tree is freed before the new root is stored, otherwise the only pointer to it would be
  // overwritten.
  FreeObjectives();
  objectiveRoot_ = NewObjectiveNode();
  for (int32_t i = 0; i < 16; ++i)
    if (UIWidget* slot = Control(103 + i)) {
      // Slots 103 to 118 fill rows 0 to 15, each as x, y, width and height. A missing slot leaves
      // its row as it was.
      gridRects[i][0] = slot->position.x;
      gridRects[i][1] = slot->position.y;
      gridRects[i][2] = slot->width;
      gridRects[i][3] = slot->height;
    }
  // A second side takes the animations again: the first ones go back first.
  ReleaseSideResources();
  // Some indices stand in the list twice (901, 888 and 903). Each Acquire gets its own entry here,
  // so ReleaseSideResources gives back as many references as were taken.
  for (uint32_t index : kHudAnimations) uvAnimations_.push_back(UVAnimationCache::Instance().Acquire(index));
}

void MainHud::ApplySide(int32_t side) {
  // Only 2 selects the second skin; any other number wears the first one, and side_ is stored as 1
  // to match.
  const bool second = side == 2;
  side_ = second ? 2 : 1;
  for (const SkinRun& run : kSkin)
    for (int32_t id = run.first; id <= run.last; ++id)
      if (UIWidget* w = Control(id)) SetWidgetImage(w, second ? run.side2 : run.side1);
  // The skin table holds one normal picture per side, so the hover and pressed pictures of these
  // two buttons are set separately.
  if (auto* yes = dynamic_cast<UIButton*>(Control(220))) {
    yes->SetHoverImage(second ? 23 : 25);
    yes->SetPressedImage(second ? 23 : 25);
  }
  if (auto* no = dynamic_cast<UIButton*>(Control(221))) {
    no->SetHoverImage(second ? 24 : 26);
    no->SetPressedImage(second ? 24 : 26);
  }
  // Tests the argument, not side_: with a side such as 0 the first skin is put on but the colour
  // pairs keep their old values, as there may be no record to read.
  if (side == 1 || side == 2) ApplySideColours(side);
}

void MainHud::ApplySideColours(int32_t side) {
  // The side record's two text colours, each channel 0..255 x 1/255.
  const PlayerSideRecord* record = GetPlayerSideRecord(side);
  // Without a record the colours stay as they were.
  if (!record) return;
  const auto colourOf = [](const DatabaseValue (&rgb)[3]) {
    const float k = 1.0f / 255.0f;
    return Z_Color(float(rgb[0].Int()) * k, float(rgb[1].Int()) * k, float(rgb[2].Int()) * k, 1.0f);
  };
  // Every pair gets the same two colours; a channel of 51, for instance, becomes 0.2, with alpha
  // at 1.
  for (auto& pair : colourPairs) {
    pair[0] = colourOf(record->firstTextColour);
    pair[1] = colourOf(record->secondTextColour);
  }
}

// Puts every faded control at the start of its fade: alpha 0 in each colour it can be drawn with,
// hidden and disabled. Each colour is copied, changed and set back, so red, green and blue are
// kept.
void MainHud::ResetFadedControls() {
  for (const HudRun& run : kFadedControls)
    for (int32_t id = run.first; id <= run.last; ++id) {
      UIWidget* w = Control(id);
      if (!w) continue;
      Z_Color c = w->color;
      c.SetAlpha(0.0f);
      w->SetColor(c);
      // A greyed widget fades in its disabled colour: it starts out too.
      Z_Color d = w->disabledColor;
      d.SetAlpha(0.0f);
      w->SetDisabledColor(d);
      if (auto* label = dynamic_cast<UILabel*>(w)) {
        Z_Color t = label->textColor;
        t.SetAlpha(0.0f);
        label->SetTextColor(t);
      }
      w->Hide();
      w->Disable();
    }
}

// ---------------------------------------------------------------------------
// Fades

namespace {
// One fade step of a colour's alpha: in adds twice the step up to top, out
// takes the step away down to 0 (gone: nothing is left to see).
Z_Color FadeStep(Z_Color c, bool in, float top, float step, bool& gone) {
  // The double step in lets a caller fade everything out each frame and then fade in what should
  // be seen: the two calls together gain one step. With a step of 0.1, alpha 0.5 drops to 0.4 and
  // then rises to 0.6, while something not faded in again simply sinks.
  float a = AlphaOf(c);
  a = in ? std::min(a + 2.0f * step, top) : std::max(a - step, 0.0f);
  // Set only on the way out, so a widget that starts its fade in from alpha 0 is not hidden.
  gone = !in && a <= 0.0f;
  c.SetAlpha(a);
  return c;
}
}  // namespace

void MainHud::FadeWidget(UIWidget* w, bool in) {
  if (!w) return;
  bool gone = false;
  // A disabled widget stops at half alpha. If it was brighter when it was disabled, the cap takes
  // it down to 0.5 in one step, not gradually.
  w->SetColor(FadeStep(w->color, in, w->disabled ? 0.5f : 1.0f, frameStep_, gone));
  // Shown at the first step in, but hidden only once alpha has reached 0, so the fade out can be
  // seen to its end.
  if (in) w->Show();
  else if (gone) w->Hide();
}

void MainHud::FadeLabel(UILabel* label, bool in) {
  if (!label) return;
  bool gone = false;
  // Works on the text colour alone; the label's own widget colour is not touched.
  label->SetTextColor(FadeStep(label->textColor, in, 1.0f, frameStep_, gone));
  if (in) label->Show();
  else if (gone) label->Hide();
}

// ---------------------------------------------------------------------------
// The frame

void MainHud::Update(uint32_t now) {
  UIScreen::Update(now);
  // The HUD's own timing runs on game time; the argument now goes only to the base screen.
  const uint32_t gameNow = HudNow();
  const bool unavailable = InGameInterface::IsHudUnavailable();
  // A pause holds back the upkeep and the alerts, but the quick buttons, readouts, timer and
  // marker are still refreshed.
  if (!unavailable && !HudPaused()) {
    UpdateUpkeep();
    HudAlerts::Global().Update(gameNow);
    HudAlerts::Global().CollectFrameMarkers();
  }
  if (!unavailable) UpdateQuickButtons(gameNow);
  UpdatePower();
  UpdateResources();
  UpdateTimer(gameNow);
  UpdateMarker();
  const ObjectHandle building = SelectionManager::SelectedBuilding();
  const int32_t type = building != object_handle::kNone && SelectionManager::services.buildingType
                           ? SelectionManager::services.buildingType(building)
                           : -1;
  // When the selected building's type changes, a command button still held down is let go, so a
  // press begun for one type is not carried over to the next.
  if (type != watchedBuildingType_) {
    for (int32_t id = 35; id <= 46; ++id)
      if (auto* button = dynamic_cast<UIButton*>(Control(id)); button && button->pressed) button->Release(false, 0);
    watchedBuildingType_ = type;
  }
  // Worked out at the end, so the fades in this call used the step of the frame before. 16 ms give
  // 0.128; a fade in, at twice that, goes from clear to full in four frames.
  frameStep_ = float(ElapsedTicks(gameNow, lastTime_ == 0 ? gameNow : lastTime_)) * 0.008f;
  lastTime_ = gameNow;
}

void MainHud::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // Relies on the button events being numbered in one unbroken range from clicked to mouse leave.
  if (!widget || kind < kEventButtonClicked || kind > kEventButtonMouseLeave) return;
  // CommandButtons sees every button event, disabled widgets included; the quick actions below
  // answer only to a click on an enabled one.
  CommandButtons::OnCommand(*this, kind, widget->id, uint32_t(arg));
  if (kind != kEventButtonClicked || widget->disabled) return;
  switch (widget->id) {
    case 28: SelectNextIdleUnit(); break;
    case 31: SelectNextDamagedBuilding(); break;
    case 32: JumpToNextAttackAlert(); break;
    default: break;
  }
}

void MainHud::OnLButtonDown(float x, float y, uint32_t modifiers) {
  const bool alternate = MinimapOrders::services.alternateButtons && MinimapOrders::services.alternateButtons();
  // With the alternate buttons, a press that gives an order on the minimap is used up: neither the
  // widgets nor the normal minimap press get it.
  if (alternate && MinimapOrders::OrderAtPress(*this, x, y)) return;
  UIScreen::OnLButtonDown(x, y, modifiers);
  MinimapOrders::OnLeftButtonDown(*this, x, y);
}

void MainHud::OnLButtonUp(float x, float y, uint32_t modifiers) {
  UIScreen::OnLButtonUp(x, y, modifiers);
  MinimapOrders::OnLeftButtonUp(*this, x, y);
}

void MainHud::OnRButtonUp(float x, float y, uint32_t modifiers) {
  UIScreen::OnRButtonUp(x, y, modifiers);
  MinimapOrders::OnRightButtonUp(*this, x, y);
}

void MainHud::OnMouseMove(float x, float y, uint32_t modifiers) {
  UIScreen::OnMouseMove(x, y, modifiers);
  MinimapOrders::OnMouseMove(*this, x, y);
}

void MainHud::UpdateUpkeep() {
  ShowEnableHud(Control(0), true);
  const int32_t mode = services.gameMode ? services.gameMode() : 0;
  const int32_t network = services.networkMode ? services.networkMode() : 0;
  const bool replay = services.replayPlaying && services.replayPlaying();
  if (UIWidget* w = Control(1)) {
    w->Show();
    // Control 2 is enabled in exactly the cases where control 1 is not, with one overlap: during a
    // replay with no network and a mode other than 2, both are enabled.
    if (network == 0 && mode != 2) w->Enable();
    else w->Disable();
  }
  if (UIWidget* w = Control(2)) {
    w->Show();
    if (network != 0 || replay || mode == 2) w->Enable();
    else w->Disable();
  }
  ShowEnableHud(Control(29), true);
  const bool queue = services.orderQueueMode && services.orderQueueMode();
  // The pictures without the queue, 28 and 30, are the same ones the skin table gives control
  // 1935, so the first frame after a side change does not alter its look.
  if (UIWidget* w = Control(1935)) SetWidgetImage(w, side_ == 2 ? (queue ? 27 : 28) : (queue ? 29 : 30));
}

void MainHud::UpdateQuickButton(int32_t id, bool available, int32_t flashImage, bool fade) {
  UIWidget* w = Control(id);
  if (!w) return;
  w->Show();
  if (available) {
    // Asked before Enable: the disabled flag still holds last frame's state, so the flash starts
    // only when the button becomes available and not again on every frame it stays so.
    if (w->disabled) FlashButton(w, flashImage);
    w->Enable();
  } else {
    w->Disable();
    // Puts the normal picture back at once; otherwise a greyed button could go on blinking until
    // its time ran out.
    StopButtonFlash(w);
  }
  if (fade) FadeWidget(w, true);
}

void MainHud::UpdateQuickButtons(uint32_t now) {
  const int32_t player = HudLocalPlayer();
  const bool idle = services.firstIdleUnit && services.firstIdleUnit(player) != object_handle::kNone;
  UpdateQuickButton(28, idle, side_ == 2 ? 840 : 844, true);
  const bool damaged = services.firstDamagedBuilding && services.firstDamagedBuilding(player) != object_handle::kNone;
  UpdateQuickButton(31, damaged, side_ == 2 ? 839 : 846, false);
  const bool alert = HudAlerts::Global().AnyAttackAlert();
  UpdateQuickButton(32, alert, side_ == 2 ? 838 : 841, false);
  for (int32_t id : {33, 34, 1935}) ShowEnableHud(Control(id), true);
  UpdateFlashes(now);
}

// Whose numbers the HUD shows. Players see their own; for an observer the first selected unit
// decides, then the selected building, and -1 means nobody, which the readouts turn into empty
// values.
int32_t MainHud::WatchedPlayer() const {
  const int32_t local = HudLocalPlayer();
  if (!services.playerTeam || services.playerTeam(local) != SelectionManager::kObserverTeam) return local;
  // An observer watches whoever owns what is selected.
  if (SelectionManager::SelectionCount() > 0 && SelectionManager::services.unitOwner)
    return SelectionManager::services.unitOwner(SelectionManager::SelectedUnit(0));
  const ObjectHandle building = SelectionManager::SelectedBuilding();
  if (building != object_handle::kNone && SelectionManager::services.buildingOwner)
    return SelectionManager::services.buildingOwner(building);
  return -1;
}

void MainHud::UpdatePower() {
  Resources r;
  const int32_t player = WatchedPlayer();
  const bool known = player >= 0 && services.playerResources && services.playerResources(player, r);
  // Clamped to the 21 pips there are, controls 7 to 27. With 5 units, 7 to 11 are lit and 12 to 27
  // hidden; 30 units light them all.
  const int32_t n = known ? std::clamp(r.powerUnits, 0, 21) : 0;
  // The pips are only laid out again when the number changes.
  if (n == pips_) return;
  pips_ = n;
  for (int32_t i = 0; i < 21; ++i) {
    UIWidget* pip = Control(7 + i);
    if (!pip) continue;
    if (i < n) pip->SetColor(Z_Color(0xFFFFFFFFu));
    ShowEnableHud(pip, i < n);
  }
  if (UIWidget* display = Control(6)) display->Show();
}

void MainHud::UpdateResources() {
  Resources r;
  const int32_t player = WatchedPlayer();
  // Set back to defaults after a failed read, so that nothing the hook may have partly filled in
  // reaches the labels.
  if (!(player >= 0 && services.playerResources && services.playerResources(player, r))) r = Resources{};
  if (r.food != shownFood_) {
    shownFood_ = r.food;
    SetHudLabel(Control(4), HudNumber(r.food));
  }
  if (r.ore != shownOre_) {
    shownOre_ = r.ore;
    SetHudLabel(Control(3), HudNumber(r.ore));
  }
  // Both numbers share one label, for example "12/50", so a change in either one rewrites it.
  if (r.populationUsed != shownUsed_ || r.populationCap != shownCap_) {
    shownUsed_ = r.populationUsed;
    shownCap_ = r.populationCap;
    SetHudLabel(Control(5), HudNumber(r.populationUsed) + u"/" + HudNumber(r.populationCap));
  }
  for (int32_t id : {214, 215, 216}) ShowEnableHud(Control(id), true);
}

// ---------------------------------------------------------------------------
// The countdown timer

void MainHud::StartScriptTimer() {
  // The time is counted from this moment; an older lastUpdate would take the time before the start
  // off the countdown as well.
  timer.lastUpdate = HudNow();
  timer.running = 1;
  timer.paused = 0;
}

void MainHud::TimerStartScriptTimer(int32_t minutes) {
  // Less than a minute is ignored, and a timer already running goes on undisturbed.
  if (minutes < 1) return;
  timer.timeLimitMode = 0;
  catapultTimer_ = 0;
  followsScript_ = 0;
  readyNotice_ = 0;
  // Multiplied in 64 bits because 71583 minutes make 4294980000 ms, just over what 32 bits hold;
  // such values stop at the largest one instead of wrapping round to a short time.
  const uint64_t ms = uint64_t(uint32_t(minutes)) * 60000u;
  timer.remaining = uint32_t(std::min<uint64_t>(ms, 0xFFFFFFFFu));
  StartScriptTimer();
}

void MainHud::SetCatapultCountdown(int32_t remainingMs) {
  followsScript_ = 0;
  // A negative value stops the countdown and leaves the remaining time alone; zero or more starts
  // it again from the value given.
  if (remainingMs < 0) {
    timer.running = 0;
    catapultTimer_ = 0;
    return;
  }
  // The countdown reaching 0 puts the ready notice up; a shot takes it down.
  if (remainingMs == 0 && catapultTimer_ && timer.remaining > 0) readyNotice_ = 1;
  timer.remaining = uint32_t(remainingMs);
  timer.timeLimitMode = 0;
  catapultTimer_ = 1;
  StartScriptTimer();
}

// Only reads the timer and changes nothing. With 5000 ms left at time 1000, time 4000 gives 2000,
// and from 6000 on the answer is 0 rather than an unsigned number wrapped below zero.
uint32_t MainHud::TimerValueAt(uint32_t gameTime) const {
  if (!timer.running || timer.paused) return timer.remaining;
  const uint32_t since = ElapsedTicks(gameTime, timer.lastUpdate);
  return since >= timer.remaining ? 0 : timer.remaining - since;
}

void MainHud::FormatTime(uint32_t ms, char16_t* out, uint32_t size) {
  // Part seconds are dropped: 65999 ms reads "01:05". From one hour on the hours lead, so 3725000
  // ms reads "1:02:05".
  const uint32_t seconds = ms / 1000;
  const uint32_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  char text[32];
  if (hours > 0) std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, rest);
  else std::snprintf(text, sizeof text, "%02u:%02u", minutes, rest);
  uint32_t i = 0;
  // Stops one short of size to leave room for the terminator; a size of 0 writes nothing at all.
  for (; text[i] && i + 1 < size; ++i) out[i] = char16_t(text[i]);
  if (size > 0) out[i] = 0;
}

// The script's timer lives with the script (its conditions read it in the
// tick, and saved games keep it there); the label follows it from each
// start or pause until its stop. The last one to set the timer wins: a
// catapult countdown after the script's start takes the label back.
void MainHud::FollowScriptTimer(uint32_t now) {
  ScriptTimerReading r;
  if (!services.scriptTimer || !services.scriptTimer(r)) return;
  // A reference, not a copy: changed has to be worked out before the new reading is stored,
  // because afterwards seen and r are equal.
  const ScriptTimerReading& seen = seenScriptTimer_;
  const bool changed = r.running != seen.running || r.paused != seen.paused || r.changedAt != seen.changedAt;
  seenScriptTimer_ = r;
  // Only a change in a running timer takes the label over. That is why a catapult countdown keeps
  // it while the script's timer merely ticks on, although its remaining time differs at each
  // reading.
  if (changed && r.running) {
    if (!followsScript_ && services.trace) {
      char text[64];
      std::snprintf(text, sizeof text, "timer shows the script's, %u ms", r.remaining);
      services.trace("hud", text);
    }
    followsScript_ = 1;
    catapultTimer_ = 0;
    readyNotice_ = 0;
    timer.timeLimitMode = 0;
  }
  if (!followsScript_) return;
  timer.remaining = r.remaining;
  timer.running = r.running ? 1 : 0;
  timer.paused = r.paused ? 1 : 0;
  // Stamped with this frame's time so that UpdateTimer, which calls TimerValueAt right after this,
  // does not take the elapsed time off a second time.
  timer.lastUpdate = now;
  // Let go only after the stop has been copied into timer, so the label is hidden in this same
  // frame.
  if (!r.running) followsScript_ = 0;
}

void MainHud::UpdateTimer(uint32_t now) {
  FollowScriptTimer(now);
  auto* label = dynamic_cast<UILabel*>(Control(1881));
  // First half of the frame's fade; FadeLabel further down adds two steps back when there is a
  // time to show.
  FadeLabel(label, false);
  // With nothing to count the label goes at once, without waiting for its fade to end.
  if (!timer.timeLimitMode && !timer.running) {
    if (label) label->Hide();
    timer.lastUpdate = now;
    return;
  }
  // Kept so the step from above 0 to 0 can be recognised: it is true in one frame only, as the
  // next one already starts from 0.
  const uint32_t before = timer.remaining;
  if (timer.running && !timer.paused) timer.remaining = TimerValueAt(now);
  // The time limit is shown directly from its hook, with a negative or missing value as 0, and
  // does not change timer.remaining.
  const uint32_t value = timer.timeLimitMode
                             ? uint32_t(std::max(services.timeLimitRemaining ? services.timeLimitRemaining() : 0, 0))
                             : timer.remaining;
  // The catapult's countdown reaching 0 puts the ready notice up.
  if (catapultTimer_ && timer.running && before > 0 && timer.remaining == 0) readyNotice_ = 1;
  // Moved on together with remaining, so each stretch of time is taken off once.
  timer.lastUpdate = now;
  // Comes after the counting: the timer runs on correctly even when the control is missing.
  if (!label) return;
  FadeLabel(label, true);
  if (readyNotice_) {
    Z_String ready;
    // The built-in word is used when there is no text table or it lacks this entry.
    if (!GetTextTable() || !Z_TextTable::GetText(GetTextTable(), kReadyText, ready)) ready = Z_String(u"Ready");
    label->SetText(ready);
  } else {
    char16_t text[24];
    FormatTime(value, text, 24);
    label->SetText(Z_String(text));
  }
  // White with 30 s or more left; below, a blink between white and red.
  Z_Color colour(0xFFFFFFFFu);
  if (value < 30000) {
    // One step per call, 25 up and 25 down, so the pace of the blink follows the frame rate and
    // not the clock. Step 10, for example, mixes the colours by 10/25, or 0.4.
    blinkStep_ += blinkDirection_;
    if (blinkStep_ >= 25) {
      blinkStep_ = 25;
      blinkDirection_ = -1;
    } else if (blinkStep_ <= 0) {
      blinkStep_ = 0;
      blinkDirection_ = 1;
    }
    Z_Color::Lerp(Z_Color(0xFFFFFFFFu), Z_Color(0xFFFF0000u), colour, float(blinkStep_) / 25.0f);
  }
  // The fade lives in the text colour's alpha, so it is carried over; the solid colours above
  // would otherwise make the label fully visible at once.
  colour.SetAlpha(AlphaOf(label->textColor));
  label->SetTextColor(colour);
}

// ---------------------------------------------------------------------------
// The marker

void MainHud::UpdateMarker() {
  UIWidget* marker = Control(238);
  if (!marker) return;
  float x = 0.0f, y = 0.0f;
  bool other = false;
  if (!services.targetMarker || !services.targetMarker(x, y, other)) {
    ShowEnableHud(marker, false);
    return;
  }
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // Turns pixels into fractions of the screen and centres the widget: x 960 on a 1920 wide screen
  // with a width of 0.05 gives 0.5 - 0.025 = 0.475. Before the screen has a size the old position
  // stays, which avoids dividing by 0.
  if (w > 0 && h > 0) marker->SetPosition(x / float(w) - marker->width * 0.5f, y / float(h) - marker->height * 0.5f);
  if (other) SetWidgetImage(marker, side_ == 2 ? 188 : 220);
  ShowEnableHud(marker, true);
  // Set again on each frame the marker is up.
  GameMouse::Cursors().SetShape(9);
}

// ---------------------------------------------------------------------------
// Flashes

bool MainHud::IsFlashing(const UIWidget* button) const {
  // A flashImage of -1 marks a free record, so its button pointer means nothing and is not
  // compared.
  for (const Flash& f : flashes_)
    if (f.flashImage != -1 && f.button == button) return true;
  return false;
}

bool MainHud::FlashButton(UIWidget* button, int32_t flashImage) {
  // A second record for the same button would save the flash picture as its normal one and leave
  // that on the button at the end. Negative images are refused because -1 marks a free record.
  if (!button || flashImage < 0 || IsFlashing(button)) return false;
  for (Flash& f : flashes_) {
    if (f.flashImage != -1) continue;
    const uint32_t now = HudNow();
    // The normal picture is read here, before the next line replaces it. Started at 10000, the
    // flash picture shows until 10500, the two then swap every 500 ms, and the flash ends at
    // 14000.
    f = Flash{button, flashImage, WidgetImage(button), kFlashInterval, kFlashDuration, now, now + kFlashInterval, true};
    SetWidgetImage(button, flashImage);
    return true;
  }
  // All records are taken: the button simply does not flash.
  return false;
}

void MainHud::StopButtonFlash(UIWidget* button) {
  for (Flash& f : flashes_) {
    if (f.flashImage == -1 || f.button != button) continue;
    SetWidgetImage(f.button, f.normalImage);
    f = Flash{};
  }
}

void MainHud::UpdateFlashes(uint32_t now) {
  // Every record is visited: one that ended early leaves a gap the later
  // ones must not hide behind.
  for (Flash& f : flashes_) {
    if (f.flashImage == -1) continue;
    // Checked before the swap, so the last change always puts the normal picture back, whichever
    // one was showing.
    if (ElapsedTicks(now, f.start) >= f.duration) {
      SetWidgetImage(f.button, f.normalImage);
      f = Flash{};
    } else if (int32_t(now - f.nextToggle) >= 0) {
      // The signed difference also holds when the clock wraps: with nextToggle 0xFFFFFF00 and now
      // 0x10 it is 272, so the swap is due.
      f.showingFlash = !f.showingFlash;
      SetWidgetImage(f.button, f.showingFlash ? f.flashImage : f.normalImage);
      // Counted from this frame, not from the time due: a swap due at 10500 but made at 10516 puts
      // the next one at 11016, and a long gap brings one swap instead of a burst.
      f.nextToggle = now + f.interval;
    }
  }
}

// ---------------------------------------------------------------------------
// Quick actions

void MainHud::CentreCamera(float x, float y) {
  // The hook, when set, takes the place of the camera entirely.
  if (services.centreCamera) {
    services.centreCamera(x, y);
    return;
  }
  GameCamera& camera = GameCamera::Instance();
  // Following is ended before the new target is set, so the jump is not competing with an object
  // the camera was tied to.
  camera.StopFollowing();
  camera.SetTarget(x, y);
}

void MainHud::JumpToRecentAlert() {
  float x = 0.0f, y = 0.0f;
  if (HudAlerts::Global().NextRecentAlert(x, y)) CentreCamera(x, y);
}

void MainHud::SelectNextIdleUnit() {
  if (!services.nextIdleUnit) return;
  const ObjectHandle unit = services.nextIdleUnit(HudLocalPlayer());
  // Returns before anything is deselected, so the player's selection survives when there is no
  // idle unit.
  if (unit == object_handle::kNone) return;
  SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectBuilding(false);
  SelectionManager::SelectUnit(unit, true);
  float x = 0.0f, y = 0.0f;
  // The unit is selected even if its position cannot be had; only the camera stays where it is.
  if (services.position && services.position(unit, x, y)) CentreCamera(x, y);
}

void MainHud::SelectNextDamagedBuilding() {
  if (!services.nextDamagedBuilding) return;
  const ObjectHandle building = services.nextDamagedBuilding(HudLocalPlayer());
  // As with the idle units, finding nothing leaves the selection untouched.
  if (building == object_handle::kNone) return;
  SelectionManager::DeselectAllUnits();
  SelectionManager::SelectBuilding(building);
  float x = 0.0f, y = 0.0f;
  if (services.position && services.position(building, x, y)) CentreCamera(x, y);
}

void MainHud::JumpToNextAttackAlert() {
  float x = 0.0f, y = 0.0f;
  if (HudAlerts::Global().NextAttackAlert(x, y)) CentreCamera(x, y);
}

// ---------------------------------------------------------------------------
// The minimap frame

void MainHud::SetCameraBoundary(const float rect[4]) {
  for (int i = 0; i < 4; ++i) cameraBoundary[i] = rect[i];
  ShowEnableHud(Control(29), true);
  Minimap& minimap = Minimap::Global();
  // The picture is redrawn for the new mapping (and after a device reset,
  // which lays the HUD out again).
  if (minimap.HasMap()) {
    minimap.SetBoundary(cameraBoundary);
    minimap.Refresh(true);
  } else {
    minimap.Init(cameraBoundary);
  }
}

bool MainHud::MinimapRect(float out[4]) const {
  const UIWidget* frame = Control(29);
  // Written as "not greater than 0" so that a NaN size is refused too. On false, out has not been
  // written.
  if (!frame || !(frame->width > 0.0f) || !(frame->height > 0.0f)) return false;
  out[0] = frame->position.x;
  out[1] = frame->position.y;
  out[2] = frame->width;
  out[3] = frame->height;
  return true;
}

void MainHud::DestroySelectedBuilding(ObjectHandle building) {
  // Works only while a confirmation is pending; a call refused here or by the owner test below
  // leaves confirmPending as it was.
  if (building == object_handle::kNone || !confirmPending) return;
  const int32_t owner =
      SelectionManager::services.buildingOwner ? SelectionManager::services.buildingOwner(building) : -1;
  // The test for a negative owner is needed on its own: without a local player both sides of the
  // comparison would be -1 and match.
  if (owner < 0 || owner != HudLocalPlayer()) return;
  // Read while the building still exists, since the hook that destroys it wants to know whether it
  // was still in state 0.
  const bool beforeComplete = services.buildingState && services.buildingState(building) == 0;
  if (services.destroyBuilding) services.destroyBuilding(building, beforeComplete);
  SelectionManager::DeselectBuilding(false);
  confirmPending = 0;
}

void MainHud::SetGlobalSpellTarget(bool armed) {
  // The selection is emptied whether the target is armed or not. Arming depends on it, because
  // UpdateSelectionState sets globalSpellTarget back to 0 as soon as units, a building or an
  // object are selected.
  SelectionManager::DeselectAllUnits();
  SelectionManager::DeselectBuilding(false);
  SelectionManager::DeselectObject(false);
  globalSpellTarget = armed ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Availability

bool MainHud::MeetsBuildingTechLevel(int32_t type) {
  if (type == -1) return false;
  // Missing hooks count as level 0 on both sides, so without them every type except -1 passes.
  const int32_t required = services.buildingRequiredLevel ? services.buildingRequiredLevel(type) : 0;
  const int32_t level = services.playerTechLevel ? services.playerTechLevel(HudLocalPlayer()) : 0;
  return level >= required;
}

bool MainHud::MeetsUnitTechLevel(int32_t type) {
  if (type == -1) return false;
  const int32_t required = services.unitRequiredLevel ? services.unitRequiredLevel(type) : 0;
  const int32_t level = services.playerTechLevel ? services.playerTechLevel(HudLocalPlayer()) : 0;
  return level >= required;
}

// ---------------------------------------------------------------------------
// The selection context

int32_t MainHud::BuildingKeyContext(int32_t type) {
  // Type 4 gives context 6, for example; types 0 and 25 have none, and neither has a number
  // outside the table.
  return type >= 0 && type < 38 ? kBuildingContexts[type] : -1;
}

void MainHud::RefreshSelectionPanels() { SelectionInfoPanel::Refresh(*this); }
void MainHud::RefreshCommandButtons() { CommandButtons::Refresh(*this); }

// Keeps at most one selection context on top of the input stack, in step with what is selected,
// and drops flags that no longer fit the selection. It is made to be called over and over: with an
// unchanged selection it neither pops nor pushes.
void MainHud::UpdateSelectionState() {
  using Stack = InputContextStack;
  const auto isMenuContext = [](int32_t c) { return c >= Stack::kWindow && c <= Stack::kKeyCapture; };
  const int32_t before = Stack::Top();
  // A selection context on top is taken off; below it lies the battle's or
  // a menu's.
  const bool popTop = before != Stack::kBattle && !isMenuContext(before) && Stack::Depth() > 1;
  // The layer that will be on top once the old selection context is gone; the new one is judged
  // against this.
  const int32_t under = popTop ? Stack::Below(1) : before;
  const SelectionKind kind = SelectionManager::GetSelectionKind();
  int32_t context = -1;
  bool more = true;
  switch (kind) {
    case SelectionKind::kBuilding: {
      const ObjectHandle building = SelectionManager::SelectedBuilding();
      const int32_t type = SelectionManager::services.buildingType ? SelectionManager::services.buildingType(building)
                                                                   : -1;
      // A building type without a context sets more to false, which ends the method after the
      // stack has been dealt with.
      context = BuildingKeyContext(type);
      more = context != -1;
      break;
    }
    case SelectionKind::kWorkers: context = Stack::kBuilders; break;
    case SelectionKind::kOneUnit:
    case SelectionKind::kUnits: context = Stack::kUnits; break;
    case SelectionKind::kGlobalSpell:
      context = side_ == 1 ? Stack::kSpellSide1 : side_ == 2 ? Stack::kSpellSide2 : -1;
      break;
    default: break;
  }
  // Nothing is pushed over a menu's context, or the selection's keys would come before the menu's.
  // With kUnits on top and the selection now empty, wanted is -1, so the pop below runs and the
  // push does not.
  const int32_t wanted = more && context >= 0 && !isMenuContext(under) ? context : -1;
  // The same context again changes nothing: it stays rather than being
  // taken off and put back every frame.
  if (popTop && wanted != before) Stack::Pop();
  if (wanted >= 0 && (!popTop || wanted != before)) Stack::Push(wanted);
  // Here the selected building has no key context, and both flags below stay as they are.
  if (!more) return;
  if (kind == SelectionKind::kBuilding || kind == SelectionKind::kWorkers || kind == SelectionKind::kOneUnit ||
      kind == SelectionKind::kUnits || kind == SelectionKind::kObject)
    globalSpellTarget = 0;
  // A pending confirmation belongs to a selected building and lapses with any other kind of
  // selection.
  if (kind != SelectionKind::kBuilding) confirmPending = 0;
}
