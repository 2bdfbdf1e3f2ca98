#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "hud/HudPanelServices.h"
#include "scene/ObjectHandle.h"

class MainHud;
class UIWidget;
class UILabel;

// The HUD's area that describes the local selection: one unit, a paged grid
// of a group, a worker's build menu, a building with its health, garrison,
// production and weapons, or an object. It has no window of its own: every
// frame all its controls of the HUD fade out and the operation for the
// selection kind fades its own back in and fills them, so a change of
// selection cross-fades. Main thread only.
class SelectionInfoPanel {
 public:
  static HudPanelServices services;

  // The whole area for this frame (fade out, then the kind's operation).
  static void Refresh(MainHud& hud);
  static void Reset();

  static void FadeOutAll(MainHud& hud);
  static void ShowObjectInfo(MainHud& hud);
  static void ShowBuildingInfo(MainHud& hud);
  static void ShowWorkerPanel(MainHud& hud);
  static void ShowUnitInfo(MainHud& hud);
  static void ShowUnitGroup(MainHud& hud);
  static void ShowGridUnit(MainHud& hud, int32_t slot, ObjectHandle unit);

  // The unit shown in grid slot 0..15 on the current page; none past the
  // selection's end.
  static ObjectHandle GetGridUnit(int32_t slot);
  // The rank icon of a unit type's rank (0..3) for the side, -1 otherwise.
  static int32_t GetRankIcon(int32_t side, int32_t rank);

  // The fade rule: in (to 1, or to 0.5 and disabled when greyed; enabled
  // when not) or out; labels in their text colour.
  static void FadeWidget(MainHud& hud, UIWidget* w, bool show, bool greyed = false);
  static void FadeLabel(MainHud& hud, UIWidget* w, bool show, bool greyed = false);
  static void Fade(MainHud& hud, int32_t id, bool show, bool greyed = false);

  // A float shown as an unsigned amount: truncated (or rounded), never
  // negative; NaN and anything below 0 show 0.
  static uint32_t ShownAmount(float v, bool rounded);
  // "%u/%u" of a current value (0 after truncation shows 1) and a maximum.
  static void SetPair(MainHud& hud, int32_t id, float current, float maximum);
  // A bonus: " + n" in green or " - n" in red, hidden when 0.
  static void ShowBonus(MainHud& hud, int32_t id, float bonus);
  static Z_Color HealthColour(float fraction);

  // The unit page of the group grid (16 a page) and the status icons shown.
  static uint32_t groupPage;
  struct StatusIcon {
    int32_t kind = -1, id = -1;
  };
  static StatusIcon statusIcons[14];
  // The unit type of the shown unit page (-1 none): the move queue's type.
  static int32_t pageUnitType;

 private:
  static void ShowStatusIcons(MainHud& hud, const HudPanelServices::UnitFacts& unit);
  static void LayoutGridSlot(MainHud& hud, int32_t slot, const HudPanelServices::UnitFacts& unit);
  static void SetRelationFrameColour(MainHud& hud, int32_t slot, const HudPanelServices::UnitFacts& unit);
};
