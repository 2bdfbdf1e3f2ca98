// The model view over a model of two box meshes served from memory to the
// interface's render context (recording device): loading and unloading by
// model id, placement relative to the camera frame of the screen's last 3D
// pass, picking, rectangle tests, and the render texture the view makes for
// its members once the descriptor has named both its group and its picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/UVAnimationCache.h"
#include "render/Z_ModelFile.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitGallery.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/KitTexture.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIManager.h"
#include "ui/UIModelView.h"
#include "ui/UIModelViewDescriptor.h"
#include "ui/UIScreen.h"
#include "ui/UIWidget.h"

namespace {

constexpr int32_t kModel = 5;
// A picture wider than a render texture may be.
constexpr uint32_t kHugeTexture = kit::kDemoModelFaceTexture + 1, kHugeAnimation = kit::kDemoModelFaceAnimation + 1;

// A unit box at the model's origin after a box far off to its side, which
// no rectangle near the middle of the view sees.
Z_ModelData TwoBoxes() {
  Z_ModelData d;
  d.identifier = 9;
  for (const char16_t* path : {u"far.zms", u"near.zms"}) {
    Z_ModelMeshEntry e;
    e.meshes = modelfix::Levels(path, {0});
    e.weights = {{}};
    d.meshes.push_back(e);
  }
  d.defaultMeshVisibility[0] = d.defaultMeshVisibility[1] = 1;
  return d;
}

class UIModelViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window_));
    Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
    const uint32_t none[7] = {};
    ASSERT_TRUE(UIManager::InitRendering(none));
    source_.entries[kModel] = kit::WriteModel(TwoBoxes());
    source_.paths[u"far.zms"] = kit::WriteMesh(kit::MakeBoxMesh({1000, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu));
    source_.paths[u"near.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu));
    Z_RenderContext& c = UIManager::RenderContext();
    c.ModelDataCache().SetSource(&source_);
    c.SkeletonCache().SetSource(&source_);
    c.MeshCache().SetSource(&source_);
    c.WeightsCache().SetSource(&source_);

    kit::QvxWriter textures, uvas;
    kit::AddDemoGalleryTextures(textures);
    textures.Add(u"Textures", u"Huge.tga", kit::BuildTga(4097, 1, 32, std::vector<uint8_t>(4097 * 4, 255)), true);
    kit::AddDemoGalleryAnimations(uvas);
    kit::UVAnimationDesc huge;
    huge.texture = kHugeTexture;
    uvas.Add(u"UVAs", u"Huge.uva", kit::BuildUVAnimation(huge), true);
    textureFile_ = std::make_unique<KitArchiveFile>(textures);
    uvaFile_ = std::make_unique<KitArchiveFile>(uvas);
    Z_TextureManager::SetIndexCache(uint32_t(textures.Count()), textureFile_->Get());
    UVAnimationCache::Instance().Init(uint32_t(uvas.Count()), uvaFile_->Get());
    ScreenDefinitionCache::Instance().CreatePool();
    ASSERT_TRUE(screen_.CreateEmpty());
  }
  void TearDown() override {
    screen_.Release();
    screen_.Clear();
    ScreenDefinitionCache::Instance().Clear();
    ScreenDefinitionCache::Instance().Shutdown();
    UVAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    // The interface's context outlives the test: back to the engine's files.
    Z_RenderContext& c = UIManager::RenderContext();
    c.ModelDataCache().SetSource(&Z_ModelFile::Files());
    c.SkeletonCache().SetSource(&Z_ModelFile::Files());
    c.MeshCache().SetSource(&Z_ModelFile::Files());
    c.WeightsCache().SetSource(&Z_ModelFile::Files());
    UIManager::ReleaseRendering();
    Z_Rasterizer::Kill();
  }
  UIModelView* AddView() { return static_cast<UIModelView*>(screen_.controls.ResolveHandle(screen_.AddModelView())); }
  // A view of the model 10 units ahead of the eye, after a 3D pass from it.
  UIModelView* ViewAhead(const Z_Vector& eye, const Z_Vector& target, const Z_Vector& up) {
    Z_Rasterizer::SetViewMatrix(eye, target, up);
    UIModelView* v = AddView();
    v->SetModel(kModel);
    v->SetPositionVector(Z_Vector{0.0f, -10.0f, 0.0f, 1.0f});
    screen_.Draw3DControls();
    return v;
  }
  // Kept for the length of the test, as a screen definition keeps its descriptors.
  const UIModelViewDescriptor& Described(int32_t group, int32_t animation) {
    descriptors_.push_back(std::make_unique<UIModelViewDescriptor>());
    UIModelViewDescriptor& d = *descriptors_.back();
    d.modelIndex = kModel;
    d.viewportGroupKey = group;
    d.animationIndex = animation;
    d.textureSlot = 2;
    return d;
  }

  int window_ = 0;
  modelfix::MemorySource source_;
  std::unique_ptr<KitArchiveFile> textureFile_, uvaFile_;
  std::vector<std::unique_ptr<UIModelViewDescriptor>> descriptors_;
  UIScreen screen_;
};

