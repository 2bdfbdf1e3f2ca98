// The material pools and the index cache over a materials archive from the
// kit's demo content, and the model resources built on them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_EngineModelResources.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_MeshColorOverride.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"
#include "render/Z_TextureManager.h"
#include "tests/support/DemoContentFolder.h"

using namespace platform;

namespace {

// Checks who owns material slots and the textures behind them, by following handles, use counts
// and active counts through loads, copies and releases. Plain materials come from one pool;
// archive materials come from an indexed pool, where a load by entry number is shared through the
// cache and a load by name is not. The model resources sit on top and hand the same handles to
// drawing code. The pools live as long as the rasterizer, while the index caches and archives are
// set up and dropped separately, so the order of starting and stopping matters.
int g_materialManagerWindow;

// Starting is left to each test instead of SetUp, because pool capacities must be changed before
// Init builds the pools. The capacities are static and outlive a test, so the fixture saves and
// restores them.
class MaterialPools : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    saved_ = Z_RasterizerServices::poolCapacities;
  }
  void Start() {
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_materialManagerWindow));
  }
  // Start with the demo archives: textures in the texture cache, materials in the material cache.
  void StartWithArchives() {
    Start();
    textures_ = Z_Archive::Open(Z_String(democontent::DemoArchive("Textures").c_str()), false);
    materials_ = Z_Archive::Open(Z_String(democontent::DemoArchive("Materials").c_str()), false);
    ASSERT_NE(textures_, 0u);
    ASSERT_NE(materials_, 0u);
    // The texture cache is needed as well, since loading a material can also load the texture its
    // sampler uses.
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    Z_MaterialManager::InitIndexCache(23, Z_Archive::FromHandle(materials_), false);
  }
  // The rasterizer and its pools go first, then the caches, and the archives the caches were given
  // are closed after that. A test that called just Start has null archive handles and skips the
  // closing.
  void TearDown() override {
    Z_Rasterizer::Kill();
    Z_MaterialManager::KillIndexCache();
    Z_TextureManager::ClearIndexCache();
    if (materials_) Z_Archive::Close(materials_);
    if (textures_) Z_Archive::Close(textures_);
    Z_RasterizerServices::poolCapacities = saved_;
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  static Z_MaterialManager& M() { return Z_MaterialManager::Instance(); }

  Z_RasterizerServices::PoolCapacities saved_;
  Z_Archive::Handle textures_ = 0, materials_ = 0;
};

TEST_F(MaterialPools, EmptyPoolsHandOutNothing) {
  // Both capacities are set before the start. The archives are still opened, so the null handles
  // below come from the empty pools and not from absent content.
  Z_RasterizerServices::poolCapacities.materials = 0;
  Z_RasterizerServices::poolCapacities.indexedMaterials = 0;
  StartWithArchives();
  EXPECT_EQ(Z_MaterialManager::CreateMaterial(), 0u);
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterial(0), 0u);
  EXPECT_EQ(Z_MaterialManager::LoadMaterial(Z_String("Materials\\Plain.matl")), 0u);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(0), nullptr);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(1), nullptr);
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterialObject(1), nullptr);
  // Nothing was taken from the texture pool either.
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
}

TEST_F(MaterialPools, PlainMaterialsFillAndReuseThePool) {
  Start();
  std::vector<HZMATERIAL> handles;
  // The pool holds 512 materials by default, so this loop takes the last free slot.
  for (int i = 0; i < 512; ++i) handles.push_back(Z_MaterialManager::CreateMaterial());
  for (HZMATERIAL h : handles) ASSERT_NE(h, 0u);
  EXPECT_EQ(Z_MaterialManager::CreateMaterial(), 0u);  // the 513th
  // A new material is the default one.
  Z_Material expected;
  expected.SetDefault();
  EXPECT_TRUE(Z_MaterialManager::GetMaterial(handles[7])->IsEqual(expected));
  // Changing power marks the slot, so the comparison after reuse shows that creating a material
  // resets what the previous owner left.
  Z_MaterialManager::GetMaterial(handles[7])->power = 5.0f;
  Z_MaterialManager::DeleteMaterial(handles[7]);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(handles[7]), nullptr);
  HZMATERIAL again = Z_MaterialManager::CreateMaterial();
  // Slot 7 is the one free place in a full pool, so the same handle must come back.
  EXPECT_EQ(again, handles[7]);
  EXPECT_TRUE(Z_MaterialManager::GetMaterial(again)->IsEqual(expected));
  Z_MaterialManager::DeleteMaterial(0);  // nothing
  EXPECT_EQ(M().ActiveCount(), 512u);
  // A copy of a null handle is refused.
  Z_MaterialManager::DeleteMaterial(again);
  // A slot was freed just before, so the null result comes from the null source and not from a
  // full pool. The count of 511 shows that the refused copy kept no slot.
  EXPECT_EQ(Z_MaterialManager::CreateCopy(0), 0u);
  EXPECT_EQ(M().ActiveCount(), 511u);
}

