/*
 * Backs the drawing and picking hooks of UnitViewServices with one global record, so a test can
 * set what the hooks answer and then read what the unit code asked for. InstallViewServices
 * empties the record and binds the hooks; they look at g_view when called, so fields changed after
 * installing take effect at the next call. Units are held as raw pointers and matched by address,
 * so the record owns nothing and its pointers must not be followed once a unit is gone.
 */
#pragma once
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_ColorFloat.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitViewServices.h"

// A recording stand-in for everything above the units that drawing and
// picking reach: the local selection in selection order, a highlight list
// capped at 100, keys, the units a ray or box hits, the queued commands and
// every draw call with its pass.
struct ViewBooks {
  struct DrawCall {
    const Unit* unit;
    UnitViewServices::Pass pass;
    Z_ColorFloat colour;
  };
  struct Bar {
    const Unit* unit;
    float health, cargo, level;
    bool worker;
  };
  std::vector<Unit*> selection;
  std::vector<Unit*> highlights;
  std::vector<std::pair<std::string, uint32_t>> commands;  // "select" handle, "mask" key
  std::vector<std::vector<bool>> masks;
  std::set<const Unit*> hit, inRect, xRay, behindBuilding, deferredType;
  std::vector<DrawCall> draws;
  std::vector<Bar> bars;
  std::vector<std::pair<int32_t, Z_Vector>> markers;
  std::vector<int32_t> icons;
  uint32_t modifiers = 0;
  bool shiftKeys = false, locked = false, showAll = false, occlusion = true;
  int32_t moveQueueType = -1;
  uint32_t tick = 7;
  float fog = 1.0f;
  std::set<std::pair<int32_t, int32_t>> allies;

  int CountDraws(const Unit* u, UnitViewServices::Pass p) const {
    return int(std::count_if(draws.begin(), draws.end(), [&](const DrawCall& d) { return d.unit == u && d.pass == p; }));
  }
};

inline ViewBooks g_view;

// Call this before setting fields of g_view, since it replaces the whole record and earlier
// settings are lost.
inline void InstallViewServices() {
  g_view = ViewBooks{};
  UnitViewServices::Reset();
  UnitViewServices& v = UnitViewServices::Get();
  v.fogVisibilityAt = [](float, float) { return g_view.fog; };
  v.occlusionTest = [] { return g_view.occlusion; };
  v.hiddenBehindBuilding = [](const Unit& u) { return g_view.behindBuilding.count(&u) != 0; };
  v.xRayType = [](const Unit& u) { return g_view.xRay.count(&u) != 0; };
  v.deferredType = [](const Unit& u) { return g_view.deferredType.count(&u) != 0; };
  v.isSelected = [](const Unit& u) {
    return std::find(g_view.selection.begin(), g_view.selection.end(), &u) != g_view.selection.end();
  };
  // Selecting a unit twice keeps its first place in the order, yet a command is logged each time
  // one is asked for, so commands can outnumber the selected units.
  v.select = [](Unit& u, bool command) {
    if (std::find(g_view.selection.begin(), g_view.selection.end(), &u) == g_view.selection.end())
      g_view.selection.push_back(&u);
    if (command) g_view.commands.emplace_back("select", u.GetHandle());
  };
  v.deselect = [](Unit& u, bool command) {
    std::erase(g_view.selection, &u);
    if (command) g_view.commands.emplace_back("deselect", u.GetHandle());
  };
  v.deselectAllUnits = [] { g_view.selection.clear(); };
  v.locked = [] { return g_view.locked; };
  v.firstSelected = []() -> Unit* { return g_view.selection.empty() ? nullptr : g_view.selection.front(); };
  v.selectionCount = [] { return uint32_t(g_view.selection.size()); };
  // False means the list did not grow, either because it holds 100 units or because the unit is
  // already in it.
  v.addHighlight = [](Unit& u) {
    if (g_view.highlights.size() >= 100) return false;
    if (std::find(g_view.highlights.begin(), g_view.highlights.end(), &u) != g_view.highlights.end()) return false;
    g_view.highlights.push_back(&u);
    return true;
  };
  v.removeHighlight = [](Unit& u) { std::erase(g_view.highlights, &u); };
  v.clearHighlights = [] { g_view.highlights.clear(); };
  v.modifiers = [] { return g_view.modifiers; };
  v.keyDown = [](int32_t code) { return g_view.shiftKeys && (code == 42 || code == 54); };
  // Copies the bits so the record does not depend on the mask's lifetime. One entry goes to each
  // list, so masks[n] belongs to the nth "mask" command, which is not commands[n] once selects are
  // mixed in.
  v.selectUnitsCommand = [](int32_t key, const Z_BitArray& mask) {
    g_view.commands.emplace_back("mask", uint32_t(key));
    std::vector<bool> bits(mask.BitCount());
    for (uint32_t i = 0; i < mask.BitCount(); ++i) bits[i] = mask.Test(i);
    g_view.masks.push_back(bits);
  };
  v.tickCount = [] { return g_view.tick; };
  v.enemies = [](int32_t, int32_t) { return true; };
  v.hitByRay = [](const Unit& u, const UnitPickRay&) { return g_view.hit.count(&u) != 0; };
  v.inScreenRect = [](const Unit& u, const UnitScreenRect&) { return g_view.inRect.count(&u) != 0; };
  v.drawModel = [](Unit& u, UnitViewServices::Pass pass, const Z_ColorFloat& c) {
    g_view.draws.push_back({&u, pass, c});
  };
  v.drawMarker = [](int32_t side, const Z_Vector& at, const Z_ColorFloat&) { g_view.markers.emplace_back(side, at); };
  v.teamColour = [](int32_t player) { return Z_ColorFloat(float(player) * 0.1f, 0.5f, 1.0f, 1.0f); };
  v.side = [](int32_t player) { return player % 2 + 1; };
  v.moveQueueType = [] { return g_view.moveQueueType; };
  v.showAllBars = [] { return g_view.showAll; };
  v.overheadRect = [](const Unit&, UnitScreenRect& r) {
    r = UnitScreenRect{10, 20, 30, 25};
    return true;
  };
  // The hook is given a rectangle and no unit, so the unit stays null and a bar is told apart by
  // its order or values.
  v.drawOverheadBar = [](const UnitScreenRect&, float health, float cargo, bool, float level, bool worker) {
    g_view.bars.push_back({nullptr, health, cargo, level, worker});
  };
  v.drawIcon = [](float, float, int32_t icon) { g_view.icons.push_back(icon); };
  v.cargoCapacity = [](const Unit&, bool food) { return food ? 10.0f : 20.0f; };
  // Looks the pair up both ways round, so adding {1, 2} also answers for 2 and 1. Only this hook
  // of UnitServices is replaced; the rest stays as it was.
  UnitServices::Get().allied = [](int32_t a, int32_t b) {
    return a == b || g_view.allies.count({a, b}) != 0 || g_view.allies.count({b, a}) != 0;
  };
}
