// The UV- and texture-animation caches over kit archives, with textures from
// a kit textures archive on the recording device: shared uses, the pools,
// failed loads, the texture animations and their player, and the texture uses
// they give back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_ByteReader.h"
#include "platform/GfxRecordingSystem.h"
#include "render/TextureAnimation.h"
#include "render/TextureAnimationCache.h"
#include "render/TextureAnimationPlayer.h"
#include "render/UVAnimationCache.h"
#include "render/UVAnimationPlayer.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitTexture.h"

using namespace platform;

namespace {

// Only its address matters: it serves as the window given to the rasteriser, which draws through
// the recording system and needs no real one.
int g_cacheTestWindow;

class AnimationCaches : public testing::Test {
 protected:
  // The rasteriser comes up before the texture manager gets its archive, because loading an
  // animation also takes uses of textures, which are made on that device.
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_cacheTestWindow));
    kit::QvxWriter textures;
    kit::AddDemoTextures(textures);  // entries 0-5
    textures_ = std::make_unique<KitArchiveFile>(textures);
    Z_TextureManager::SetIndexCache(16, textures_->Get());
  }
  // The animation caches go first, since their entries hold texture uses to give back. The texture
  // cache follows while the device is still up, and the rasteriser goes last.
  void TearDown() override {
    UVAnimationCache::Instance().Free();
    TextureAnimationCache::Instance().Free();
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
  }
  // Held by the fixture because the texture manager keeps reading from this archive until
  // ClearIndexCache.
  std::unique_ptr<KitArchiveFile> textures_;
};

TEST_F(AnimationCaches, UVAnimationsAreSharedAndGiveTheirTextureBack) {
  // The members are numbered in the order they are added: 0 is good, 1 is three bytes that cannot
  // be parsed, and 2 has the fields of 0 in another version.
  kit::QvxWriter writer;
  kit::UVAnimationDesc d;
  d.texture = 1;  // the 16 x 16 ramp
  d.frameCount = 4;
  d.framesPerRow = 2;
  d.frameTime = 100;
  d.frameWidth = d.frameHeight = 0.5f;
  writer.Add(u"UVAs", u"A.uva", kit::BuildUVAnimation(d, 3.0f), true);
  writer.Add(u"UVAs", u"Bad.uva", {1, 2, 3}, true);
  writer.Add(u"UVAs", u"B.uva", kit::BuildUVAnimation(d, 1.0f), true);
  KitArchiveFile archive(writer);
  UVAnimationCache& cache = UVAnimationCache::Instance();
  EXPECT_EQ(cache.Acquire(0), 0u);  // nothing set up yet
  cache.Init(8, archive.Get());
  // Texture uses and free objects are noted before anything is loaded, so the later checks are
  // differences from this state.
  const uint32_t uses = Z_TextureManager::GetUseCount(1);
  const uint32_t free = cache.FreeCount();
  EXPECT_EQ(free, UVAnimationCache::kPoolSize);

  const uint32_t a = cache.Acquire(0);
  ASSERT_NE(a, 0u);
  // The second request loads nothing: it returns the same handle and raises the entry's use count
  // to 2, so two releases are owed.
  EXPECT_EQ(cache.Acquire(0), a);
  EXPECT_EQ(cache.GetUseCount(0), 2u);
  const UVAnimation* anim = cache.Get(a);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->archiveIndex, 0);
  EXPECT_EQ(anim->GetTextureIndex(), 1);
  EXPECT_EQ(anim->inverseTextureWidth, 1.0f / 16.0f);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), uses + 1);  // one use for the cached animation
  const uint32_t b = cache.Acquire(2);
  ASSERT_NE(b, 0u);
  EXPECT_NE(b, a);
  EXPECT_TRUE(cache.Get(b)->Equals(*anim));  // the same fields from versions 1.0 and 3.0

  // A failed load, an index past the table and an absent member leave the pool as it was.
  EXPECT_EQ(cache.Acquire(1), 0u);
  EXPECT_EQ(cache.Acquire(8), 0u);
  EXPECT_EQ(cache.Acquire(5), 0u);
  EXPECT_EQ(cache.FreeCount(), free - 2);

  // The player stores the handle without adding a use. Releasing the cache's two uses therefore
  // frees the animation under it, and from then on the player finds none.
  UVAnimationPlayer p;
  ASSERT_TRUE(p.SetAnimation(a));
  EXPECT_EQ(p.GetTexture(), anim->texture);
  cache.Release(a);
  EXPECT_EQ(cache.Get(a), anim);  // still one use
  cache.Release(a);
  EXPECT_EQ(cache.Get(a), nullptr);
  EXPECT_EQ(p.GetAnimation(), nullptr);
  cache.Release(a);  // holds nothing now: ignored
  cache.Release(0);
  cache.Release(b);
  EXPECT_EQ(cache.FreeCount(), free);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), uses);
  const uint32_t again = cache.Acquire(0);  // loaded again
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), uses + 1);
  cache.Release(again);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1), uses);
}

