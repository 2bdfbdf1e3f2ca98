/*
 * Fills one HUD tooltip panel with the texts, costs and missing prerequisites of a subject. Bind
 * finds the controls and records where they stand relative to the top control; SetSide picks the
 * artwork. A filler then records its subject, gets its facts through the hooks of
 * TooltipWindow::services, writes the labels, places and shows the rows it needs, and ends by
 * moving the panel so its bottom edge rests at kBottom. Texts must be written before the rows
 * below them are placed, because measured text heights decide positions and the panel's height.
 */
#include "hud/TooltipPanel.h"

#include <algorithm>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "hud/TooltipWindow.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"
#include "ui/UIText.h"
#include "ui/UIWidget.h"

namespace {

using Services = TooltipWindow::Services;
using Sheet = TooltipWindow::Sheet;

Services& S() { return TooltipWindow::services; }

const Z_Color kWhite(0xFFFFFFFFu);
const Z_Color kUnaffordable(0.7f, 0.0f, 0.0f, 1.0f);
const Z_Color kGearTime(1.0f, 1.0f, 1.0f, 0.75f);

// The requirement list's and the description's colour on each side.
Z_Color SideTextColour(int32_t side) {
  return side == 2 ? Z_Color(1.0f, 1.0f, 1.0f, 0.75f) : Z_Color(0.0f, 0.0f, 0.0f, 0.65f);
}

// The rows' slot ranges [first, last].
constexpr int32_t kRowSlots[7][2] = {{TooltipPanel::kTop, TooltipPanel::kTitle},
                                     {TooltipPanel::kInfoPiece, TooltipPanel::kInfoLabel},
                                     {TooltipPanel::kCost1Piece, TooltipPanel::kCost1Value},
                                     {TooltipPanel::kCost2Piece, TooltipPanel::kCost2Value},
                                     {TooltipPanel::kCost3Piece, TooltipPanel::kCost3Value},
                                     {TooltipPanel::kRequirementPiece, TooltipPanel::kRequirementList},
                                     {TooltipPanel::kDescriptionPiece, TooltipPanel::kDescription}};

// Side 1 panel 0's image of each slot that takes one (-1: none); the other
// looks are the same images moved by kLookOffset[side - 1][panel].
constexpr int32_t kSideOneImages[TooltipPanel::kControls] = {
    409, 418, -1,       // title row
    416, -1,            // info row
    413, 412, 410, -1,  // cost 1
    413, 414, 410, -1,  // cost 2
    413, 411, 410, -1,  // cost 3
    417, -1, -1,        // requirement
    417, -1, -1,        // description
    -1};
// Added to each image of kSideOneImages: the title's 409 is 419 on panel 1, 444 for side 2 on
// panel 0 and 454 for side 2 on panel 1.
constexpr int32_t kLookOffset[2][2] = {{0, 10}, {35, 45}};

// The cost icons the fillers set, side 1 and side 2.
struct Icons {
  int32_t food[2], ore[2], power[2];
};
constexpr Icons kCostIcons = {{412, 447}, {414, 449}, {411, 446}};
// A unit's third row shows population in place of power, so its icon differs from the cost icons
// and is the same for both sides.
constexpr Icons kUnitIcons = {{412, 447}, {414, 449}, {939, 939}};
constexpr Icons kHeroIcons = {{422, 457}, {424, 459}, {421, 456}};

std::u16string InterfaceText(int32_t record) {
  return S().interfaceText ? S().interfaceText(record) : std::u16string();
}

int32_t LocalPlayer() { return S().localPlayer ? S().localPlayer() : -1; }

bool ReadSheet(int32_t kind, int32_t id, int32_t player, Sheet& out) {
  // Cleared first, so the caller sees defaults after a failed read. A negative id fails without
  // asking the hook, which lets negative prerequisite entries drop out.
  out = Sheet{};
  return id >= 0 && S().sheet && S().sheet(kind, id, player, out);
}

bool ReadPlayer(int32_t player, TooltipWindow::PlayerFacts& out) {
  out = TooltipWindow::PlayerFacts{};
  return player >= 0 && S().player && S().player(player, out);
}

}  // namespace