TEST_F(MaterialPools, ArchiveMaterialsAreSharedByUseCount) {
  StartWithArchives();
  // The first request loads entry 0 and the second returns the same handle with the use count
  // raised to 2. Each request needs its own release.
  HZMATERIAL a = Z_MaterialManager::GetIndexedMaterial(0);
  HZMATERIAL b = Z_MaterialManager::GetIndexedMaterial(0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 2u);
  const Z_MaterialManager::IndexedMaterial* e = Z_MaterialManager::GetIndexedMaterialObject(a);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->index, 0);
  const HZTEXTURE texture = e->material.samplers[0].texture;
  ASSERT_NE(texture, 0u);
  // Two uses of the material hold the texture once.
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 1u);

  // Beyond the cache, or an entry the archive lacks: null and the pool untouched.
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterial(23), 0u);
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterial(20), 0u);
  EXPECT_EQ(M().IndexedActiveCount(), 1u);

  // A copy shares the texture without a use of its own: deleting it leaves the entry's texture.
  HZMATERIAL copy = Z_MaterialManager::CreateCopy(a);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(Z_MaterialManager::GetMaterial(copy)->samplers[0].texture, texture);
  EXPECT_TRUE(Z_MaterialManager::GetMaterial(copy)->IsEqual(e->material));
  Z_MaterialManager::DeleteMaterial(copy);
  EXPECT_NE(Z_TextureManager::GetTexture(texture), nullptr);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 1u);

  // With two uses, the first release just lowers the count. The second brings it to 0, which frees
  // the pool entry and the texture it held, and the handle stops resolving.
  Z_MaterialManager::ReleaseIndexedMaterial(a);
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 1u);
  EXPECT_EQ(M().IndexedActiveCount(), 1u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 1u);
  Z_MaterialManager::ReleaseIndexedMaterial(a);
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 0u);
  EXPECT_EQ(M().IndexedActiveCount(), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterialObject(a), nullptr);
  // Releasing again is harmless, and the entry loads afresh.
  Z_MaterialManager::ReleaseIndexedMaterial(a);
  HZMATERIAL c = Z_MaterialManager::GetIndexedMaterial(0);
  ASSERT_NE(c, 0u);
  // The extra release on a count of 0 must not push it below zero, or this fresh load would not
  // read 1.
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 1u);
  Z_MaterialManager::ReleaseIndexedMaterial(c);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
}

TEST_F(MaterialPools, MaterialsLoadedByNameStayOutOfTheCache) {
  StartWithArchives();
  HZMATERIAL plain = Z_MaterialManager::LoadMaterial(Z_String("Materials\\Plain.matl"));
  ASSERT_NE(plain, 0u);
  // An index of -1 marks an entry that no cache slot refers to, so releasing it has no use count
  // to lower.
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterialObject(plain)->index, -1);
  EXPECT_NEAR(Z_MaterialManager::GetIndexedMaterialObject(plain)->material.diffuse.r, 0.8f, 0.003f);
  HZMATERIAL checker = Z_MaterialManager::LoadMaterial(Z_String("Materials\\Checker.matl"));
  ASSERT_NE(checker, 0u);
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 1u);
  EXPECT_EQ(Z_MaterialManager::LoadMaterial(Z_String("Materials\\Missing.matl")), 0u);
  // Plain and Checker are the two entries; the missing file left none behind.
  EXPECT_EQ(M().IndexedActiveCount(), 2u);
  Z_MaterialManager::ReleaseIndexedMaterial(checker);
  Z_MaterialManager::ReleaseIndexedMaterial(plain);
  EXPECT_EQ(M().IndexedActiveCount(), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);

  // The indexed pool holds 23 entries.
  std::vector<HZMATERIAL> held;
  // Loads by name are not shared: the same path takes a new entry each time, so 23 loads fill the
  // pool.
  for (int i = 0; i < 23; ++i) held.push_back(Z_MaterialManager::LoadMaterial(Z_String("Materials\\Plain.matl")));
  for (HZMATERIAL h : held) EXPECT_NE(h, 0u);
  EXPECT_EQ(Z_MaterialManager::LoadMaterial(Z_String("Materials\\Plain.matl")), 0u);
  // Loads by index draw on the same pool and fail too. The use count must stay 0, or a later
  // request would take the entry for loaded.
  EXPECT_EQ(Z_MaterialManager::GetIndexedMaterial(1), 0u);
  EXPECT_EQ(Z_MaterialManager::GetUseCount(1), 0u);
  for (HZMATERIAL h : held) Z_MaterialManager::ReleaseIndexedMaterial(h);
}

TEST_F(MaterialPools, RebuiltPoolsForgetTheirCachedHandles) {
  StartWithArchives();
  // The handle is deliberately not released, so the cache still counts a use when the pools are
  // killed.
  ASSERT_NE(Z_MaterialManager::GetIndexedMaterial(0), 0u);
  Z_Rasterizer::Kill();
  // Start alone is enough here, because the index caches and archives from the first start are
  // still in place.
  Start();
  // The shared entry died with its pool; the cache loads it again.
  EXPECT_EQ(Z_MaterialManager::GetUseCount(0), 0u);
  HZMATERIAL h = Z_MaterialManager::GetIndexedMaterial(0);
  ASSERT_NE(h, 0u);
  EXPECT_NE(Z_MaterialManager::GetIndexedMaterialObject(h), nullptr);
  Z_MaterialManager::ReleaseIndexedMaterial(h);
}

