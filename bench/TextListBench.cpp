// Text lists on the recording device. Drawing a list of 500 rows that shows
// 20 of them against a list holding only those 20 rows: the hidden rows must
// cost next to nothing (target: at most 1.5 times the short list). Filling a
// list with 500 items against building the same 500 text runs alone: adding
// an item must not lay the earlier rows out again (target: at most 3 times).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "foundation/Z_ValueList.h"
#include "tests/ui/FullScreen.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"
#include "ui/UITextList.h"

namespace {

const uint32_t kNoArchives[7] = {};
constexpr uint32_t kShown = 20;
constexpr float kRowHeight = 0.04f;

struct Setup {
  FullScreen full;
  std::vector<Z_String> texts;
  float textHeight = 0.0f;
  Setup() {
    if (!StartBenchRasterizer(false) || !UIManager::InitRendering(kNoArchives) || !full.Open()) std::abort();
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    textHeight = 15.0f / float(h);
    for (uint32_t i = 0; i < 500; ++i) {
      const std::string s = "Row " + std::to_string(i) + " of the list";
      texts.emplace_back(std::u16string(s.begin(), s.end()).c_str());
    }
  }
  // A list at the left of the screen with room for kShown rows.
  void Prepare(UITextList& l) const {
    for (UIScrollBar* b : {&l.verticalBar, &l.horizontalBar}) {
      b->SetThickness(0.02f);
      b->SetArrowLength(0.02f);
      b->SetThumbLength(0.04f);
    }
    l.SetFontIndex(0);
    l.SetTextHeight(textHeight);
    l.SetRowHeight(kRowHeight);
    l.SetPosition(0.05f, 0.05f);
    l.SetSize(0.5f, kRowHeight * float(kShown));
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void DrawList(benchmark::State& state, uint32_t rows) {
  Setup& s = S();
  UITextList l;
  s.Prepare(l);
  for (uint32_t i = 0; i < rows; ++i) l.AddItem(s.texts[i], int32_t(i));
  l.SetSelection(3);
  for (auto _ : state) {
    l.Draw();
    UIManager::FlushQuadBatch(false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kShown);
}

void BM_DrawListOf500Showing20(benchmark::State& state) { DrawList(state, 500); }
BENCHMARK(BM_DrawListOf500Showing20);

void BM_DrawListOf20(benchmark::State& state) { DrawList(state, kShown); }
BENCHMARK(BM_DrawListOf20);

void BM_FillListWith500(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    UITextList l;
    s.Prepare(l);
    for (uint32_t i = 0; i < 500; ++i) l.AddItem(s.texts[i], int32_t(i));
    benchmark::DoNotOptimize(l.RowCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_FillListWith500)->Unit(benchmark::kMillisecond);

// The same 500 runs in the same style, built and kept, without a list.
void BM_Build500TextRuns(benchmark::State& state) {
  Setup& s = S();
  UITextList styled;
  s.Prepare(styled);
  for (auto _ : state) {
    Z_ValueList<UIText> runs;
    runs.Init(8, 32);
    for (uint32_t i = 0; i < 500; ++i) {
      UIText t;
      t.SetFont(styled.fontHandle);
      t.SetHeight(s.textHeight);
      t.SetHAlign(1);
      t.SetVAlign(0);
      t.SetText(s.texts[i]);
      runs.AddTail(t);
    }
    benchmark::DoNotOptimize(runs.Count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_Build500TextRuns)->Unit(benchmark::kMillisecond);

}  // namespace