// One row per panel, in slot order. The last id, 2043, is in both rows, so the panels share that
// control.
const int32_t TooltipPanel::kControlIds[2][kControls] = {
    {277, 278, 279, 280, 281, 289, 288, 290, 291, 293, 292, 294, 295, 297, 296, 298, 300, 285, 284, 282, 286, 287,
     283, 2043},
    {299, 321, 322, 319, 320, 313, 312, 311, 314, 323, 316, 315, 318, 309, 308, 307, 310, 304, 305, 306, 301, 302,
     303, 2043}};

const int32_t TooltipPanel::kTextRecords[kTextKinds][2] = {
    {192, 193}, {206, 207}, {204, 205}, {194, 195}, {196, 197},   {198, 199},   {212, 213}, {210, 211}, {224, 225},
    {216, 217}, {218, 219}, {174, 175}, {176, 177}, {178, 179},   {174, 175},   {318, 319}, {320, 321}, {180, 181},
    {186, 187}, {188, 189}, {1203, 1204}, {182, 183}, {184, 185}, {226, 227}, {1040, 1041}, {1215, 1216}, {1292, 1293}};

bool TooltipPanel::Bind(UIScreen& screen, int32_t panelIndex) {
  // bound stays 0 until the required controls are found; until then the fillers record their
  // subject but draw nothing. Side 0 is neither 1 nor 2, so the next SetSide to a real side sets
  // the images.
  bound = 0;
  side = 0;
  index = panelIndex == 1 ? 1 : 0;
  ClearSubjects();
  contentKind = -1;
  for (int32_t i = 0; i < kControls; ++i) controls[i] = screen.GetControlById(kControlIds[index][i]);
  // The extra image may be absent; the slots before it must all exist.
  for (int32_t i = 0; i < kExtraImage; ++i)
    if (!controls[i]) return false;
  const float top = controls[kTop]->position.y;
  // These offsets are the reference layout: PlaceRow and PlaceCostRows take their spacing from
  // them, however far the controls have moved since.
  for (int32_t i = 0; i < kControls; ++i) boundRelY_[i] = controls[i] ? controls[i]->position.y - top : 0.0f;
  infoOffset = boundRelY_[kInfoPiece];
  costOffset = boundRelY_[kCost1Piece];
  requirementOffset = boundRelY_[kRequirementPiece];
  bound = 1;
  return true;
}

void TooltipPanel::ClearSubjects() {
  // The fillers clear every subject before setting their own, so no id from the last tooltip
  // lingers; -1 means not the current subject.
  textKind = gearType = unitType = buildingType = gearDefinition = globalSpell = objectType = placeOfPowerEntry =
      technique = -1;
}

void TooltipPanel::SetSide(int32_t newSide) {
  if (!bound || newSide == side) return;
  side = newSide;
  const int32_t offset = kLookOffset[side == 2 ? 1 : 0][index];
  for (int32_t i = 0; i < kControls; ++i)
    if (kSideOneImages[i] >= 0) SetImage(i, kSideOneImages[i] + offset);
}

void TooltipPanel::HideAll() {
  for (UIWidget* w : controls)
    if (w) w->Hide();
}

void TooltipPanel::SetLabel(int32_t slot, const std::u16string& text) {
  auto* label = dynamic_cast<UILabel*>(Control(slot));
  if (!label) return;
  if (text.empty()) label->ClearText();
  else label->SetText(Z_String(text.c_str()));
}

void TooltipPanel::SetLabelColour(int32_t slot, const Z_Color& colour) {
  if (auto* label = dynamic_cast<UILabel*>(Control(slot))) label->SetTextColor(colour);
}

void TooltipPanel::SetImage(int32_t slot, int32_t image) {
  // Labels and plain images both take an image index, so both types are tried; a missing control
  // matches neither and is skipped.
  UIWidget* w = Control(slot);
  if (auto* label = dynamic_cast<UILabel*>(w)) label->SetImageIndex(image);
  else if (auto* picture = dynamic_cast<UIImage*>(w)) picture->SetImageIndex(image);
}