TEST_F(UIModelViewTest, SetModelLoadsOnceAndMinusOneUnloads) {
  UIModelView* v = AddView();
  // The screen's list holds a copy of a fresh view: full size, not shrunk to nothing.
  EXPECT_EQ(v->instanceScale[0], 1.0f);
  v->SetModel(kModel);
  ASSERT_TRUE(v->IsLoaded());
  EXPECT_EQ(v->GetInstance()->GetMeshCount(), 2u);
  // A reload would give the slot its model's own texture back.
  v->GetInstance()->SetTextureOverride(77, 3);
  v->SetModel(kModel);
  EXPECT_EQ(v->GetInstance()->GetTexture(3), 77u);
  v->SetModel(-1);
  EXPECT_FALSE(v->IsLoaded());
  EXPECT_EQ(v->modelIndex, -1);
  // A model id that cannot be loaded leaves nothing to draw, hit or intersect.
  v->SetModel(kModel + 1);
  EXPECT_FALSE(v->IsLoaded());
  EXPECT_FALSE(v->HitTest(0.5f, 0.5f));
  EXPECT_FALSE(v->IntersectsRect(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(UIModelViewTest, TenUnitsBackwardsIsTenAheadWhateverTheCameraFaces) {
  struct Camera {
    Z_Vector eye, target, up;
  };
  const Camera cameras[] = {
      {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}},
      {{5, -3, 2, 1}, {-5, -3, 2, 1}, {0, 0, 1, 1}},
      {{1, 2, 3, 1}, {4, 6, 3, 1}, {0, 0, 1, 1}},
      {{0, 0, 20, 1}, {0, 0.1f, 10, 1}, {0, 1, 0, 1}},
  };
  for (const Camera& c : cameras) {
    screen_.Clear();
    ASSERT_TRUE(screen_.CreateEmpty());
    UIModelView* v = ViewAhead(c.eye, c.target, c.up);
    ASSERT_TRUE(v->IsLoaded());
    v->Update(100);
    Z_Vector forward{c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z, 1.0f};
    forward.Normalize();
    const Z_Matrix& world = v->GetInstance()->GetWorld();
    EXPECT_NEAR(world.m[3][0], c.eye.x + 10.0f * forward.x, 1e-3f);
    EXPECT_NEAR(world.m[3][1], c.eye.y + 10.0f * forward.y, 1e-3f);
    EXPECT_NEAR(world.m[3][2], c.eye.z + 10.0f * forward.z, 1e-3f);
    // The near box covers the middle of the view and nothing of its corner.
    EXPECT_TRUE(v->HitTest(0.5f, 0.5f));
    EXPECT_FALSE(v->HitTest(0.05f, 0.05f));
  }
}

TEST_F(UIModelViewTest, RectanglesSkipMeshesOutOfTheirPartOfTheView) {
  UIModelView* idle = AddView();
  for (float x : {0.0f, 0.4f})
    EXPECT_FALSE(idle->IntersectsRect(x, x, 1.0f - x, 1.0f - x));
  UIModelView* v = ViewAhead({0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1});
  // The far box is out of every one of these rectangles' view; the near one decides.
  EXPECT_TRUE(v->IntersectsRect(0.45f, 0.45f, 0.55f, 0.55f));
  EXPECT_TRUE(v->IntersectsRect(0.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_FALSE(v->IntersectsRect(0.0f, 0.0f, 0.1f, 0.1f));
}

TEST_F(UIModelViewTest, TheRenderTextureComesWithTheDescriptorAndStaysOnTheModel) {
  const uint32_t before = Z_TextureManager::ActiveCount();
  const UIModelViewDescriptor& d = Described(3, int32_t(kit::kDemoModelFaceAnimation));
  UIModelView* v = AddView();
  ASSERT_TRUE(v->Attach(&d));
  EXPECT_EQ(v->renderTexture, 0u);  // the keys are still the defaults
  v->ApplyDescriptor();
  ASSERT_NE(v->renderTexture, 0u);
  const Z_Texture* t = Z_TextureManager::GetTexture(v->renderTexture);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 64u);
  EXPECT_EQ(t->height, 64u);
  int32_t rect[4] = {};
  ASSERT_TRUE(v->GetTextureRect(rect));
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 64);
  EXPECT_EQ(rect[3], 64);
  EXPECT_EQ(v->GetInstance()->GetTexture(2), v->renderTexture);
  // A reloaded model gets it again.
  v->SetModel(-1);
  v->SetModel(kModel);
  EXPECT_EQ(v->GetInstance()->GetTexture(2), v->renderTexture);

  const uint32_t held = Z_TextureManager::ActiveCount();
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(kit::kDemoModelFaceAnimation), 1u);
  v->ReleaseResources();
  v->ReleaseResources();
  EXPECT_EQ(v->renderTexture, 0u);
  EXPECT_FALSE(v->IsLoaded());
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(kit::kDemoModelFaceAnimation), 0u);
  EXPECT_LT(Z_TextureManager::ActiveCount(), held);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before);
}

