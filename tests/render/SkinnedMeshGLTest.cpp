// A skinned kit mesh submitted through the draw queue and drawn headless on
// the OpenGL device (SDL's offscreen driver on llvmpipe): two times of the
// animation give two different images, each covering where the skinned box
// should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Mesh.h"
#include "render/Z_MeshCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinWeightsCache.h"
#include "render/Z_SkinWeightsRef.h"
#include "render/Z_SkinnedMesh.h"
#include "tests/render/RecordingDrawTarget.h"
#include "tests/render/TwoBoneModel.h"

#include "tests/render/DriverAllocations.h"

using namespace platform;

namespace {

// The queue stand-in drawing what was queued: each record's index buffer
// over its position stream, as white triangles from memory.
class DrawingQueue : public RecordingDrawTarget {
 public:
  void Flush() override {
    DriverAllocations paused;
    GfxDevice* d = Z_Rasterizer::GetDevice();
    for (const Draw& draw : draws) {
      const auto& positions = buffers.at(draw.streams.streams[0]).bytes;
      // Must match the format given to SetFVF: three floats and a colour, 16 bytes with no
      // padding.
      struct Vertex {
        float x, y, z;
        uint32_t argb;
      };
      std::vector<Vertex> vertices;
      for (uint16_t i : draw.mesh->GetIndices()) {
        Vertex v{0, 0, 0, 0xFFFFFFFFu};
        // Positions are packed 12 bytes apart, so index 2 reads bytes 24 to 35. The copy runs from
        // x through z and leaves the colour white.
        std::memcpy(&v.x, &positions[size_t(i) * 12], 12);
        vertices.push_back(v);
      }
      d->SetFVF(0x42);
      // The indices are already expanded into vertices, so three are consumed per triangle and the
      // list must hold at least 3 * draw.primitives.
      EXPECT_EQ(d->DrawPrimitiveUP(4, draw.primitives, vertices.data(), sizeof(Vertex)), GFX_OK);
    }
    // Without this the second frame would draw the first frame's box again.
    draws.clear();
    ++flushes;
  }
};

struct Image {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;
  bool Lit(int x, int y) const {
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return false;
    // Reads only the blue byte, which is enough for a white box. In an 800 wide image, pixel (2,
    // 1) starts at byte (800 + 2) * 4 = 3208.
    return bgra[(size_t(y) * width + size_t(x)) * 4] > 0x80;
  }
};

class SkinnedMeshGL : public testing::Test {
 protected:
  void SetUp() override {
    // Comes before the window and device are created, so that setup is covered too when the test
    // finally expects no reports.
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 800, 600, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  }
  void TearDown() override {
    // The rasterizer was initialised on this window, so it goes first.
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }

  Image Frame(Z_SkinnedMesh& mesh, DrawingQueue& queue) {
    {
      // The block ends this guard before mesh.Draw, so the mesh's own work runs outside it.
      DriverAllocations paused;
      Z_Rasterizer::ClearBuffers(GfxClear::Target | GfxClear::ZBuffer);
    }
    Z_Rasterizer::SetCullMode(1);
    Z_Matrix world;
    // With an identity world matrix, only the skeleton can move the box between frames.
    world.Identity();
    mesh.Draw(world, nullptr, 1.0f, 0xFFFFFFFFu, true);
    // Draw only queues, so reading the back buffer before this would show nothing but the clear.
    queue.Flush();
    Image img;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(img.bgra, img.width, img.height), GFX_OK);
    return img;
  }

  GfxWindowHandle window_ = nullptr;
};

