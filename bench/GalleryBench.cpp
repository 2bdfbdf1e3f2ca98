// The demo gallery (every widget kind, its text list and list box holding
// 300 rows each) on the recording device: drawing the screen and flushing
// the interface batch, against queuing the same quads as one prepared item
// per texture and state run and flushing those. The widgets' own cost of
// walking, laying out and writing their quads must stay small (target: at
// most 3 times the prepared runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitGallery.h"
#include "ui/UIBatchItem.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"

namespace {

constexpr uint32_t kRows = 300;
// Vertices one prepared item may hold: well inside the batch's buffer.
constexpr uint32_t kChunkVertices = 1600;

// A run of quads written once and copied whole into the batch.
class PreparedRun : public UIBatchItem {
 public:
  void WriteVertices(UIQuadVertex* v, uint16_t* i, uint16_t base) const override {
    std::memcpy(v, vertices.data(), vertices.size() * sizeof(UIQuadVertex));
    for (size_t k = 0; k < indices.size(); ++k) i[k] = uint16_t(indices[k] + base);
  }
  void WriteVerticesMapped(UIQuadVertex* v, uint16_t* i, uint16_t base, const int32_t*, const int32_t*) const override {
    WriteVertices(v, i, base);
  }
  UIBatchState GetBatchState() const override { return state; }
  uint32_t GetVertexCount() const override { return uint32_t(vertices.size()); }
  uint32_t GetIndexCount() const override { return uint32_t(indices.size()); }
  uint32_t GetPrimitiveCount() const override { return uint32_t(indices.size() / 3); }

  UIBatchState state;
  std::vector<UIQuadVertex> vertices;
  std::vector<uint16_t> indices;
};

struct Setup {
  DemoGalleryCaches caches;
  UIScreen screen;
  std::vector<PreparedRun> runs;
  Setup() {
    std::string error;
    if (!StartBenchRasterizer(false) || !caches.Open(error) || !screen.Create(int32_t(kit::kDemoGalleryScreen)))
      std::abort();
    UIManager::PushScreen(&screen);
    auto* list = static_cast<UITextList*>(screen.GetControlById(kit::kGalleryTextList));
    auto* box = static_cast<UIListBox*>(screen.GetControlById(kit::kGalleryListBox));
    if (!list || !box) std::abort();
    box->SetColumnWidth(0, 0.12f);
    box->SetColumnWidth(1, 0.12f);
    for (uint32_t r = 0; r < kRows; ++r) {
      const std::string s = "Row " + std::to_string(r);
      const Z_String text(std::u16string(s.begin(), s.end()).c_str());
      list->AddItem(text, int32_t(r));
      box->AddRow();
      box->SetCellText(0, r, text);
      box->SetCellText(1, r, text);
    }
    UIManager::UpdateScreens(100);
    Prepare();
  }
  // The quads one frame queues, gathered into runs of one state.
  void Prepare() {
    UIManager::DrawScreens(0);
    const uint32_t n = UIManager::QueuedItemCount();
    for (uint32_t k = 0; k < n; ++k) {
      const UIBatchItem* item = UIManager::QueuedItem(k);
      const UIBatchState state = item->GetBatchState();
      if (runs.empty() || runs.back().state != state ||
          runs.back().vertices.size() + item->GetVertexCount() > kChunkVertices) {
        runs.emplace_back();
        runs.back().state = state;
      }
      PreparedRun& run = runs.back();
      std::vector<UIQuadVertex> v(item->GetVertexCount());
      std::vector<uint16_t> i(item->GetIndexCount());
      item->WriteVertices(v.data(), i.data(), uint16_t(run.vertices.size()));
      run.vertices.insert(run.vertices.end(), v.begin(), v.end());
      run.indices.insert(run.indices.end(), i.begin(), i.end());
    }
    UIManager::FlushQuadBatch(false);
  }
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_DrawGallery(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    UIManager::DrawScreens(0);
    UIManager::FlushQuadBatch(false);
  }
  state.counters["runs"] = double(s.runs.size());
}
BENCHMARK(BM_DrawGallery);

void BM_SubmitPreparedRuns(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    for (const PreparedRun& run : s.runs) UIManager::QueueBatchItem(&run);
    UIManager::FlushQuadBatch(false);
  }
  state.counters["runs"] = double(s.runs.size());
}
BENCHMARK(BM_SubmitPreparedRuns);

}  // namespace