TEST_F(AnimationCaches, EmptyAnimationsAndAnExhaustedPool) {
  kit::QvxWriter writer;
  writer.Add(u"UVAs", u"A.uva", kit::BuildUVAnimation(kit::UVAnimationDesc{}), true);
  KitArchiveFile archive(writer);
  UVAnimationCache& cache = UVAnimationCache::Instance();
  cache.Init(1282, archive.Get());
  std::vector<uint32_t> handles;
  // Takes objects until the handle 0 says that the pool is empty. An empty animation has no
  // archive member behind it, hence its index of -1.
  for (uint32_t h; (h = cache.CreateEmpty()) != 0;) handles.push_back(h);
  EXPECT_EQ(handles.size(), UVAnimationCache::kPoolSize);
  EXPECT_EQ(cache.Get(handles[0])->archiveIndex, -1);
  EXPECT_EQ(cache.Acquire(0), 0u);  // no object left
  cache.Release(handles.back());
  const uint32_t h = cache.Acquire(0);
  // The freed object is the next one given out, under the same handle value. A handle kept after
  // its last release can thus come to name another animation.
  EXPECT_EQ(h, handles.back());
  EXPECT_EQ(cache.GetUseCount(0), 1u);
  cache.Release(h);
  // Leaves out the last handle, which was already released above through h.
  for (size_t i = 0; i + 1 < handles.size(); ++i) cache.Release(handles[i]);
  EXPECT_EQ(cache.FreeCount(), UVAnimationCache::kPoolSize);
}

TEST_F(AnimationCaches, TheLoaderThreadAndTheMainThreadShareOneEntry) {
  kit::QvxWriter writer;
  kit::UVAnimationDesc d;
  d.texture = 0;
  writer.Add(u"UVAs", u"A.uva", kit::BuildUVAnimation(d), true);
  KitArchiveFile archive(writer);
  UVAnimationCache& cache = UVAnimationCache::Instance();
  cache.Init(4, archive.Get());
  const uint32_t uses = Z_TextureManager::GetUseCount(0);
  // This use keeps the count above zero for the whole run, so the entry is never freed between a
  // thread's release and the next acquire, and each thread must see this same handle.
  const uint32_t held = cache.Acquire(0);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // Three threads make 900 acquires and 900 releases in all. Mismatches are counted atomically and
  // checked after the join, and a lost update would show as a final use count other than 1.
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 300; ++k) {
        const uint32_t h = cache.Acquire(0);
        if (h != held) ++mismatches;
        UVAnimationPlayer p;
        p.SetAnimation(h);
        cache.Release(h);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(cache.GetUseCount(0), 1u);
  cache.Release(held);
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), uses);
}