void TooltipPanel::ShowRow(int32_t row) {
  for (int32_t i = kRowSlots[row][0]; i <= kRowSlots[row][1]; ++i)
    if (controls[i]) controls[i]->Show();
}

float TooltipPanel::RelativeY(int32_t slot) const {
  const UIWidget* top = controls[kTop];
  const UIWidget* w = Control(slot);
  return top && w ? w->position.y - top->position.y : 0.0f;
}

void TooltipPanel::PlaceRow(int32_t row, float relativeY) {
  const UIWidget* top = controls[kTop];
  if (!top) return;
  const int32_t first = kRowSlots[row][0];
  // Controls keep their x and their bound distance from the row's first control: with the piece
  // bound at 0.10 and its label at 0.11, a row placed at 0.05 puts the label at 0.06.
  for (int32_t i = first; i <= kRowSlots[row][1]; ++i)
    if (controls[i])
      controls[i]->SetPosition(controls[i]->position.x,
                               top->position.y + relativeY + (boundRelY_[i] - boundRelY_[first]));
}

float TooltipPanel::TextHeight(int32_t slot) const {
  const auto* label = dynamic_cast<const UILabel*>(Control(slot));
  return label ? label->GetTextHeight() : 0.0f;
}

float TooltipPanel::LineSpacing(int32_t slot) const {
  const auto* label = dynamic_cast<const UILabel*>(Control(slot));
  const auto* first = label ? label->lines.Head() : nullptr;
  return first ? first->value.GetLineGap() : 0.0f;
}

float TooltipPanel::BelowRequirementList() const {
  // The list's text height, two line gaps, its y and a margin, for example 0.03 + 2 * 0.002 + 0.12
  // + 0.02 = 0.174. The list must be written and placed first.
  return TextHeight(kRequirementList) + 2.0f * LineSpacing(kRequirementList) + RelativeY(kRequirementList) + 0.02f;
}

float TooltipPanel::Top() const { return controls[kTop] ? controls[kTop]->position.y : 0.0f; }

void TooltipPanel::MoveTo(float top) {
  if (!controls[kTop]) return;
  // Taken before the loop, since the top control itself moves in it. Hidden controls move too, so
  // their relative positions still hold when they are shown.
  const float dy = top - controls[kTop]->position.y;
  for (UIWidget* w : controls)
    if (w) w->SetPosition(w->position.x, w->position.y + dy);
}

// The description row placed, then the height from the description's text
// and the panel moved so its bottom edge stays put.
void TooltipPanel::Finish(float descriptionRelativeY) {
  PlaceRow(kDescriptionRow, descriptionRelativeY);
  ShowRow(kDescriptionRow);
  // The height runs from the top control to just under the description: at 0.08 with 0.05 of text
  // it is 0.14, or kMinHeight if that is more. A taller panel grows upwards, because its bottom is
  // fixed.
  height_ = std::max(kMinHeight, TextHeight(kDescription) + RelativeY(kDescription) + 0.01f);
  MoveTo(kBottom - height_);
}

void TooltipPanel::WriteTitleAndFooter(const std::u16string& title, const std::u16string& description) {
  // Every layout starts from nothing but the title.
  HideAll();
  // The other rows stay hidden until a filler shows them; the description is written here, but its
  // row appears in Finish.
  ShowRow(kTitleRow);
  SetLabel(kTitle, title);
  SetLabelColour(kTitle, kWhite);
  SetLabel(kFooter, InterfaceText(kFooterRecord));
  SetLabelColour(kFooter, kWhite);
  SetLabel(kDescription, description);
  SetLabelColour(kDescription, SideTextColour(side));
}

void TooltipPanel::WriteCost(int32_t row, int32_t value, bool unaffordable) {
  const int32_t slot = kRowSlots[row][1];
  SetLabel(slot, std::u16string(Z_String(u"%d", value).GetWide()));
  SetLabelColour(slot, unaffordable ? kUnaffordable : kWhite);
}

void TooltipPanel::CostIcons(int32_t food, int32_t ore, int32_t power) {
  SetImage(kCost1Icon, food);
  SetImage(kCost2Icon, ore);
  SetImage(kCost3Icon, power);
}

