// Draw submission through the sorted draw queue: 10,000 queued meshes per
// frame with 16 distinct materials, on the recording device (recording off:
// the queue, the caches and the device calls are timed) and on GL (llvmpipe,
// headless), where the draws really happen.
#include <benchmark/benchmark.h>

#include <cstring>

#include "foundation/Z_Matrix.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/GfxWindow.h"
#include "render/Z_DrawQueue.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"

namespace {

// Both benchmarks go through Run, which builds one Scene outside the timed loop and then brackets
// each Frame call with BeginScene and EndScene. Frame fills the queue with draws of one shared
// triangle and flushes it, so the timing covers adding as well as drawing. The constructor creates
// the buffers and the queue only after the rasterizer has started, so Run must test ok before the
// first frame.
int g_window;
constexpr uint32_t kMeshes = 10000;

struct Scene {
  explicit Scene(bool gl) {
    Z_Rasterizer::SetShowErrorMessages(false);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    if (gl) {
      window = platform::GfxCreateWindow("vorns bench", 320, 240, false);
      if (!window) return;
      Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
      ok = Z_Rasterizer::Init(s, window);
    } else {
      Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
      // There is no real window on this path, so the address of g_window serves as the window
      // argument.
      ok = Z_Rasterizer::Init(s, &g_window);
      if (ok) static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice())->SetRecording(false);
    }
    if (!ok) return;
    // One small triangle: positions in one stream, as the queue's format splits them.
    vb = Z_VertexBufferManager::CreateStatic(3, 0x2, 12, true);
    ib = Z_IndexBufferManager::CreateStaticIndexBuffer(3, true);
    const float pos[9] = {-0.01f, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f};
    if (void* p = Z_VertexBufferManager::Get(vb)->Lock(0, 0, 3)) std::memcpy(p, pos, sizeof pos);
    Z_VertexBufferManager::Get(vb)->Unlock();
    if (uint16_t* i = Z_IndexBufferManager::Get(ib)->Lock(0, 0, 3)) i[0] = 0, i[1] = 1, i[2] = 2;
    Z_IndexBufferManager::Get(ib)->Unlock();
    for (int m = 0; m < 16; ++m) {
      materials[m].SetDefault();
      // Together with addressU below, this makes the 16 materials distinct: m = 6 gives 2 and 2,
      // and no other m gives that pair.
      materials[m].stages[0].colorArg2 = uint32_t(m % 4);
      materials[m].samplers[0].addressU = uint32_t(1 + m / 4);
    }
    queue.Init(0x2, kMeshes, false);
  }
  ~Scene() {
    queue.Reset();
    Z_Rasterizer::Kill();
    if (window) platform::GfxDestroyWindow(window);
  }

  void Frame() {
    Z_Matrix world;
    world.Identity();
    for (uint32_t i = 0; i < kMeshes; ++i) {
      Z_StreamSet* streams = nullptr;
      world.m[3][0] = float(i % 100) * 0.01f - 0.5f;
      // The third argument follows from the material, since i % 16 fixes i & 3: material 6 comes
      // with 0xFFFFFFFD every time.
      queue.Add(1, 1.0f + float(i % 7), 0xFFFFFFFFu - (i & 3), &materials[i % 16], world, ib, &streams, 4);
      // Add hands the stream set back through the pointer, so the vertex buffer is filled in after
      // the call but before Flush draws the entry. A null pointer means there is nothing to fill.
      if (streams) streams->streams[0] = vb;
    }
    queue.Flush();
  }

  platform::GfxWindowHandle window = nullptr;
  bool ok = false;
  HZVERTEXBUFFER vb = 0;
  HZINDEXBUFFER ib = 0;
  Z_Material materials[16];
  Z_DrawQueue queue;
};

void Run(benchmark::State& state, bool gl) {
  Scene scene(gl);
  if (!scene.ok) {
    state.SkipWithError("no rasterizer");
    return;
  }
  for (auto _ : state) {
    Z_Rasterizer::BeginScene();
    scene.Frame();
    Z_Rasterizer::EndScene();
    if (gl) Z_Rasterizer::PresentScene();
  }
  state.SetItemsProcessed(state.iterations() * kMeshes);
}

void BM_QueueRecording(benchmark::State& state) { Run(state, false); }
void BM_QueueGL(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_QueueRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueGL)->Unit(benchmark::kMillisecond);

}  // namespace