TEST_F(AnimationCaches, TextureAnimationFilesAndTheirTruncations) {
  kit::TextureAnimationDesc d;
  d.frameTime = 50;
  d.playMode = 2;
  // Textures 0 to 2 are in the archive and 99 is not. The file still loads; the frame keeps its
  // index 99 but has texture 0, just as a frame past the end does.
  d.textures = {0, 1, 2, 99};
  const std::vector<uint8_t> whole = kit::BuildTextureAnimation(d);
  TextureAnimation t;
  Z_ByteReader in(whole.data(), whole.size());
  ASSERT_TRUE(t.Read(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(t.frameCount, 4u);
  EXPECT_EQ(t.frameTime, 50u);
  EXPECT_EQ(t.playMode, 2u);
  EXPECT_EQ(t.GetFrameIndex(3), 99u);
  EXPECT_NE(t.GetFrameTexture(2), 0u);
  EXPECT_EQ(t.GetFrameTexture(3), 0u);  // not in the texture archive
  EXPECT_EQ(t.GetFrameTexture(4), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 1u);
  // Gives the texture uses back and returns to the defaults of no frames and 20 ms a frame.
  t.Reset();
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 0u);
  EXPECT_EQ(t.frameCount, 0u);
  EXPECT_EQ(t.frameTime, 20u);

  // Tries every shorter length, from no bytes to one byte short. A read that fails after taking
  // some textures must give them back, which the count of active textures confirms after the loop.
  for (size_t n = 0; n < whole.size(); ++n) {
    Z_ByteReader cut(whole.data(), n);
    EXPECT_FALSE(t.Read(cut)) << n;
  }
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  // A count far beyond the bytes is refused before anything is sized by it.
  std::vector<uint8_t> huge = whole;
  // Bytes 12 to 15 hold the frame count, so this claims 4294967295 frames.
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
  Z_ByteReader big(huge.data(), huge.size());
  EXPECT_FALSE(t.Read(big));
  // No frames: loads with none.
  const std::vector<uint8_t> empty = kit::BuildTextureAnimation(kit::TextureAnimationDesc{});
  Z_ByteReader none(empty.data(), empty.size());
  ASSERT_TRUE(t.Read(none));
  EXPECT_EQ(t.frameCount, 0u);
  EXPECT_EQ(t.GetFrameTexture(0), 0u);
  std::vector<uint8_t> old = empty;
  old[8] = old[9] = old[10] = old[11] = 0;  // version 0.0
  Z_ByteReader early(old.data(), old.size());
  EXPECT_FALSE(t.Read(early));
}

TEST_F(AnimationCaches, TextureAnimationsFlipTexturesAndReturnThem) {
  kit::QvxWriter writer;
  kit::AddDemoTextureAnimations(writer);
  kit::TextureAnimationDesc back;
  back.frameTime = 100;
  back.playMode = 4;
  back.textures = {3, 4};
  // Added after the demo animation, which makes it member 1, the one acquired further down.
  writer.Add(u"TextureAnimations", u"Back.tan", kit::BuildTextureAnimation(back), true);
  KitArchiveFile archive(writer);
  TextureAnimationCache& cache = TextureAnimationCache::Instance();
  cache.Init(4, archive.Get());
  const uint32_t h = cache.Acquire(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(cache.Acquire(0), h);
  EXPECT_EQ(cache.Acquire(4), 0u);
  const TextureAnimation* flip = cache.Get(h);
  ASSERT_EQ(flip->frameCount, 4u);

  TextureAnimationPlayer p;
  EXPECT_EQ(p.GetTexture(), 0u);
  ASSERT_TRUE(p.SetAnimation(h));
  p.Start(1000);
  std::vector<uint32_t> seen;
  // Times after the start are 0, 260, 510, 760 and 1010 ms. At 250 ms a frame they fall in frames
  // 0 to 3, and 1010 is past the 1000 ms of the whole loop, so it shows frame 0 again.
  for (uint32_t t : {1000u, 1260u, 1510u, 1760u, 2010u}) {
    p.Update(t);
    seen.push_back(p.GetCurrentFrame());
    EXPECT_EQ(p.GetTexture(), flip->GetFrameTexture(p.GetCurrentFrame()));
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 0}));  // 250 ms a frame, looping

  const uint32_t b = cache.Acquire(1);
  ASSERT_TRUE(p.SetAnimation(b));
  EXPECT_TRUE(p.IsBackwards());
  // Play starts at 100, where the last of the two 100 ms frames begins, and runs down from there.
  // The wrap at 150 ms adds the full length of 200 to -50.
  EXPECT_EQ(p.GetPosition(), 100);
  p.Start(0);
  p.Update(150);  // 100 - 150 wraps to 150: frame 1
  EXPECT_EQ(p.GetCurrentFrame(), 1u);
  EXPECT_EQ(p.GetTexture(), cache.Get(b)->GetFrameTexture(1));

  // The player still has b set, so its texture must become 0 once b is freed. The two releases of
  // h match its two acquires, and after them both the pool and the textures are back to their
  // starting counts.
  cache.Release(b);
  cache.Release(h);
  cache.Release(h);
  EXPECT_EQ(cache.Get(h), nullptr);
  EXPECT_EQ(p.GetTexture(), 0u);
  EXPECT_EQ(cache.FreeCount(), TextureAnimationCache::kPoolSize);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
}

}  // namespace
