// The matte walls over the demo textures and the recording device: the list
// kept by inset, its limits, the strip's coordinates, a buffer the device
// refuses, and each box drawn from its own place in the buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hud/MatteBoxList.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitTexture.h"

namespace matte_box_list_test {

// Signed because Add takes a signed index, which lets the refusal cases pass -1.
constexpr int32_t kTexture = int32_t(kit::kDemoPanelTexture);

// Fixture that starts the list over a recording device and a world of 100 by 50. Tests add boxes,
// then compare the list, the texture use count and the recorded device calls, which must agree
// after success and refusal alike.
class MatteBoxListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    MatteBoxList::services.worldSize = [](float& w, float& h) { w = 100.0f, h = 50.0f; };
    ASSERT_TRUE(MatteBoxList::Init());
  }
  void TearDown() override {
    MatteBoxList::Shutdown();
    // Checked after Shutdown but before the caches close, so every test also proves that no
    // texture use was left behind.
    EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 0u);
    MatteBoxList::services = {};
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  static platform::GfxRecordingDevice& Device() {
    // The downcast holds because SetUp installed the recording system before Init.
    return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  }
  static std::vector<float> Insets() {
    std::vector<float> out;
    for (uint32_t i = 0; i < MatteBoxList::Count(); ++i) out.push_back(MatteBoxList::Box(i).inset);
    return out;
  }
  static uint32_t BufferVertices() {
    const Z_VertexBuffer* vb = Z_VertexBufferManager::Get(MatteBoxList::VertexBuffer());
    // Without a buffer the lookup gives null and the count reads as 0.
    return vb ? vb->count : 0u;
  }
  int window_ = 0;
  DemoGalleryCaches caches_;
};

TEST_F(MatteBoxListTest, KeptOutermostFirstWithoutSharedInsets) {
  // The arguments are texture, texture length, inset, then two heights. Insets go in as 10, 30, 20
  // and come out as 30, 20, 10.
  EXPECT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 10.0f, 30.0f, 0.0f));
  EXPECT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 30.0f, 30.0f, 0.0f));
  EXPECT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 20.0f, 30.0f, 0.0f));
  EXPECT_EQ(Insets(), (std::vector<float>{30.0f, 20.0f, 10.0f}));
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 3u);
  // A second wall at 20 is refused and its texture use dropped.
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, 20.0f, 30.0f, 0.0f));
  EXPECT_EQ(Insets(), (std::vector<float>{30.0f, 20.0f, 10.0f}));
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 3u);
  // A box takes ten vertices, two at each of five corners, so three boxes make 30.
  EXPECT_EQ(BufferVertices(), 30u);
  EXPECT_EQ(MatteBoxList::Box(0).visible, 1);
}

TEST_F(MatteBoxListTest, EightAtMostAndEightAgainAfterClear) {
  // Insets 1 to 8 are all different, so the ninth box, at the unused inset 100, can only be
  // refused for the limit.
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(MatteBoxList::Add(kTexture, 20.0f, float(i + 1), 30.0f, 0.0f)) << i;
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, 100.0f, 30.0f, 0.0f));
  EXPECT_EQ(MatteBoxList::Count(), 8u);
  EXPECT_EQ(BufferVertices(), 80u);
  MatteBoxList::Clear();
  EXPECT_EQ(MatteBoxList::Count(), 0u);
  // Handle 0 means that no buffer is held.
  EXPECT_EQ(MatteBoxList::VertexBuffer(), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 0u);
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(MatteBoxList::Add(kTexture, 20.0f, float(i + 1), 30.0f, 0.0f)) << i;
}

TEST_F(MatteBoxListTest, RefusedWithoutTextureOrLength) {
  struct Case {
    int32_t texture;
    // NaN compares false with everything, so a plain "length <= 0" test would let it through. The
    // two textures fail at either end: -1 is below the range and 999999 has no texture.
    float length;
  } cases[] = {{kTexture, 0.0f}, {kTexture, -5.0f}, {kTexture, std::nanf("")}, {-1, 20.0f}, {999999, 20.0f}};
  for (const Case& c : cases) EXPECT_FALSE(MatteBoxList::Add(c.texture, c.length, 10.0f, 30.0f, 0.0f)) << c.length;
  // An inset or either height that is not a number.
  const float nan = std::nanf("");
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, nan, 30.0f, 0.0f));
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, 10.0f, nan, 0.0f));
  // Infinity is refused as well as NaN.
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, 10.0f, 30.0f, HUGE_VALF));
  EXPECT_EQ(MatteBoxList::Count(), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 0u);
}

TEST_F(MatteBoxListTest, StripRunsAroundTheWorld) {
  MatteBox box;
  box.inset = 10.0f, box.bottomHeight = -2.0f, box.topHeight = 40.0f, box.textureLength = 20.0f;
  float v[10][5];
  MatteBoxList::BoxVertices(box, 100.0f, 50.0f, v);
  // An inset of 10 makes the walls 70 and 120 long, and the texture repeats every 20 units. The
  // steps are 70 / 20 = 3.5 and 120 / 20 = 6, giving 0, 3.5, 9.5, 13 and 19.
  const float u[5] = {0.0f, 3.5f, 9.5f, 13.0f, 19.0f};
  // The fifth corner repeats the first to close the strip. It needs vertices of its own because
  // its texture coordinate is 19, not 0.
  const float xy[5][2] = {{-10, -10}, {-10, 60}, {110, 60}, {110, -10}, {-10, -10}};
  for (int32_t c = 0; c < 5; ++c) {
    for (int32_t k = 0; k < 2; ++k) {
      // Vertices come in pairs per corner, the bottom at an even index with v = 1 and the top
      // after it with v = 0.
      const float* p = v[2 * c + k];
      EXPECT_FLOAT_EQ(p[0], xy[c][0]) << c;
      EXPECT_FLOAT_EQ(p[1], xy[c][1]) << c;
      EXPECT_FLOAT_EQ(p[2], k == 0 ? -2.0f : 40.0f);
      EXPECT_FLOAT_EQ(p[3], u[c]) << c;
      EXPECT_FLOAT_EQ(p[4], k == 0 ? 1.0f : 0.0f);
    }
  }
}