std::u16string TooltipPanel::MissingPrerequisites(const int32_t* types, int32_t count, int32_t player) const {
  std::u16string list;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t type = types[i];
    Sheet prerequisite;
    // An absent record is no requirement anyone could meet or name.
    if (!ReadSheet(kBuildingType, type, player, prerequisite)) continue;
    // Without the hook no building counts as owned, so each type that has a sheet is listed.
    // Several names are joined by a comma and a space.
    if (S().ownsBuildingType && S().ownsBuildingType(player, type)) continue;
    if (!list.empty()) list += u", ";
    list += prerequisite.name;
  }
  return list;
}

void TooltipPanel::WriteRequirement(const std::u16string& list) {
  SetLabel(kRequirementHeader, InterfaceText(229));
  SetLabelColour(kRequirementHeader, kWhite);
  SetLabel(kRequirementList, list);
  SetLabelColour(kRequirementList, kUnaffordable);
}

// ---------------------------------------------------------------------------
// The fillers

void TooltipPanel::FillText(int32_t kind) {
  ClearSubjects();
  // The subject is recorded even when nothing can be drawn, so these fields tell what was asked
  // for.
  contentKind = kText;
  textKind = kind;
  if (!bound || kind < 0 || kind >= kTextKinds) return;
  WriteTitleAndFooter(InterfaceText(kTextRecords[kind][0]), InterfaceText(kTextRecords[kind][1]));
  // With no rows in between, the description takes the info row's place.
  Finish(infoOffset);
}