TEST_F(UIModelViewTest, NoRenderTextureWithoutBothKeysOrBeyondTheLargestSide) {
  const int32_t cases[][2] = {
      {-1, int32_t(kit::kDemoModelFaceAnimation)}, {3, -1}, {3, int32_t(kHugeAnimation)}, {3, 2000}};
  for (const auto& c : cases) {
    const UIModelViewDescriptor& d = Described(c[0], c[1]);
    UIModelView* v = AddView();
    ASSERT_TRUE(v->Attach(&d));
    v->ApplyDescriptor();
    EXPECT_EQ(v->renderTexture, 0u) << d.viewportGroupKey << " " << d.animationIndex;
    int32_t rect[4];
    EXPECT_FALSE(v->GetTextureRect(rect));
    EXPECT_TRUE(v->IsLoaded());
  }
}

TEST_F(UIModelViewTest, ACopyLoadsItsOwnInstance) {
  const UIModelViewDescriptor& d = Described(3, int32_t(kit::kDemoModelFaceAnimation));
  UIModelView* v = AddView();
  ASSERT_TRUE(v->Attach(&d));
  v->ApplyDescriptor();
  v->SetScaleY(2.0f);
  UIModelView copy(*v);
  ASSERT_TRUE(copy.IsLoaded());
  EXPECT_NE(copy.GetInstance(), v->GetInstance());
  EXPECT_EQ(copy.scale[1], 2.0f);
  ASSERT_NE(copy.renderTexture, 0u);
  EXPECT_NE(copy.renderTexture, v->renderTexture);
  EXPECT_EQ(copy.GetInstance()->GetTexture(2), copy.renderTexture);
}

}  // namespace

namespace {

// A member that counts the times it is drawn.
class CountedMember : public UIWidget {
 public:
  void Draw() override { ++draws; }
  int draws = 0;
};

// The members of a model view go into its render texture: the target is
// switched to the texture, cleared, the viewport set to the texture's
// rectangle, the shown members drawn, the target switched back. A hidden
// screen or a view without a texture switches nothing.
TEST_F(UIModelViewTest, MembersAreDrawnIntoTheRenderTextureAndTheTargetComesBack) {
  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  UIModelView* bare = AddView();  // no descriptor: no texture, never switched to
  ASSERT_NE(bare, nullptr);
  UIModelView* v = AddView();
  ASSERT_TRUE(v->Attach(&Described(3, int32_t(kit::kDemoModelFaceAnimation))));
  v->ApplyDescriptor();
  ASSERT_NE(v->renderTexture, 0u);
  ControlGroup group;
  group.key = 3;
  screen_.controlGroups.AddTail(group);
  CountedMember shown, hidden;
  hidden.hidden = true;
  v->members.Add(&shown);
  v->members.Add(&hidden);

  device.ClearCalls();
  screen_.DrawModelViewMembers();
  EXPECT_EQ(device.Count(platform::GfxCallKind::SetRenderTarget), 2);
  EXPECT_GE(device.Count(platform::GfxCallKind::Clear), 1);
  bool textureViewport = false;
  for (const platform::GfxCall& c : device.Calls())
    if (c.kind == platform::GfxCallKind::SetViewport)
      textureViewport |= c.viewport.x == 0 && c.viewport.y == 0 && c.viewport.width == 64 && c.viewport.height == 64;
  EXPECT_TRUE(textureViewport);
  EXPECT_EQ(shown.draws, 1);
  EXPECT_EQ(hidden.draws, 0);

  screen_.Hide();
  device.ClearCalls();
  screen_.DrawModelViewMembers();
  EXPECT_EQ(device.Count(platform::GfxCallKind::SetRenderTarget), 0);
  EXPECT_EQ(shown.draws, 1);
  v->members.RemoveValue(&shown);
  v->members.RemoveValue(&hidden);
}

}  // namespace