// The lit pixels lie inside the projection of the box's corners, and the
// projection of its centre is lit.
void ExpectSilhouette(const Image& img, float centreX, float half) {
  // Starts inverted so that the first corner sets both ends. The lit bounds below start the same
  // way, and litMaxX stays -1 if no pixel is lit.
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  for (float dx : {-half, half})
    for (float dy : {-half, half})
      for (float dz : {-half, half}) {
        int x = 0, y = 0;
        // Both images are checked after both frames are drawn, so this relies on the view staying
        // the same throughout.
        Z_Rasterizer::WorldToScreen({centreX + dx, dy, dz, 1}, x, y);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  int litMinX = 1 << 30, litMaxX = -1, litMinY = 1 << 30, litMaxY = -1;
  for (int y = 0; y < int(img.height); ++y)
    for (int x = 0; x < int(img.width); ++x)
      if (img.Lit(x, y)) {
        litMinX = std::min(litMinX, x), litMaxX = std::max(litMaxX, x);
        litMinY = std::min(litMinY, y), litMaxY = std::max(litMaxY, y);
      }
  ASSERT_GE(litMaxX, 0) << "nothing drawn";
  // Each edge must match within two pixels either way, so a box drawn too small fails as well as
  // one drawn too large.
  EXPECT_NEAR(litMinX, minX, 2);
  EXPECT_NEAR(litMaxX, maxX, 2);
  EXPECT_NEAR(litMinY, minY, 2);
  EXPECT_NEAR(litMaxY, maxY, 2);
  int cx = 0, cy = 0;
  Z_Rasterizer::WorldToScreen({centreX, 0, 0, 1}, cx, cy);
  EXPECT_TRUE(img.Lit(cx, cy));
}

TEST_F(SkinnedMeshGL, AnimatedBoxDrawnAtTwoTimesFollowsTheRoot) {
  // Smaller than half the root's step of 1, so the two boxes do not overlap: x spans -0.3 to 0.3,
  // then 0.7 to 1.3.
  constexpr float kHalfSize = 0.3f;
  twobone::MemorySource src;
  kit::MeshDesc box = kit::MakeBoxMesh({0, 0, 0, 1}, {kHalfSize, kHalfSize, kHalfSize, 0}, 0xFFFFFFFFu);
  box.flags = Z_Mesh::kSkinned;
  src.paths[u"box.zms"] = kit::WriteMesh(box);
  src.paths[u"two.zsk"] = kit::WriteSkeleton(twobone::Skeleton());
  kit::WeightsDesc w;  // every corner rides on the walking root
  for (int32_t i = 0; i < 8; ++i) {
    w.ranges.push_back({i, 1});
    w.pairs.push_back({0, 1.0f});
  }
  // Bone 0 is bound at the origin, so its translation is added directly to the corners.
  w.bindPositions = {{0, 0, 0, 1}, {0, 1, 0, 1}};
  src.paths[u"box.zwt"] = kit::WriteWeights(w);

  // The source, queue, caches and instances are declared before whatever is given their address,
  // so they are destroyed after it.
  DrawingQueue queue;
  Z_MeshCache meshes;
  meshes.Init(0x42, 100);
  meshes.SetSource(&src);
  meshes.SetDrawTarget(&queue);
  Z_SkeletonCache skeletons;
  skeletons.Setup(200);
  skeletons.SetSource(&src);
  Z_SkinWeightsCache weightsCache;
  weightsCache.SetSource(&src);
  Z_SkeletonInstance skeleton;
  Z_SkinWeightsRef weights;
  Z_SkinnedMesh mesh;
  ASSERT_TRUE(mesh.Init(u"box.zms", &meshes)) << meshes.LastError();
  ASSERT_TRUE(skeleton.Acquire(u"two.zsk", &skeletons));
  ASSERT_TRUE(weights.Acquire(u"box.zwt", &weightsCache));
  mesh.BindSkeleton(&skeleton, &weights, true);

  skeleton.StartTimelines(0, true);
  skeleton.Update(0, true);  // the root at x = 0
  // Must run before the next Update, because the frame shows the pose held at the time of the
  // call.
  const Image first = Frame(mesh, queue);
  skeleton.Update(500, false);  // half a cycle: the root at x = 1
  const Image second = Frame(mesh, queue);

  EXPECT_NE(first.bgra, second.bgra);
  ExpectSilhouette(first, 0.0f, kHalfSize);
  ExpectSilhouette(second, 1.0f, kHalfSize);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