TEST_F(MaterialPools, SetMaterialSendsAPlainMaterialOrAResetOne) {
  Start();
  HZMATERIAL h = Z_MaterialManager::CreateMaterial();
  ASSERT_NE(h, 0u);
  Z_MaterialManager::GetMaterial(h)->diffuse = Z_ColorFloat(0.25f, 0.5f, 0.75f, 1.0f);
  Z_Rasterizer::SetMaterial(h);
  EXPECT_EQ(Device().Material().diffuse[0], 0.25f);
  EXPECT_EQ(Device().Material().diffuse[2], 0.75f);
  Z_MaterialManager::DeleteMaterial(h);
  // A stale handle must not leave the old colour on the device: a reset material with white
  // diffuse is sent, so 0.25 and 0.75 both become 1.
  Z_Rasterizer::SetMaterial(h);  // no longer resolves
  EXPECT_EQ(Device().Material().diffuse[0], 1.0f);
  EXPECT_EQ(Device().Material().diffuse[2], 1.0f);
}

TEST_F(MaterialPools, ModelResourcesLoadShareAndPrepareDraws) {
  StartWithArchives();
  Z_EngineModelResources& r = Z_EngineModelResources::Instance();
  // The first argument chooses the source: true takes the archive entry number, false takes the
  // path.
  const uint32_t byEntry = r.LoadMaterial(true, 0, u"");
  const uint32_t byPath = r.LoadMaterial(false, 0, u"Materials\\Ramp.matl");
  ASSERT_NE(byEntry, 0u);
  ASSERT_NE(byPath, 0u);
  EXPECT_EQ(r.LoadMaterial(true, 23, u""), 0u);
  EXPECT_EQ(r.LoadMaterial(false, 0, u""), 0u);
  // Resolving gives the pool's own material and not a copy, so the pointer is good just while the
  // entry is held.
  EXPECT_EQ(r.ResolveMaterial(byEntry), &Z_MaterialManager::GetIndexedMaterialObject(byEntry)->material);
  EXPECT_EQ(r.ResolveMaterial(0), nullptr);
  const uint32_t tile = r.LoadTexture(false, 0, u"Textures\\Tile.tga");
  ASSERT_NE(tile, 0u);
  // Taken after the loads, this count is the baseline that preparing a draw must not change.
  const uint32_t textureCount = Z_TextureManager::ActiveCount();

  uint32_t textures[16] = {};
  int32_t params[16] = {};
  float u[8] = {}, v[8] = {};
  textures[0] = tile;
  params[3] = 7;
  u[1] = 0.5f;
  v[1] = -0.25f;
  Z_MeshColorOverride o;
  o.colours[0] = Z_ColorFloat(1.0f, 0.5f, 1.0f, 1.0f);
  // Multiplied channel by channel with the colour above: r 1 x 0 = 0, g 0.5 x 1 = 0.5, b 1 x
  // 128/255, about 0.502.
  o.multipliers[0] = Z_Color(0xFF00FF80u);  // a 1, r 0, g 1, b 128/255
  o.modes[0] = 1;
  // Mode 0 ends up as the diffuse source and mode 3 as the emissive source.
  o.modes[3] = 2;
  o.power = 4.0f;
  o.powerMultiplier = 0.5f;
  // The overrides go into a separate scratch material, so one loaded material can be drawn with
  // different textures and colours.
  const uint32_t scratch = r.PrepareDrawMaterial(byPath, textures, params, u, v, o);
  const Z_Material* m = r.ResolveMaterial(scratch);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->samplers[0].texture, tile);
  EXPECT_EQ(m->stages[3].constant, 7u);
  EXPECT_EQ(m->texCoords[1].panU, 0.5f);
  EXPECT_EQ(m->texCoords[1].panV, -0.25f);
  EXPECT_EQ(m->diffuse.r, 0.0f);
  EXPECT_EQ(m->diffuse.g, 0.5f);
  EXPECT_NEAR(m->diffuse.b, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(m->diffuseSource, 1u);
  EXPECT_EQ(m->emissiveSource, 2u);
  // Power 4 times its multiplier 0.5.
  EXPECT_EQ(m->power, 2.0f);
  // The scratch borrows its textures; the source material keeps its own.
  EXPECT_NE(Z_MaterialManager::GetIndexedMaterialObject(byPath)->material.samplers[0].texture, tile);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), textureCount);
  EXPECT_EQ(r.PrepareDrawMaterial(0, textures, params, u, v, o), 0u);

  // Three releases match the three loads. The scratch is not released here and still both counts
  // reach 0, since it holds no indexed entry and no texture use.
  r.ReleaseTexture(tile);
  r.ReleaseMaterial(byEntry);
  r.ReleaseMaterial(byPath);
  EXPECT_EQ(M().IndexedActiveCount(), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
}

}  // namespace
