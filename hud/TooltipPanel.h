#pragma once
#include <cstdint>
#include <string>

class UIScreen;
class UIWidget;
class UILabel;
struct Z_Color;

// One of the tooltip window's two sheets: a title row, an info row, three
// cost rows, a requirement row and a description row, plus an extra image.
// A filler writes the subject's texts and shows the rows it needs; the
// layout stacks those rows under the title and moves the whole panel so its
// bottom edge stays at kBottom and it grows upward. Main thread only.
class TooltipPanel {
 public:
  // What the panel shows (contentKind).
  enum Content : int32_t {
    kText = 0,
    kBattleGear = 1,
    kBuildingType = 2,
    kUnitType = 4,
    kHeroType = 5,
    kTechnique = 6,
    kObjectType = 7,
    kPlaceOfPowerEffect = 8,
    kGlobalSpell = 9,
    // Subjects read through the sheet lookup that are no content kind of their own.
    kBattleGearDefinition = 10,
  };
  // Control slots, in rows.
  enum Slot : int32_t {
    kTop, kSecond, kTitle,                      // title row
    kInfoPiece, kInfoLabel,                     // info row
    kCost1Piece, kCost1Icon, kCost1Piece2, kCost1Value,
    kCost2Piece, kCost2Icon, kCost2Piece2, kCost2Value,
    kCost3Piece, kCost3Icon, kCost3Piece2, kCost3Value,
    kRequirementPiece, kRequirementHeader, kRequirementList,
    kDescriptionPiece, kFooter, kDescription,
    kExtraImage,
    kControls
  };
  static const int32_t kControlIds[2][kControls];
  static constexpr float kBottom = 0.7239583f;
  static constexpr float kMinHeight = 0.2f;
  static constexpr int32_t kTextKinds = 27;
  // The title and description interface-text records of each text kind.
  static const int32_t kTextRecords[kTextKinds][2];
  static constexpr int32_t kFooterRecord = 261;

  // Finds the panel's controls on the screen and measures the row offsets;
  // false (unbound) when any of the first 23 controls is missing.
  bool Bind(UIScreen& screen, int32_t panelIndex);
  // The side's images on every piece (nothing when unbound or unchanged).
  void SetSide(int32_t newSide);
  void HideAll();

  // The fillers: each records its kind and subject, then (with a subject
  // whose record exists) writes the texts and lays the panel out.
  void FillText(int32_t kind);
  void FillTechnique(int32_t technique, bool withCosts);
  void FillPlaceOfPowerEffect(int32_t entry);
  void FillBattleGearDefinition(int32_t definition);
  void FillGlobalSpell(int32_t spell);
  void FillBattleGear(int32_t gearType, bool flagA, bool flagB);
  void FillObjectType(int32_t objectType);
  void FillBuildingType(int32_t buildingType);
  void FillUnitType(int32_t unitType);
  void FillHeroType(int32_t unitType);
  void FillRank(int32_t hudSide);

  // Moves every control by the same amount so the top control stands at y.
  void MoveTo(float top);
  // The top control's y and the panel's height after the last layout.
  float Top() const;
  float Height() const { return height_; }

  UIWidget* Control(int32_t slot) const { return slot >= 0 && slot < kControls ? controls[slot] : nullptr; }

  uint8_t bound = 0;
  int32_t index = -1;
  int32_t side = 0;
  int32_t contentKind = -1;
  int32_t textKind = -1, gearType = -1, unitType = -1, buildingType = -1, gearDefinition = -1, globalSpell = -1,
          objectType = -1, placeOfPowerEntry = -1, technique = -1;
  UIWidget* controls[kControls] = {};
  float infoOffset = 0.0f, costOffset = 0.0f, requirementOffset = 0.0f;

 private:
  enum Row : int32_t { kTitleRow, kInfoRow, kCost1Row, kCost2Row, kCost3Row, kRequirementRow, kDescriptionRow, kRows };
  void ClearSubjects();
  void SetLabel(int32_t slot, const std::u16string& text);
  void SetLabelColour(int32_t slot, const Z_Color& colour);
  void SetImage(int32_t slot, int32_t image);
  void ShowRow(int32_t row);
  // Puts a row (all its controls) at a y relative to the top control.
  void PlaceRow(int32_t row, float relativeY);
  float RelativeY(int32_t slot) const;
  float TextHeight(int32_t slot) const;
  float LineSpacing(int32_t slot) const;
  // Below the requirement list: its text height, twice its line spacing, its y, 0.02.
  float BelowRequirementList() const;
  void Finish(float descriptionRelativeY);
  void WriteTitleAndFooter(const std::u16string& title, const std::u16string& description);
  void WriteSheetTexts(int32_t kind, int32_t id);
  // A cost row: the value in white, red when the player has less than it.
  void WriteCost(int32_t row, int32_t value, bool unaffordable);
  // The names of missing prerequisites joined with ", " (empty: none missing).
  std::u16string MissingPrerequisites(const int32_t* types, int32_t count, int32_t player) const;
  void WriteRequirement(const std::u16string& list);
  void PlaceCostRows(float top);
  void FinishWithRequirements(const int32_t* prerequisites, int32_t count, int32_t player, float y);
  void CostIcons(int32_t food, int32_t ore, int32_t power);

  // Each control's y relative to the top control as bound.
  float boundRelY_[kControls] = {};
  float height_ = 0.0f;
};
