// A kit model with a skinned body, a sub-model on its arm bone and a red
// tint, animated and drawn headless on the OpenGL device (SDL's offscreen
// driver on llvmpipe) at two times: the images differ where the walk moved
// the model, and both the body and the sub-model show tinted where they
// should be.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterizerTestSupport.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tests/render/RecordingDrawTarget.h"

#include "tests/render/DriverAllocations.h"

using namespace platform;

namespace {

// Draws each queued record as flat triangles in its tint: positions from the
// instance's own position buffer, else from the mesh, through the record's
// world matrix.
class DrawingQueue : public RecordingDrawTarget {
 public:
  void Flush() override {
    DriverAllocations paused;
    GfxDevice* d = Z_Rasterizer::GetDevice();
    for (const Draw& draw : draws) {
      struct Vertex {
        float x, y, z;
        uint32_t argb;
      };
      auto own = buffers.find(draw.streams.streams[0]);
      const auto& index = draw.mesh->GetVertexIndices(Z_Mesh::kPositions);
      std::vector<Vertex> vertices;
      for (uint16_t i : draw.mesh->GetIndices()) {
        Z_Vector p{0, 0, 0, 1};
        if (own != buffers.end()) std::memcpy(&p.x, &own->second.bytes[size_t(i) * 12], 12);
        else p = draw.mesh->GetPositions()[index[i]];
        p.w = 1.0f;
        Z_Matrix::TransformPoint(draw.world, p);
        vertices.push_back({p.x, p.y, p.z, draw.textureFactor});
      }
      d->SetFVF(0x42);
      EXPECT_EQ(d->DrawPrimitiveUP(4, draw.primitives, vertices.data(), sizeof(Vertex)), GFX_OK);
    }
    draws.clear();
    ++flushes;
  }
};

struct Image {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;
  // Red and not blue: the tint.
  bool Red(int x, int y) const {
    if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return false;
    const uint8_t* p = &bgra[(size_t(y) * width + size_t(x)) * 4];
    return p[2] > 0x80 && p[0] < 0x40;
  }
  bool RedAt(const Z_Vector& world) const {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(world, x, y);
    return Red(x, y);
  }
};

Z_ModelData WalkingModel() {
  Z_ModelData d;
  d.identifier = 1;
  d.skeletons = {{0, u"walker.zsk"}};
  Z_ModelMeshEntry e;
  e.meshes = modelfix::Levels(u"body.zms", {0});
  Z_ResourceRef weights;
  weights.path = u"body.zwt";
  e.weights = {weights};
  d.meshes = {e};
  d.defaultMeshVisibility[0] = 1;
  Z_SubModelAttachment sub;
  sub.head.ref.path = u"child.zmd";
  sub.head.bone = 1;  // the arm, one unit above the root
  sub.head.bits = modelfix::Bits(1, 1);
  d.subModels = {sub};
  d.animationSets = {modelfix::Set(1, 1, {modelfix::Variant(1, 0, 1)})};
  d.animationSets[0].variants[0].masks[Z_Animation::kEffectMask] = modelfix::Bits(0, 0);
  d.remap = {0};
  return d;
}

TEST(ModelInstanceGL, WalkingTintedModelWithSubModelAtTwoTimes) {
  ErrorLog::Install();
  GfxWindowHandle window = GfxCreateWindow("vorns test", 800, 600, false);
  ASSERT_NE(window, nullptr);
  Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window));
  {
    modelfix::MemorySource src;
    constexpr float kHalf = 0.3f;
    kit::MeshDesc body = kit::MakeBoxMesh({0, 0, 0, 1}, {kHalf, kHalf, kHalf, 0}, 0xFFFFFFFFu);
    body.flags = Z_Mesh::kSkinned;
    src.paths[u"body.zms"] = kit::WriteMesh(body);
    kit::WeightsDesc w;  // every corner rides on the walking root
    for (int32_t i = 0; i < 8; ++i) {
      w.ranges.push_back({i, 1});
      w.pairs.push_back({0, 1.0f});
    }
    w.bindPositions = {{0, 0, 0, 1}, {0, 1, 0, 1}};
    src.paths[u"body.zwt"] = kit::WriteWeights(w);
    src.paths[u"walker.zsk"] = kit::WriteSkeleton(modelfix::Skeleton());  // root walks 2 units a second
    src.paths[u"walker.zmd"] = kit::WriteModel(WalkingModel());
    src.paths[u"child.zmd"] = kit::WriteModel(modelfix::Child());
    src.paths[u"child.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {0.15f, 0.15f, 0.15f, 0}, 0xFFFFFFFFu));

    DrawingQueue queue;
    Z_Random r1, r2;
    Z_RenderContext context;
    context.AttachDrawQueue(&queue);
    ASSERT_TRUE(context.Init({0x42, 100, 1}, {}, &r1, &r2, false));
    context.ModelDataCache().SetSource(&src);
    context.SkeletonCache().SetSource(&src);
    context.MeshCache().SetSource(&src);
    context.WeightsCache().SetSource(&src);

    Z_ModelInstance model;
    ASSERT_TRUE(model.InitFromPath(u"walker.zmd", &context, 0, nullptr));
    model.SetTintColor(Z_Color(0xFFFF0000u), true);
    model.PlayAnimationSet(0, 0, false, false, false);
    Z_Matrix world;
    world.Identity();

    auto frame = [&](uint32_t t) {
      {
        DriverAllocations paused;
        Z_Rasterizer::ClearBuffers(GfxClear::Target | GfxClear::ZBuffer);
      }
      Z_Rasterizer::SetCullMode(1);
      model.UpdateAnimation(t, false, false, -1);
      model.Update(t, world);
      model.Render(0);
      queue.Flush();
      Image img;
      DriverAllocations paused;
      EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(img.bgra, img.width, img.height), GFX_OK);
      return img;
    };
    const Image first = frame(0);    // root at x = 0
    const Image second = frame(250);  // a quarter cycle: root at x = 0.5

    EXPECT_NE(first.bgra, second.bgra);
    EXPECT_TRUE(first.RedAt({0, 0, 0, 1}));
    EXPECT_TRUE(second.RedAt({0.5f, 0, 0, 1}));
    EXPECT_FALSE(second.RedAt({-0.25f, 0, 0, 1}));  // the body has walked away
    // The sub-model hangs on the arm bone, one unit up, and walks with it.
    EXPECT_TRUE(first.RedAt({0, 1, 0, 1}));
    EXPECT_TRUE(second.RedAt({0.5f, 1, 0, 1}));
    EXPECT_FALSE(first.RedAt({1.2f, 0, 0, 1}));  // nothing drawn beside the model
    EXPECT_TRUE(ErrorLog::Reports().empty());
  }
  Z_Rasterizer::Kill();
  GfxDestroyWindow(window);
}

}  // namespace