TEST_F(MatteBoxListTest, BufferTheDeviceRefusesLeavesTheListAsBefore) {
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 30.0f, 30.0f, 0.0f));
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 10.0f, 30.0f, 0.0f));
  // Set after the two good adds, so it hits the buffer for the third box, whose inset of 20 would
  // have put it between them.
  Device().FailNext(platform::GfxCallKind::CreateVertexBuffer, platform::GFXERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(MatteBoxList::Add(kTexture, 20.0f, 20.0f, 30.0f, 0.0f));
  EXPECT_EQ(Insets(), (std::vector<float>{30.0f, 10.0f}));
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 2u);
  EXPECT_EQ(BufferVertices(), 20u);
  Device().ClearCalls();
  MatteBoxList::Draw();
  // The earlier buffer must still be drawable, not merely counted.
  EXPECT_EQ(Device().Count(platform::GfxCallKind::DrawPrimitive), 2);
}

// A saved game's boxes replace the list's with one buffer built; a box the
// list refuses, or a buffer the device refuses, leaves no box and no texture.
TEST_F(MatteBoxListTest, LoadedBoxesReplaceTheListWithOneBufferOrNoneAtAll) {
  const auto box = [](float inset, int32_t texture = kTexture) {
    MatteBox b;
    b.visible = 1;
    b.inset = inset, b.topHeight = 30.0f, b.textureLength = 20.0f, b.textureIndex = texture;
    return b;
  };
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 5.0f, 30.0f, 0.0f));
  // Deliberately out of order, so the load has to sort them too.
  const MatteBox three[] = {box(10.0f), box(30.0f), box(20.0f)};
  Device().ClearCalls();
  ASSERT_TRUE(MatteBoxList::ReplaceWithLoaded(three, 3));
  EXPECT_EQ(Device().Count(platform::GfxCallKind::CreateVertexBuffer), 1);
  EXPECT_EQ(Insets(), (std::vector<float>{30.0f, 20.0f, 10.0f}));
  // Three uses, not four: the box at inset 5 gave its use back when it was replaced.
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 3u);
  EXPECT_EQ(BufferVertices(), 30u);

  struct Case {
    const char* what;
    std::vector<MatteBox> boxes;
    bool failBuffer;
  } cases[] = {
      {"a shared inset", {box(10.0f), box(10.0f)}, false},
      {"no texture", {box(10.0f), box(20.0f, -1)}, false},
      {"a buffer the device refuses", {box(10.0f), box(20.0f)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from three loaded boxes, so the zeros below show that the old boxes went
    // along with the refused ones. The failure is set after this load, or it would strike here.
    ASSERT_TRUE(MatteBoxList::ReplaceWithLoaded(three, 3));
    if (c.failBuffer) Device().FailNext(platform::GfxCallKind::CreateVertexBuffer, platform::GFXERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(MatteBoxList::ReplaceWithLoaded(c.boxes.data(), uint32_t(c.boxes.size())));
    EXPECT_EQ(MatteBoxList::Count(), 0u);
    EXPECT_EQ(MatteBoxList::VertexBuffer(), 0u);
    EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 0u);
  }
}

TEST_F(MatteBoxListTest, HiddenBoxKeepsTheOthersInPlace) {
  MatteBox hidden;
  hidden.visible = 0;
  hidden.inset = 20.0f, hidden.topHeight = 30.0f, hidden.textureLength = 20.0f, hidden.textureIndex = kTexture;
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 30.0f, 30.0f, 0.0f));
  // AddLoaded keeps visible at 0, while Add creates a visible box.
  ASSERT_TRUE(MatteBoxList::AddLoaded(hidden));
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 10.0f, 30.0f, 0.0f));
  Device().ClearCalls();
  MatteBoxList::Draw();
  std::vector<uint32_t> starts;
  for (const platform::GfxCall& c : Device().Calls())
    if (c.kind == platform::GfxCallKind::DrawPrimitive) {
      starts.push_back(c.c);
      // A strip of ten vertices gives eight triangles.
      EXPECT_EQ(c.b, 8u);
    }
  // The hidden box still occupies vertices 10 to 19, so the third box starts at 20.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0u, 20u}));
}

TEST_F(MatteBoxListTest, TexturesGoAndComeBackAroundALoad) {
  ASSERT_TRUE(MatteBoxList::Add(kTexture, 20.0f, 30.0f, 30.0f, 0.0f));
  MatteBoxList::ReleaseTextures();
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 0u);
  // The box stays in the list with a zero texture handle, which ReacquireTextures then fills
  // again.
  EXPECT_EQ(MatteBoxList::Box(0).texture, 0u);
  MatteBoxList::ReacquireTextures();
  EXPECT_EQ(Z_TextureManager::GetUseCount(kTexture), 1u);
  EXPECT_NE(MatteBoxList::Box(0).texture, 0u);
}

}  // namespace matte_box_list_test