// A sheet's name and description alone, laid out as a text tooltip.
void TooltipPanel::WriteSheetTexts(int32_t kind, int32_t id) {
  Sheet sheet;
  if (!bound || !ReadSheet(kind, id, LocalPlayer(), sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  Finish(infoOffset);
}

void TooltipPanel::FillObjectType(int32_t type) {
  ClearSubjects();
  contentKind = kObjectType;
  objectType = type;
  // Only texts; laid out as a text tooltip, since the hover step hides every
  // row and a sheet left unlaid would show nothing.
  WriteSheetTexts(kObjectType, type);
}

void TooltipPanel::FillPlaceOfPowerEffect(int32_t entry) {
  ClearSubjects();
  contentKind = kPlaceOfPowerEffect;
  placeOfPowerEntry = entry;
  WriteSheetTexts(kPlaceOfPowerEffect, entry);
}

void TooltipPanel::FillBattleGearDefinition(int32_t definition) {
  ClearSubjects();
  // The content kind is shared with FillBattleGear; whether gearDefinition or gearType is set
  // tells the two apart.
  contentKind = kBattleGear;
  gearDefinition = definition;
  WriteSheetTexts(kBattleGearDefinition, definition);
}

void TooltipPanel::FillGlobalSpell(int32_t spell) {
  ClearSubjects();
  contentKind = kGlobalSpell;
  globalSpell = spell;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kGlobalSpell, spell, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  if (!ReadPlayer(player, facts)) return;
  const int32_t s = side == 2 ? 1 : 0;
  SetImage(kCost3Icon, kCostIcons.power[s]);
  // The cost turns red when the player holds less than it: 50 against a cost of 50 is still
  // enough.
  WriteCost(kCost3Row, sheet.cost[2], facts.power < sheet.cost[2]);
  // The single cost row moves up to the info row's place, and the description to that of the first
  // cost row.
  PlaceRow(kCost3Row, infoOffset);
  ShowRow(kCost3Row);
  Finish(costOffset);
}

void TooltipPanel::FillBattleGear(int32_t type, bool flagA, bool flagB) {
  ClearSubjects();
  contentKind = kBattleGear;
  gearType = type;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kBattleGear, type, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  if (!ReadPlayer(player, facts)) return;
  // The time text is measured for the spacing though its row stays hidden.
  SetLabel(kRequirementHeader, InterfaceText(263));
  std::u16string time;
  // A time of 0 shows a text record instead of a number; 2.5 shows as "2.5 " followed by record
  // 262.
  if (sheet.time == 0.0f) time = InterfaceText(1150);
  else time = std::u16string(Z_String(u"%0.1f ", double(sheet.time)).GetWide()) + InterfaceText(262);
  SetLabel(kRequirementList, time);
  SetLabelColour(kRequirementList, kGearTime);
  // flagA wins when both flags are set; with neither, no costs are shown.
  const int32_t* costs = flagA ? sheet.cost : flagB ? sheet.secondCost : nullptr;
  if (!costs) {
    Finish(infoOffset);
    return;
  }
  const int32_t s = side == 2 ? 1 : 0;
  SetImage(kCost1Icon, kCostIcons.food[s]);
  SetImage(kCost3Icon, kCostIcons.power[s]);
  SetImage(kCost2Value, kCostIcons.ore[s]);
  WriteCost(kCost1Row, costs[0], facts.food < costs[0]);
  WriteCost(kCost2Row, costs[1], facts.ore < costs[1]);
  WriteCost(kCost3Row, costs[2], facts.power < costs[2]);
  PlaceCostRows(infoOffset);
  // The hidden time text serves as a spacer: with the last cost value at 0.10, a text height of
  // 0.02 and a gap of 0.001, the description starts at 0.1275.
  Finish(RelativeY(kCost3Value) + TextHeight(kRequirementList) + 2.0f * LineSpacing(kRequirementList) + 0.0055f);
}

// The three cost rows, their first at a y relative to the top control.
void TooltipPanel::PlaceCostRows(float top) {
  for (int32_t row = kCost1Row; row <= kCost3Row; ++row) {
    // Subtracting the first row's bound y moves the group as a whole: the first row lands at top
    // and the others keep their distance from it.
    PlaceRow(row, top + boundRelY_[kRowSlots[row][0]] - boundRelY_[kCost1Piece]);
    ShowRow(row);
  }
}

// The missing prerequisites' row at y when any is missing; the description
// below what is shown.
void TooltipPanel::FinishWithRequirements(const int32_t* prerequisites, int32_t count, int32_t player, float y) {
  const std::u16string missing = MissingPrerequisites(prerequisites, count, player);
  if (missing.empty()) {
    Finish(y);
    return;
  }
  // Written, then placed, then measured: BelowRequirementList reads both the list's text height
  // and its position.
  WriteRequirement(missing);
  PlaceRow(kRequirementRow, y);
  ShowRow(kRequirementRow);
  Finish(BelowRequirementList());
}

void TooltipPanel::FillBuildingType(int32_t type) {
  ClearSubjects();
  contentKind = kBuildingType;
  buildingType = type;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kBuildingType, type, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  // Without player facts the costs can't be compared, so the tooltip stops at its title row.
  if (!ReadPlayer(player, facts)) return;
  const int32_t s = side == 2 ? 1 : 0;
  CostIcons(kCostIcons.food[s], kCostIcons.ore[s], kCostIcons.power[s]);
  WriteCost(kCost1Row, sheet.cost[0], facts.food < sheet.cost[0]);
  WriteCost(kCost2Row, sheet.cost[1], facts.ore < sheet.cost[1]);
  WriteCost(kCost3Row, sheet.cost[2], facts.power < sheet.cost[2]);
  PlaceCostRows(infoOffset);
  // The costs stand in the info row's place, which frees the first cost row's for the requirements
  // or, when none is missing, the description.
  FinishWithRequirements(sheet.prerequisites, 3, player, costOffset);
}

void TooltipPanel::FillUnitType(int32_t type) {
  ClearSubjects();
  contentKind = kUnitType;
  unitType = type;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kUnitType, type, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  if (!ReadPlayer(player, facts)) return;
  const int32_t s = side == 2 ? 1 : 0;
  CostIcons(kUnitIcons.food[s], kUnitIcons.ore[s], kUnitIcons.power[s]);
  WriteCost(kCost1Row, sheet.cost[0], facts.food < sheet.cost[0]);
  WriteCost(kCost2Row, sheet.cost[1], facts.ore < sheet.cost[1]);
  // A need of 0 fits whatever the limit.
  const int32_t need = sheet.population;
  // Used plus needed may reach the limit but not pass it: with 48 used and a limit of 50, a need
  // of 2 fits and a need of 3 turns red.
  WriteCost(kCost3Row, need, need != 0 && facts.populationUsed + need > facts.populationLimit);
  PlaceCostRows(infoOffset);
  FinishWithRequirements(sheet.prerequisites, 3, player, costOffset);
}

void TooltipPanel::FillHeroType(int32_t type) {
  ClearSubjects();
  contentKind = kHeroType;
  // unitType is shared with FillUnitType; contentKind tells a hero from a unit.
  unitType = type;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kHeroType, type, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  if (!ReadPlayer(player, facts)) return;
  int32_t kept = S().keptCount ? S().keptCount(player, type) : 0;
  // A missing hook, or a count of 0 or less, is shown as 1.
  if (kept <= 0) kept = 1;
  SetLabel(kInfoLabel, InterfaceText(228) + u" " + std::u16string(Z_String(u"%d", kept).GetWide()));
  SetLabelColour(kInfoLabel, kWhite);
  PlaceRow(kInfoRow, infoOffset);
  ShowRow(kInfoRow);
  const int32_t s = side == 2 ? 1 : 0;
  CostIcons(kHeroIcons.food[s], kHeroIcons.ore[s], kHeroIcons.power[s]);
  WriteCost(kCost1Row, sheet.cost[0], facts.food < sheet.cost[0]);
  WriteCost(kCost2Row, sheet.cost[1], facts.ore < sheet.cost[1]);
  WriteCost(kCost3Row, sheet.cost[2], facts.power < sheet.cost[2]);
  // The info row is in use here, so the costs and requirements start at their own bound places and
  // not one row up as in FillUnitType.
  PlaceCostRows(costOffset);
  FinishWithRequirements(sheet.prerequisites, 3, player, requirementOffset);
}

void TooltipPanel::FillTechnique(int32_t id, bool withCosts) {
  ClearSubjects();
  contentKind = kTechnique;
  technique = id;
  Sheet sheet;
  const int32_t player = LocalPlayer();
  if (!bound || !ReadSheet(kTechnique, id, player, sheet)) return;
  WriteTitleAndFooter(sheet.name, sheet.description);
  TooltipWindow::PlayerFacts facts;
  if (!ReadPlayer(player, facts)) return;
  // Without costs the prerequisite is left out as well, and the description moves up.
  if (!withCosts) {
    Finish(infoOffset);
    return;
  }
  const int32_t s = side == 2 ? 1 : 0;
  CostIcons(kCostIcons.food[s], kCostIcons.ore[s], kCostIcons.power[s]);
  WriteCost(kCost1Row, sheet.cost[0], facts.food < sheet.cost[0]);
  WriteCost(kCost2Row, sheet.cost[1], facts.ore < sheet.cost[1]);
  WriteCost(kCost3Row, sheet.cost[2], facts.power < sheet.cost[2]);
  PlaceCostRows(infoOffset);
  // One prerequisite entry is checked here instead of three, and it too is looked up as a building
  // type.
  FinishWithRequirements(sheet.prerequisites, 1, player, costOffset);
}

void TooltipPanel::FillRank(int32_t hudSide) {
  ClearSubjects();
  // Marked as a text tooltip with textKind left at -1, so it points at no entry of kTextRecords.
  contentKind = kText;
  if (!bound) return;
  HideAll();
  ShowRow(kTitleRow);
  SetLabel(kTitle, InterfaceText(1250));
  SetLabelColour(kTitle, kWhite);
  UIWidget* image = controls[kExtraImage];
  float bottom = 0.0f;
  if (image) {
    // The picture follows the hudSide argument, not the panel's own side.
    SetImage(kExtraImage, hudSide == 2 ? 59 : 60);
    // Both panels hold the image: it takes this panel's place first.
    image->SetPosition(image->position.x, Top() + boundRelY_[kExtraImage]);
    image->Show();
    bottom = RelativeY(kExtraImage) + image->height;
  }
  // There is no description, so the image's lower edge gives the height; with no image, bottom is
  // 0 and kMinHeight applies.
  height_ = std::max(kMinHeight, bottom);
  MoveTo(kBottom - height_);
}
