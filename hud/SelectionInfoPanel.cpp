/*
 * Fills the selection area of the battle screen. Refresh first asks every control of the area to
 * fade out, then the page for the current selection kind writes its contents and fades its own
 * controls back in, so whatever no page claims disappears by itself. Pages read the game through
 * the services table, and a fact that can't be read leaves its controls fading. The group page
 * number, the status icon table and the shown unit type are static and shared by the pages; the
 * unit type goes on to the move queue at the end.
 */
#include "hud/SelectionInfoPanel.h"

#include <algorithm>

#include "control/SelectionManager.h"
#include "foundation/Z_String.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "ui/HealthColor.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIProgressBar.h"
#include "ui/UIWidget.h"

HudPanelServices SelectionInfoPanel::services;
// Page of the group grid, from 0, with 16 units to a page. It outlives a Refresh, and
// ShowUnitGroup brings it back into range.
uint32_t SelectionInfoPanel::groupPage = 0;
// Entry i describes the icon in control 75 + i.
SelectionInfoPanel::StatusIcon SelectionInfoPanel::statusIcons[14];
// Stays -1 unless a page with a unit was filled in this pass.
int32_t SelectionInfoPanel::pageUnitType = -1;

namespace {

using Unit = HudPanelServices::UnitFacts;
using Building = HudPanelServices::BuildingFacts;
using Object = HudPanelServices::ObjectFacts;

// The grid's controls are four runs of 16 ids, starting at 103, 333, 135 and 198; a slot's control
// is the start plus the slot number.
constexpr int32_t kGridSlots = 16;
const Z_Color kBuildingAlert{1.0f, 0.5f, 0.0f, 1.0f};
constexpr uint32_t kExperienceColour = 0xFF0080FFu;
constexpr uint32_t kSpellChargeColour = 0xFF00FFF0u;
const Z_Color kUnitAlert{0.77f, 0.25f, 0.99f, 1.0f};

// Every control of the area, as runs of ids.
struct Run {
  int32_t first, last;
};
// Both ends of a run belong to it. A control that a page shows must be listed here, or it would
// stay up after the selection changes.
constexpr Run kArea[] = {{47, 57},     {62, 67},     {71, 94},     {103, 118},   {135, 150},   {192, 192},
                         {196, 213},   {217, 222},   {333, 348},   {1649, 1650}, {1690, 1690}, {1700, 1704},
                         {1926, 1927}, {1936, 1936}, {1995, 2002}, {2042, 2042}, {2084, 2088}, {2091, 2091}};

int32_t LocalPlayer() { return MainHud::services.localPlayer ? MainHud::services.localPlayer() : -1; }

float AlphaOfColour(const Z_Color& c) { return float((c.argb >> 24) & 0xFFu) / 255.0f; }

Z_Color WithAlpha(Z_Color c, float a) {
  c.SetAlpha(a);
  return c;
}

void SetImage(UIWidget* w, int32_t image) {
  // A null widget fails both casts, so the result of hud.Control can be passed in unchecked. The
  // image is set when it differs, not on every pass.
  if (auto* label = dynamic_cast<UILabel*>(w)) {
    if (label->imageIndex != image) label->SetImageIndex(image);
  } else if (auto* picture = dynamic_cast<UIImage*>(w)) {
    if (picture->imageIndex != image) picture->SetImageIndex(image);
  }
}

void SetText(UIWidget* w, const Z_String& text) {
  if (auto* label = dynamic_cast<UILabel*>(w)) label->SetText(text);
}

void SetText(UIWidget* w, const std::u16string& text) { SetText(w, Z_String(text.empty() ? u" " : text.c_str())); }

// The widget's colour (its disabled colour while disabled) takes the RGB of
// c and keeps the alpha the fades gave it.
void SetColourKeepAlpha(UIWidget* w, const Z_Color& c) {
  if (!w) return;
  if (w->disabled) w->SetDisabledColor(WithAlpha(c, AlphaOfColour(w->disabledColor)));
  else w->SetColor(WithAlpha(c, AlphaOfColour(w->color)));
}

void SetTextColourKeepAlpha(UIWidget* w, const Z_Color& c) {
  auto* label = dynamic_cast<UILabel*>(w);
  if (!label) return;
  if (label->disabled) label->SetDisabledTextColor(WithAlpha(c, AlphaOfColour(label->disabledTextColor)));
  else label->SetTextColor(WithAlpha(c, AlphaOfColour(label->textColor)));
}

void SetBar(UIWidget* w, const Z_Color& colour, float value) {
  // The colour goes to whatever widget it is, the value to a progress bar alone.
  SetColourKeepAlpha(w, colour);
  if (auto* bar = dynamic_cast<UIProgressBar*>(w)) bar->SetValue(value);
}

float Pulse(int32_t which) {
  return SelectionInfoPanel::services.pulse ? SelectionInfoPanel::services.pulse(which) : 1.0f;
}

bool UnitFacts(ObjectHandle h, Unit& out) {
  // On false the facts in out are not to be used; callers leave their controls alone then.
  return h != object_handle::kNone && SelectionInfoPanel::services.unit && SelectionInfoPanel::services.unit(h, out);
}

ObjectHandle FirstSelected() { return SelectionManager::SelectedUnit(0); }

// A maximum of 0 gives an empty bar instead of a division by 0. The result is not capped at 1.
float Fraction(float v, float max) { return max > 0.0f ? v / max : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// Fades and formats

void SelectionInfoPanel::FadeWidget(MainHud& hud, UIWidget* w, bool show, bool greyed) {
  if (!w) return;
  if (!show) {
    if (w->hidden) return;
    hud.FadeWidget(w, false);
    return;
  }
  w->Show();
  // The state is settled before the colour is read, because a disabled widget has a separate
  // colour with its own alpha, and the fade has to go on from the one in use.
  if (greyed && !w->disabled) w->Disable();
  else if (!greyed && w->disabled) w->Enable();
  // In a Refresh pass FadeOutAll has already asked this control to fade out, so the gain here has
  // to outweigh that for the control to appear. A frame step of 0.05 takes an alpha of 0.2 to 0.3.
  const float step = 2.0f * hud.FrameStep();
  const Z_Color c = w->disabled ? w->disabledColor : w->color;
  float a = AlphaOfColour(c);
  if (greyed) {
    // Greyed controls stop at half alpha; one that is already above it is not brought down here.
    if (a >= 0.5f) return;
    a = std::min(a + step, 0.5f);
  } else {
    if (a >= 1.0f) return;
    a = std::min(a + step, 1.0f);
  }
  if (w->disabled) w->SetDisabledColor(WithAlpha(c, a));
  else w->SetColor(WithAlpha(c, a));
}

void SelectionInfoPanel::FadeLabel(MainHud& hud, UIWidget* w, bool show, bool greyed) {
  auto* label = dynamic_cast<UILabel*>(w);
  // A plain label fades through its text colour. Buttons and widgets that are no label fade
  // through the widget colour instead.
  if (!label || dynamic_cast<UIButton*>(w)) {
    FadeWidget(hud, w, show, greyed);
    return;
  }
  if (!show) {
    hud.FadeLabel(label, false);
    return;
  }
  label->Show();
  if (greyed && !label->disabled) label->Disable();
  else if (!greyed && label->disabled) label->Enable();
  const Z_Color c = label->disabled ? label->disabledTextColor : label->textColor;
  const float top = greyed ? 0.5f : 1.0f;
  float a = AlphaOfColour(c);
  if (a >= top) return;
  a = std::min(a + 2.0f * hud.FrameStep(), top);
  if (label->disabled) label->SetDisabledTextColor(WithAlpha(c, a));
  else label->SetTextColor(WithAlpha(c, a));
}

void SelectionInfoPanel::Fade(MainHud& hud, int32_t id, bool show, bool greyed) {
  UIWidget* w = hud.Control(id);
  // Nothing happens to a hidden widget that fades out.
  if (!w || (!show && w->hidden)) return;
  if (dynamic_cast<UILabel*>(w) && !dynamic_cast<UIButton*>(w)) FadeLabel(hud, w, show, greyed);
  else FadeWidget(hud, w, show, greyed);
}

uint32_t SelectionInfoPanel::ShownAmount(float v, bool rounded) {
  // Negative, NaN and out-of-range values would be undefined as unsigned.
  if (!(v > 0.0f)) return 0;
  // Rounded, 12.5 shows as 13; unrounded, 12.9 shows as 12.
  if (rounded) v += 0.5f;
  // 4294967040 is 2^32 - 256, the largest float below 2^32. Anything above it would not fit the
  // cast.
  if (v >= 4294967040.0f) return 4294967040u;
  return uint32_t(v);
}

void SelectionInfoPanel::SetPair(MainHud& hud, int32_t id, float current, float maximum) {
  uint32_t shown = ShownAmount(current, false);
  // A current value below 1 still reads as 1, so 0.4 of 250 shows "1/250" and not "0/250". The
  // maximum is not raised this way.
  if (shown == 0) shown = 1;
  SetText(hud.Control(id), Z_String(u"%u/%u", shown, ShownAmount(maximum, false)));
}

void SelectionInfoPanel::ShowBonus(MainHud& hud, int32_t id, float bonus) {
  // Zero and NaN leave the control fading out. NaN passes the first test, as it differs from 0,
  // and is caught by the second, as it differs from itself.
  if (!(bonus != 0.0f) || bonus != bonus) return;
  // The sign is written by the text, so the amount is taken positive: -2.6 shows as " - 3".
  const uint32_t amount = ShownAmount(bonus > 0.0f ? bonus : -bonus, true);
  UIWidget* w = hud.Control(id);
  if (bonus > 0.0f) {
    SetText(w, Z_String(u" + %u", amount));
    SetTextColourKeepAlpha(w, Z_Color(0.0f, 1.0f, 0.0f, 1.0f));
  } else {
    SetText(w, Z_String(u" - %u", amount));
    SetTextColourKeepAlpha(w, Z_Color(1.0f, 0.0f, 0.0f, 1.0f));
  }
  Fade(hud, id, true);
}

Z_Color SelectionInfoPanel::HealthColour(float fraction) {
  const int32_t low = services.lowHealthPercent ? services.lowHealthPercent() : 0;
  const int32_t medium = services.mediumHealthPercent ? services.mediumHealthPercent() : 0;
  return health_color::Of(fraction, low, medium);
}

int32_t SelectionInfoPanel::GetRankIcon(int32_t side, int32_t rank) {
  static constexpr int32_t kSide1[4] = {77, 76, 65, 66}, kSide2[4] = {64, 63, 61, 62};
  // The rank indexes four-entry tables, so it is checked first; -1 stands for no icon.
  if (rank < 0 || rank > 3) return -1;
  if (side == 1) return kSide1[rank];
  if (side == 2) return kSide2[rank];
  return -1;
}

// ---------------------------------------------------------------------------
// The frame

void SelectionInfoPanel::Reset() {
  groupPage = 0;
  pageUnitType = -1;
  for (StatusIcon& s : statusIcons) s = StatusIcon{};
}

void SelectionInfoPanel::FadeOutAll(MainHud& hud) {
  for (const Run& r : kArea)
    for (int32_t id = r.first; id <= r.last; ++id) Fade(hud, id, false);
}

void SelectionInfoPanel::Refresh(MainHud& hud) {
  // This has to come before the page is filled: the pages raise only what they show and rely on
  // the rest having been told to fade.
  FadeOutAll(hud);
  // Cleared up front, so a page that returns early, or one without a unit, leaves no type from the
  // last pass.
  pageUnitType = -1;
  // While paused no page is filled, so the area fades away and the move queue gets no type.
  if (MainHud::services.paused && MainHud::services.paused()) {
    InGameInterface::moveQueueUnitType = -1;
    return;
  }
  switch (SelectionManager::GetSelectionKind()) {
    case SelectionKind::kBuilding: ShowBuildingInfo(hud); break;
    case SelectionKind::kWorkers: ShowWorkerPanel(hud); break;
    case SelectionKind::kOneUnit: ShowUnitInfo(hud); break;
    case SelectionKind::kUnits: ShowUnitGroup(hud); break;
    case SelectionKind::kObject: ShowObjectInfo(hud); break;
    default: break;
  }
  // The move queue shows the waypoints of the shown unit page's type.
  InGameInterface::moveQueueUnitType = pageUnitType;
}

void SelectionInfoPanel::ShowObjectInfo(MainHud& hud) {
  const ObjectHandle h = SelectionManager::SelectedObject();
  Object o;
  if (h == object_handle::kNone || !services.object || !services.object(h, o)) return;
  const int32_t side = hud.Side();
  // An object that is dead or can't be selected gets no portrait, name or health, but its amount
  // below may still show.
  if (o.selectable && !o.dead) {
    SetImage(hud.Control(47), o.portrait);
    SetText(hud.Control(48), o.name);
    SetText(hud.Control(1690), o.description);
    for (int32_t id : {47, 48, 1690}) Fade(hud, id, true);
    if (o.hasHitPoints) {
      const float fraction = Fraction(o.hitPoints, float(o.maxHitPoints));
      SetBar(hud.Control(49), HealthColour(fraction), fraction);
      SetPair(hud, 1936, o.hitPoints, float(o.maxHitPoints));
      for (int32_t id : {49, 1936, 197}) Fade(hud, id, true);
    }
  }
  // The images depend on the local side; an object that matches neither case keeps -1 and shows no
  // amount.
  int32_t icon = -1;
  if (o.resourceKind0) icon = side == 1 ? 938 : 937;
  else if (o.type == 234) icon = side == 1 ? 309 : 294;
  if (icon == -1) return;
  SetImage(hud.Control(62), icon);
  SetText(hud.Control(63), Z_String(u"%u", ShownAmount(o.amount, false)));
  for (int32_t id : {62, 2088, 63}) Fade(hud, id, true);
}

void SelectionInfoPanel::ShowBuildingInfo(MainHud& hud) {
  const ObjectHandle h = SelectionManager::SelectedBuilding();
  Building b;
  if (h == object_handle::kNone || !services.building || !services.building(h, b)) return;
  SetImage(hud.Control(47), b.portrait);
  SetText(hud.Control(48), b.name);
  for (int32_t id : {47, 48, 49, 197, 1936}) Fade(hud, id, true);
  SetBar(hud.Control(49), b.activeTimer ? WithAlpha(kBuildingAlert, Pulse(1)) : HealthColour(b.fraction), b.fraction);
  SetPair(hud, 1936, b.hitPoints, b.maxHitPoints);

  const bool confirming = hud.confirmPending != 0;
  // The confirmation takes the place of the armour and damage figures, so those are faded out and
  // the page below skips whatever would bring them back.
  if (confirming) {
    for (int32_t id : {91, 92, 89, 90, 1927, 1926, 2086, 2088, 2084, 2085}) Fade(hud, id, false);
    SetText(hud.Control(222), services.text ? services.text(220) : std::u16string());
    for (int32_t id : {222, 220, 221}) Fade(hud, id, true);
  } else {
    SetText(hud.Control(92), Z_String(u"%u", ShownAmount(b.armour, true)));
    Fade(hud, 91, true);
    Fade(hud, 92, true);
  }
  // In state 0 the page ends here: no garrison, queue, resource or weapon figures.
  if (b.state == 0) {
    if (!confirming) Fade(hud, 2086, true);
    return;
  }
  if (!confirming && b.garrisonRoom) {
    // There are four garrison places, controls 64 to 67, so the count is limited before it indexes
    // anything.
    const int32_t count = std::clamp(b.garrisonCount, 0, 4);
    // The frame ids are not in sequence with the places, hence a table.
    static constexpr int32_t kFrames[4] = {2002, 1995, 1996, 1997};
    for (int32_t i = 0; i < count; ++i) {
      Unit u;
      // A place whose unit can't be read is passed over and keeps fading out.
      if (!UnitFacts(b.garrison[i], u)) continue;
      SetImage(hud.Control(64 + i), u.portrait);
      const float fraction = Fraction(u.health, u.maxHealth);
      SetBar(hud.Control(1998 + i), HealthColour(fraction), fraction);
      for (int32_t id : {1998 + i, kFrames[i], 64 + i}) Fade(hud, id, true);
    }
    // The places left over get image 465. With a count of 2, places 3 and 2 are filled here and
    // places 0 and 1 hold units.
    for (int32_t i = 3; i >= count; --i) {
      SetImage(hud.Control(64 + i), 465);
      Fade(hud, 64 + i, true);
    }
  }
  const int32_t local = LocalPlayer();
  // The figures below are for the owner's eyes, but a local player of team 10 sees them for any
  // building. Without the team service only the owner does.
  const bool observer = MainHud::services.playerTeam && MainHud::services.playerTeam(local) == 10;
  if (confirming || (b.owner != local && !observer)) return;
  if (b.queueCount > 0) {
    SetBar(hud.Control(51), Z_Color(1.0f, 1.0f, 1.0f, 1.0f), b.progress);
    Fade(hud, 51, true);
    Fade(hud, 196, true);
    // The first queued item sits in control 50 and the next ones in 52 to 57, because 51 is the
    // progress bar. Items past the seventh are not shown.
    static constexpr int32_t kQueue[7] = {50, 52, 53, 54, 55, 56, 57};
    for (int32_t i = 0; i < std::min(b.queueCount, 7); ++i) {
      SetImage(hud.Control(kQueue[i]), b.queuePortrait[i]);
      Fade(hud, kQueue[i], true);
    }
  }
  if (b.resourceFlag) {
    const bool side1 = b.resourceSide == 1;
    SetImage(hud.Control(62), b.resourceFlag == 1 ? (side1 ? 309 : 294) : (side1 ? 938 : 937));
    SetText(hud.Control(63), Z_String(u"%u", ShownAmount(b.resourceLeft, false)));
    for (int32_t id : {62, 63, 2088}) Fade(hud, id, true);
  }
  // Besides the figures, one of three controls tells the cases apart: 2084 for two or more
  // weapons, 2085 for one, 2086 for none.
  if (b.weapons > 0) {
    SetText(hud.Control(92), Z_String(u"%u", ShownAmount(b.armour, true)));
    SetText(hud.Control(90), Z_String(u"%u", ShownAmount(b.damage1, true)));
    for (int32_t id : {91, 92, 89, 90}) Fade(hud, id, true);
    if (b.weapons > 1) {
      SetText(hud.Control(1926), Z_String(u"%u", ShownAmount(b.damage2, false)));
      for (int32_t id : {1927, 1926, 2084}) Fade(hud, id, true);
    } else {
      Fade(hud, 2085, true);
    }
  } else {
    Fade(hud, 2086, true);
  }
}

void SelectionInfoPanel::ShowStatusIcons(MainHud& hud, const Unit& u) {
  // The table is emptied first, so slots not filled in this pass don't keep the entries of the
  // last unit.
  for (StatusIcon& s : statusIcons) s = StatusIcon{};
  int32_t slot = 0;
  const int32_t given = std::clamp(u.iconCount, 0, 14);
  for (int32_t i = 0; i < given && slot < 14; ++i) {
    // Gear icons may fill every slot; the groups after them stop at 12.
    if (u.iconKind[i] != 4 && slot >= 13) break;
    statusIcons[slot] = StatusIcon{u.iconKind[i], u.iconId[i]};
    SetImage(hud.Control(75 + slot), u.iconImage[i]);
    Fade(hud, 75 + slot, true);
    ++slot;
  }
  // The two extra icons share what is left below slot 13. After 12 icons the alert takes slot 12
  // and the condition icon finds no room; after 13 neither is shown.
  if (u.alertWord && slot < 13) {
    statusIcons[slot] = StatusIcon{2, 90};
    SetImage(hud.Control(75 + slot), 90);
    Fade(hud, 75 + slot, true);
    ++slot;
  }
  if (u.conditionB && slot < 13) {
    statusIcons[slot] = StatusIcon{3, 380};
    SetImage(hud.Control(75 + slot), 380);
    Fade(hud, 75 + slot, true);
  }
}

void SelectionInfoPanel::ShowUnitInfo(MainHud& hud) {
  Unit u;
  if (!UnitFacts(FirstSelected(), u)) return;
  // The single-unit page borrows grid slot 0 for its portrait and frame, so colour and size follow
  // the grid's rules.
  SetRelationFrameColour(hud, 0, u);
  LayoutGridSlot(hud, 0, u);
  SetImage(hud.Control(103), u.portrait);
  for (int32_t id : {103, 333, 192, 1700, 1701, 217, 71, 72, 2091, 2087}) Fade(hud, id, true);
  if (u.hero) {
    // Experience is shown within the level: from 200 to 500 with 350 earned, the text is "150/300"
    // and the bar is half full.
    const float span = u.nextLevel - u.levelStart;
    SetText(hud.Control(1702), Z_String(u"%u/%u", ShownAmount(u.experience - u.levelStart, false),
                                        ShownAmount(span, false)));
    // At the last level the bar is full whatever the span; otherwise a span of 0 or less gives an
    // empty bar.
    const float share = u.lastLevel ? 1.0f : (span > 0.0f ? (u.experience - u.levelStart) / span : 0.0f);
    SetBar(hud.Control(74), Z_Color(kExperienceColour), share);
    const std::u16string caption = services.text ? services.text(8136) : std::u16string();
    SetText(hud.Control(73), Z_String(u"%s %d", caption.c_str(), u.level));
    for (int32_t id : {73, 1702, 74, 218}) Fade(hud, id, true);
  }
  // The caption and bar are the same controls the hero part uses. Running second, a spell replaces
  // the hero's caption and bar, while the experience text in 1702 stays.
  if (u.spell >= 0) {
    SetText(hud.Control(73), services.text ? services.text(8414) : std::u16string());
    // A recharge of 0 or less (or no instance) shows a full bar rather than
    // a division by it.
    float charge = 1.0f;
    // 3000 ms into a 12 second recharge gives 0.25.
    if (u.spellElapsedMs >= 0.0f && u.spellRechargeSeconds > 0.0f)
      charge = std::min(u.spellElapsedMs / (u.spellRechargeSeconds * 1000.0f), 1.0f);
    SetBar(hud.Control(74), Z_Color(kSpellChargeColour), charge);
    for (int32_t id : {73, 74, 218}) Fade(hud, id, true);
  }
  const float fraction = Fraction(u.health, u.maxHealth);
  SetBar(hud.Control(192), u.alertWord ? WithAlpha(kUnitAlert, Pulse(0)) : HealthColour(fraction), fraction);
  SetPair(hud, 1701, u.health, u.maxHealth);
  SetText(hud.Control(71), u.name);
  SetText(hud.Control(72), u.title);
  ShowStatusIcons(hud, u);
  SetText(hud.Control(92), Z_String(u"%u", ShownAmount(u.armour, true)));
  SetText(hud.Control(90), Z_String(u"%u", ShownAmount(u.attack, true)));
  ShowBonus(hud, 1649, u.armourBonus);
  ShowBonus(hud, 1650, u.attackBonus);
  Fade(hud, 92, true);
  Fade(hud, 90, true);
  SetText(hud.Control(1703), Z_String(u"%d", u.kills));
  Fade(hud, 1703, true);
  Fade(hud, 1704, true);
  SetImage(hud.Control(2042), GetRankIcon(hud.Side(), u.rank));
  Fade(hud, 2042, true);
  // Set at the end, after the facts were read, so a failed read leaves -1 for the move queue.
  pageUnitType = u.type;
}

void SelectionInfoPanel::ShowWorkerPanel(MainHud& hud) {
  Unit first;
  if (!UnitFacts(FirstSelected(), first)) return;
  // A worker of another player gets the plain unit page, with no build menu.
  if (first.owner != LocalPlayer()) {
    ShowUnitInfo(hud);
    return;
  }
  // The other pages may have shrunk slots through LayoutGridSlot, so each portrait and frame is
  // put back to its full rectangle before the menu uses it.
  for (int32_t i = 0; i < kGridSlots; ++i)
    for (int32_t id : {103 + i, 333 + i}) {
      UIWidget* w = hud.Control(id);
      if (!w) continue;
      w->SetPosition(hud.gridRects[i][0], hud.gridRects[i][1]);
      w->SetSize(hud.gridRects[i][2], hud.gridRects[i][3]);
    }
  const int32_t local = LocalPlayer();
  for (int32_t i = 0; i < kGridSlots; ++i) {
    // Both start at -1, so without the menu service every cell stays empty.
    int32_t kind = -1, id = -1;
    if (services.buildMenu) services.buildMenu(hud.Side(), i, kind, id);
    if (kind == 3) {
      // A building beyond the tech level leaves its cell empty, while one that can't be built now
      // is shown greyed.
      if (!MainHud::MeetsBuildingTechLevel(id)) continue;
      SetImage(hud.Control(103 + i), services.buildingPortrait ? services.buildingPortrait(id) : -1);
      const bool can = services.canBuildBuildingType && services.canBuildBuildingType(id, local);
      Fade(hud, 103 + i, true, !can);
    } else if (kind == 1) {
      // A menu cell of kind 1 shows the first selected worker.
      ShowGridUnit(hud, i, FirstSelected());
    }
  }
  if (SelectionManager::SelectionCount() == 1) ShowStatusIcons(hud, first);
  pageUnitType = first.type;
}

void SelectionInfoPanel::ShowUnitGroup(MainHud& hud) {
  const uint32_t count = SelectionManager::SelectionCount();
  // Has to come before the page is computed: count - 1 is unsigned and would wrap at 0.
  if (count == 0) return;
  // The selection may have shrunk since the page was chosen. With 40 units the last page is 39 /
  // 16 = 2; when 20 remain, page 2 drops to 1.
  groupPage = std::min(groupPage, (count - 1) / 16);
  uint32_t n = count;
  if (count <= 16) {
    groupPage = 0;
  } else {
    if (groupPage > 0) Fade(hud, 93, true);
    // With 40 units, page 1 has 24 left from its start, so it shows 16 and control 94 for more;
    // page 2 shows the last 8. Control 93 appears on pages after the first.
    if (count - groupPage * 16 > 16) {
      Fade(hud, 94, true);
      n = 16;
    } else {
      n = count - groupPage * 16;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle h = SelectionManager::SelectedUnit(groupPage * 16 + i);
    if (h == object_handle::kNone) break;
    ShowGridUnit(hud, int32_t(i), h);
  }
  Unit first;
  // The type comes from the first unit of the page, not of the whole selection, so it can change
  // with the page.
  if (UnitFacts(SelectionManager::SelectedUnit(groupPage * 16), first)) pageUnitType = first.type;
}

void SelectionInfoPanel::ShowGridUnit(MainHud& hud, int32_t slot, ObjectHandle h) {
  Unit u;
  // LayoutGridSlot indexes the rectangles without a check of its own, so the slot is checked here.
  if (slot < 0 || slot >= kGridSlots || !UnitFacts(h, u)) return;
  LayoutGridSlot(hud, slot, u);
  SetRelationFrameColour(hud, slot, u);
  for (int32_t id : {333 + slot, 103 + slot, 135 + slot, 198 + slot}) Fade(hud, id, true);
  SetImage(hud.Control(103 + slot), u.portrait);
  const float fraction = Fraction(u.health, u.maxHealth);
  SetBar(hud.Control(135 + slot), u.alertWord ? WithAlpha(kUnitAlert, Pulse(0)) : HealthColour(fraction), fraction);
}

ObjectHandle SelectionInfoPanel::GetGridUnit(int32_t slot) {
  if (slot < 0 || slot >= kGridSlots) return object_handle::kNone;
  // The same mapping ShowUnitGroup fills the grid with: slot 3 on page 1 is selected unit 19. A
  // slot past the end of the selection gives none.
  const uint32_t index = groupPage * 16 + uint32_t(slot);
  if (index >= SelectionManager::SelectionCount()) return object_handle::kNone;
  return SelectionManager::SelectedUnit(index);
}

void SelectionInfoPanel::LayoutGridSlot(MainHud& hud, int32_t slot, const Unit& u) {
  const float* r = hud.gridRects[slot];
  // Units of the current type, and units of other players, fill the slot; the local player's other
  // types are drawn smaller.
  const bool full = u.type == SelectionManager::CurrentType() || u.owner != LocalPlayer();
  for (int32_t id : {103 + slot, 333 + slot}) {
    UIWidget* w = hud.Control(id);
    if (!w) continue;
    if (full) {
      w->SetPosition(r[0], r[1]);
      w->SetSize(r[2], r[3]);
    } else {
      // A tenth is left free on each side, which keeps the smaller picture centred: a slot at 0.2
      // that is 0.1 wide gives 0.21 and 0.08.
      w->SetPosition(r[0] + 0.1f * r[2], r[1] + 0.1f * r[3]);
      w->SetSize(0.8f * r[2], 0.8f * r[3]);
    }
  }
}

void SelectionInfoPanel::SetRelationFrameColour(MainHud& hud, int32_t slot, const Unit& u) {
  const int32_t local = LocalPlayer();
  Z_Color c;
  // The order decides: own units are white for the current type and green otherwise, then allies
  // blue, then those who are not enemies yellow, and enemies red. Without the two relation
  // services every other player's unit is yellow.
  if (u.owner == local) c = u.type == SelectionManager::CurrentType() ? Z_Color(1.0f, 1.0f, 1.0f) : Z_Color(0.0f, 1.0f, 0.0f);
  else if (services.allied && services.allied(u.owner, local)) c = Z_Color(0.0f, 0.0f, 1.0f);
  else if (!(services.enemies && services.enemies(u.owner, local))) c = Z_Color(1.0f, 1.0f, 0.0f);
  else c = Z_Color(1.0f, 0.0f, 0.0f);
  SetColourKeepAlpha(hud.Control(333 + slot), c);
}
