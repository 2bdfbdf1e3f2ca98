// A screen of 48 widgets (images and labels with keyframes, a timeline with
// timed entries): building it from its definition, and one frame of
// timeline, animation and 2D drawing into the interface batch.
#include <benchmark/benchmark.h>

#include "tests/ui/ScreenBuilder.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

void Fill(ScreenDefinition& def) {
  ScreenBuilder b;
  b.timelineLength = 100000;
  for (int32_t i = 0; i < 24; ++i) {
    const float x = 0.02f * float(i);
    auto& image = b.Add<UIImageDescriptor>(0, 2 * i, 2 * i, uint32_t(i % 4));
    ScreenBuilder::SetKeys(image, {ScreenBuilder::Key(0.0f, x, 0.1f, 0.1f, 0.1f),
                                   ScreenBuilder::Key(1.0f, x, 0.8f, 0.1f, 0.1f)});
    auto& label = b.Add<UILabelDescriptor>(2, 2 * i + 1, 2 * i + 1, uint32_t(i % 3));
    ScreenBuilder::SetKeys(label, {ScreenBuilder::Key<UITextColorKey>(0.0f, x, 0.2f, 0.1f, 0.05f),
                                   ScreenBuilder::Key<UITextColorKey>(1.0f, x, 0.6f, 0.1f, 0.05f)});
  }
  for (uint32_t k = 1; k <= 8; ++k) b.Entry(0.1f * float(k), k);
  b.Into(def);
}

void BM_ScreenBuild(benchmark::State& state) {
  ScreenDefinitionCache::Instance().CreatePool();
  ScreenDefinition def;
  Fill(def);
  UIScreen s;
  for (auto _ : state) benchmark::DoNotOptimize(s.CreateFromDefinitionCopy(def));
  s.Release();
  ScreenDefinitionCache::Instance().Clear();
}
BENCHMARK(BM_ScreenBuild);

void BM_ScreenFrame(benchmark::State& state) {
  ScreenDefinitionCache::Instance().CreatePool();
  ScreenDefinition def;
  Fill(def);
  UIScreen s;
  s.CreateFromDefinitionCopy(def);
  uint32_t now = 1;
  for (auto _ : state) {
    if (!s.IsTimelinePlaying()) {
      s.RewindTimeline();
      s.PlayTimeline();
    }
    now += 16;
    s.Update(now);
    s.Draw(false);
    UIManager::FlushQuadBatch(false);  // without a device: empties the queue
  }
  s.Release();
  ScreenDefinitionCache::Instance().Clear();
}
BENCHMARK(BM_ScreenFrame);

}  // namespace
