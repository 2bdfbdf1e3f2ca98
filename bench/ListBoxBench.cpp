// List boxes on the recording device. Drawing a 500-row, 4-column box that
// shows 20 rows against one holding only those 20 rows: the hidden rows must
// cost next to nothing (target: at most 1.5 times the short box). Filling a
// box with 500 rows of 4 cells against building the same 2,000 text runs
// alone: adding a row must not place the earlier rows again (target: at most
// 3 times).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "foundation/Z_ValueList.h"
#include "tests/ui/FullScreen.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

namespace {

const uint32_t kNoArchives[7] = {};
constexpr uint32_t kShown = 20, kRows = 500, kColumns = 4;
constexpr float kRowHeight = 0.04f;

struct Setup {
  FullScreen full;
  UIListBoxDescriptor descriptor;
  std::vector<Z_String> texts;
  float textHeight = 0.0f;
  Setup() {
    if (!StartBenchRasterizer(false) || !UIManager::InitRendering(kNoArchives) || !full.Open()) std::abort();
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    textHeight = 15.0f / float(h);
    for (uint32_t i = 0; i < kRows * kColumns; ++i) {
      const std::string s = "Cell " + std::to_string(i);
      texts.emplace_back(std::u16string(s.begin(), s.end()).c_str());
    }
    descriptor.headerHeight = descriptor.rowHeight = kRowHeight;
    descriptor.headerTextHeight = descriptor.rowTextHeight = textHeight;
    descriptor.fontIndex = 0;
    descriptor.columns.reset(new UIListColumnDescriptor[kColumns]);
    descriptor.columnCount = kColumns;
  }
  // A box at the left of the screen with room for kShown rows under its header.
  void Prepare(UIListBox& b) const {
    b.Attach(&descriptor);
    b.ApplyDescriptor();
    for (uint32_t c = 0; c < kColumns; ++c) b.SetColumnWidth(c, 0.12f);
    b.SetPosition(0.05f, 0.05f);
    b.SetSize(0.6f, kRowHeight * float(kShown + 1));
  }
  void Fill(UIListBox& b, uint32_t rows) const {
    for (uint32_t r = 0; r < rows; ++r) {
      b.AddRow();
      for (uint32_t c = 0; c < kColumns; ++c) b.SetCellText(c, r, texts[r * kColumns + c]);
    }
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void DrawBox(benchmark::State& state, uint32_t rows) {
  Setup& s = S();
  UIListBox b;
  s.Prepare(b);
  s.Fill(b, rows);
  b.SetSelection(3);
  for (auto _ : state) {
    b.Draw();
    UIManager::FlushQuadBatch(false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShown);
}

void BM_DrawBoxOf500Showing20(benchmark::State& state) { DrawBox(state, kRows); }
BENCHMARK(BM_DrawBoxOf500Showing20);

void BM_DrawBoxOf20(benchmark::State& state) { DrawBox(state, kShown); }
BENCHMARK(BM_DrawBoxOf20);

void BM_FillBoxWith500Rows(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    UIListBox b;
    s.Prepare(b);
    s.Fill(b, kRows);
    benchmark::DoNotOptimize(b.rowCount);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_FillBoxWith500Rows)->Unit(benchmark::kMillisecond);

// The same 2,000 runs in the cells' style, built and kept, without a box.
void BM_Build2000TextRuns(benchmark::State& state) {
  Setup& s = S();
  UIListBox styled;
  s.Prepare(styled);
  for (auto _ : state) {
    Z_ValueList<UIText> runs;
    runs.Init(8, 32);
    for (uint32_t i = 0; i < kRows * kColumns; ++i) {
      // Built in its node, as the box builds its cells in their rows.
      UIText& t = runs.AddTail(UIText())->value;
      t.SetFont(styled.font);
      t.SetHeight(s.textHeight);
      t.SetHAlign(1);
      t.SetVAlign(0);
      t.SetText(s.texts[i]);
    }
    benchmark::DoNotOptimize(runs.Count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kColumns);
}
BENCHMARK(BM_Build2000TextRuns)->Unit(benchmark::kMillisecond);

}  // namespace
