// State-setting throughput through the rasterizer's cache on the recording
// device (recording off, so the cache and the device call are what is timed).
#include <benchmark/benchmark.h>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"

namespace {

int g_window;

struct Started {
  Started() {
    Z_Rasterizer::SetShowErrorMessages(false);
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    ok = Z_Rasterizer::Init(s, &g_window);
    if (ok) static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice())->SetRecording(false);
  }
  ~Started() { Z_Rasterizer::Kill(); }
  bool ok = false;
};

// What a draw sets before itself, the same every time: the cache stops it all.
void BM_RepeatedStates(benchmark::State& state) {
  Started r;
  if (!r.ok) {
    state.SkipWithError("no rasterizer");
    return;
  }
  for (auto _ : state) {
    Z_Rasterizer::EnableZBuffer(true);
    Z_Rasterizer::EnableZWrites(true);
    Z_Rasterizer::EnableAlphaBlend(true);
    Z_Rasterizer::SetBlendModes(5, 6);
    Z_Rasterizer::SetCullMode(2);
    Z_Rasterizer::EnableLighting(false);
    Z_Rasterizer::SetAlphaTestCompareValue(0.1f);
    Z_Rasterizer::SetTextureFactor(0xFFFFFFFFu);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_RepeatedStates);

// Alternating between two material set-ups: every state reaches the device.
void BM_ChangingStates(benchmark::State& state) {
  Started r;
  if (!r.ok) {
    state.SkipWithError("no rasterizer");
    return;
  }
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    Z_Rasterizer::EnableZBuffer(flip);
    Z_Rasterizer::EnableZWrites(flip);
    Z_Rasterizer::EnableAlphaBlend(flip);
    Z_Rasterizer::SetBlendModes(flip ? 2 : 5, flip ? 1 : 6);
    Z_Rasterizer::SetCullMode(flip ? 1 : 2);
    Z_Rasterizer::EnableLighting(flip);
    Z_Rasterizer::SetAlphaTestCompareValue(flip ? 0.5f : 0.1f);
    Z_Rasterizer::SetTextureFactor(flip ? 0xFF808080u : 0xFFFFFFFFu);
  }
  state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_ChangingStates);

}  // namespace
