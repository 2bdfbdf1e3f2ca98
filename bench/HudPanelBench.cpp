// The HUD's selection info panel and command buttons on the recording
// device, for a 100-unit group shown on its last grid page: both refreshes
// of a frame (every area widget faded out, the page's units and the unit
// buttons faded back in and filled), against a plain loop that writes the
// same widget fields directly. The panel's rules, lookups and fades must
// stay cheap (target: at most 5 times the plain loop).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchDevice.h"
#include "control/InputContextStack.h"
#include "control/SelectionManager.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

constexpr uint32_t kUnits = 100;
uint32_t gTime = 1000;

struct Setup {
  DemoGalleryCaches caches;
  MainHud* hud = nullptr;
  Setup() {
    std::string error;
    if (!StartBenchRasterizer(false) || !caches.Open(error)) std::abort();
    UIManager::InitScreenStack();
    InputContextStack::Reset(InputContextStack::kBattle);
    SelectionManager::Init();
    SelectionManager::services.unitInWorld = [](ObjectHandle) { return true; };
    SelectionManager::services.unitOwner = [](ObjectHandle) { return 0; };
    SelectionManager::services.unitType = [](ObjectHandle h) { return int32_t(h % 3); };
    MainHud::services.localPlayer = [] { return 0; };
    MainHud::services.gameTime = [] { return gTime; };
    MainHud::services.gameMode = [] { return 2; };
    HudPanelServices& s = SelectionInfoPanel::services;
    s.unit = [](ObjectHandle h, HudPanelServices::UnitFacts& out) {
      out.owner = 0;
      out.type = int32_t(h % 3);
      out.health = float(h % 50 + 10);
      out.maxHealth = 60.0f;
      out.portrait = 261;
      return true;
    };
    s.lowHealthPercent = [] { return 25; };
    s.mediumHealthPercent = [] { return 50; };
    hud = new MainHud;
    if (!hud->Create(MainHud::kDefinition)) std::abort();
    UIManager::PushScreen(hud);
    for (uint32_t i = 0; i < kUnits; ++i) SelectionManager::SelectUnit(ObjectHandle(i), false);
    SelectionManager::SetCurrentType(0);
    // Two HUD updates 16 ms apart give the frame step the fades use.
    hud->Update(gTime);
    gTime += 16;
    hud->Update(gTime);
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

void BM_BothRefreshesLastPage(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    SelectionInfoPanel::groupPage = (kUnits - 1) / 16;
    s.hud->RefreshSelectionPanels();
    s.hud->RefreshCommandButtons();
  }
  if (SelectionInfoPanel::groupPage != (kUnits - 1) / 16) state.SkipWithError("not on the last page");
}
BENCHMARK(BM_BothRefreshesLastPage);

// The same widgets written without the rules: every area control's colour,
// the page's portraits, frames and bars, the four unit buttons.
void BM_PlainWidgetWrites(benchmark::State& state) {
  Setup& s = Shared();
  static constexpr int32_t kArea[][2] = {{47, 57},     {62, 67},     {71, 94},     {103, 118},   {135, 150},
                                          {192, 192},   {196, 213},   {217, 222},   {333, 348},   {1649, 1650},
                                          {1690, 1690}, {1700, 1704}, {1926, 1927}, {1936, 1936}, {1995, 2002},
                                          {2042, 2042}, {2084, 2088}, {2091, 2091}, {35, 46},     {1952, 1955}};
  const uint32_t first = (kUnits - 1) / 16 * 16;
  float a = 0.0f;
  for (auto _ : state) {
    a = a > 0.9f ? 0.0f : a + 0.1f;
    for (const auto& run : kArea)
      for (int32_t id = run[0]; id <= run[1]; ++id)
        if (UIWidget* w = s.hud->Control(id)) w->SetColor(Z_Color(1.0f, 1.0f, 1.0f, a));
    for (uint32_t i = first; i < kUnits; ++i) {
      const int32_t slot = int32_t(i - first);
      HudPanelServices::UnitFacts u;
      SelectionInfoPanel::services.unit(ObjectHandle(i), u);
      if (auto* p = dynamic_cast<UILabel*>(s.hud->Control(103 + slot))) p->SetImageIndex(u.portrait);
      if (UIWidget* f = s.hud->Control(333 + slot)) f->SetColor(Z_Color(1.0f, 1.0f, 1.0f, a));
      if (UIWidget* b = s.hud->Control(135 + slot)) b->SetColor(Z_Color(0.22f, 0.64f, 0.17f, a));
    }
    for (int32_t id = 43; id <= 46; ++id)
      if (auto* b = dynamic_cast<UILabel*>(s.hud->Control(id))) b->SetImageIndex(310);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainWidgetWrites);

}  // namespace
