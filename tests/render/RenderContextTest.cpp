/*
 * Checks how a render context spreads its settings over the draw queue and caches, and that two
 * contexts seeded alike draw equal random numbers. Further tests cover the list of model archives
 * and the time window, stored form and load hook of animation events. The archive list and the
 * hook are static and outlive a test, so the tests that set them clear them again.
 */
#include <gtest/gtest.h>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "render/Z_AnimationEvent.h"
#include "render/Z_ModelArchiveList.h"
#include "render/Z_RenderContext.h"
#include "tests/render/RecordingDrawTarget.h"

namespace {

TEST(RenderContext, InitNeedsBothGeneratorsAndSetsUpQueueAndCaches) {
  RecordingDrawTarget queue;
  Z_RenderContext ctx;
  ctx.AttachDrawQueue(&queue);
  Z_Random r;
  Z_RenderContext::Archives archives;
  for (int i = 0; i < 7; ++i) archives.handles[i] = uint32_t(10 + i);
  const Z_RenderContext::Settings battle{0x212, 6100, 1};

  // With one generator missing, Init has to fail and leave no archives and no generator behind,
  // and draws return false. The same context must then accept a complete Init.
  EXPECT_FALSE(ctx.Init(battle, archives, &r, nullptr, false));
  EXPECT_EQ(ctx.GetRenderRandom(), nullptr);
  EXPECT_EQ(ctx.GetArchive(Z_RenderContext::kModels), 0u);
  int32_t v = 0;
  EXPECT_FALSE(ctx.DrawGameRandom(v, 10));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(ctx.DrawRenderRandom(v, 10));

  ASSERT_TRUE(ctx.Init(battle, archives, &r, &r, false));
  EXPECT_EQ(queue.capacity, 1u);
  EXPECT_EQ(queue.format, 0x212u);
  EXPECT_EQ(ctx.MeshCache().GetFormat(), 0x212u);
  EXPECT_EQ(ctx.MeshCache().GetMaxVertexCount(), 6100u);
  EXPECT_EQ(ctx.MeshCache().GetDrawTarget(), &queue);
  EXPECT_EQ(ctx.SkeletonCache().GetCapacity(), 200u);
  // The handles were filled with 10 + i, so 16 means that kMaterials picks slot 6.
  EXPECT_EQ(ctx.GetArchive(Z_RenderContext::kMaterials), 16u);
  ctx.Flush();
  EXPECT_EQ(queue.flushes, 1);
}

TEST(RenderContext, BattleContextsDrawTheSameSequenceFromTheSameSeed) {
  // Two machines: each seeds its generators with the battle seed and draws
  // in the same order.
  int32_t seen[2][6];
  for (int machine = 0; machine < 2; ++machine) {
    Z_Random render, game;
    render.Seed(4711);
    game.Seed(4711);
    RecordingDrawTarget queue;
    Z_RenderContext ctx;
    ctx.AttachDrawQueue(&queue);
    ASSERT_TRUE(ctx.Init({0x212, 6100, 1}, {}, &render, &game, false));
    for (int i = 0; i < 3; ++i) {
      // Game draws land in the even slots and render draws in the odd ones, so the comparison at
      // the end covers both generators.
      ASSERT_TRUE(ctx.DrawGameRandom(seen[machine][2 * i], 100));
      ASSERT_TRUE(ctx.DrawRenderRandom(seen[machine][2 * i + 1], 7));
      EXPECT_LT(seen[machine][2 * i + 1], 7);
    }
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[0][i], seen[1][i]);
}

TEST(ModelArchiveList, HoldsDistinctHandlesUpToItsCapacity) {
  Z_ModelArchiveList::Clear();
  EXPECT_FALSE(Z_ModelArchiveList::Add(0));
  ASSERT_TRUE(Z_ModelArchiveList::Add(7));
  EXPECT_FALSE(Z_ModelArchiveList::Add(7));
  // Handles from 100 up cannot clash with the 7 already held. The assertion also ends the loop if
  // Add fails, since Count would then stop growing.
  for (uint32_t h = 100; Z_ModelArchiveList::Count() < Z_ModelArchiveList::kCapacity; ++h)
    ASSERT_TRUE(Z_ModelArchiveList::Add(h));
  EXPECT_FALSE(Z_ModelArchiveList::Add(999));
  EXPECT_EQ(Z_ModelArchiveList::Head(), 7u);
  // The 7 sits at index 0 and 100 at index 1, so index i holds 100 + i - 1.
  EXPECT_EQ(Z_ModelArchiveList::At(Z_ModelArchiveList::kCapacity - 1), 100u + Z_ModelArchiveList::kCapacity - 2);
  EXPECT_EQ(Z_ModelArchiveList::At(Z_ModelArchiveList::kCapacity), 0u);
  Z_ModelArchiveList::Clear();
  EXPECT_EQ(Z_ModelArchiveList::Count(), 0u);
  EXPECT_EQ(Z_ModelArchiveList::Head(), 0u);
}

TEST(AnimationEvent, WindowTest) {
  // Both ends belong to the window. A wrapped forward step from 0.9 to 0.1 takes in 0.95 and 0.05
  // but not 0.5; without the wrapped flag the same pair matches none of the three.
  struct Case {
    float from, to;
    bool reverse, wrapped;
    float t;
    bool in;
  } cases[] = {
      {0.5f, 0.5f, false, false, 0.5f, true},  {0.5f, 0.5f, true, false, 0.5f, true},
      {0.2f, 0.4f, false, false, 0.2f, true},  {0.2f, 0.4f, false, false, 0.4f, true},
      {0.2f, 0.4f, false, false, 0.41f, false}, {0.9f, 0.1f, false, true, 0.95f, true},
      {0.9f, 0.1f, false, true, 0.05f, true},  {0.9f, 0.1f, false, true, 0.5f, false},
      {0.9f, 0.1f, false, false, 0.95f, false}, {0.9f, 0.1f, false, false, 0.05f, false},
      {0.9f, 0.1f, false, false, 0.5f, false}, {0.4f, 0.2f, true, false, 0.3f, true},
      {0.4f, 0.2f, true, false, 0.1f, false},  {0.1f, 0.9f, true, true, 0.05f, true},
      {0.1f, 0.9f, true, true, 0.95f, true},   {0.1f, 0.9f, true, true, 0.5f, false},
      {0.1f, 0.9f, true, false, 0.05f, false},
  };
  for (const auto& c : cases) {
    Z_AnimationEvent e;
    e.time = c.t;
    EXPECT_EQ(e.IsInWindow(c.from, c.to, c.reverse, c.wrapped), c.in)
        << c.from << ".." << c.to << " reverse " << c.reverse << " wrapped " << c.wrapped << " t " << c.t;
  }
}

TEST(AnimationEvent, ReadsTheStoredFormAndRunsTheHook) {
  Z_ByteWriter w;
  w.WriteU32(100);
  w.WriteI32(7);
  w.WriteF32(0.25f);
  w.WriteU32(3);
  w.WriteU32(9);
  w.WriteU8(1);
  w.WriteU8(0);
  const auto bytes = w.Bytes();
  ASSERT_EQ(bytes.size(), 22u);

  static int hooked = 0;
  // The stored flag1 is 1, so finding 0 after Read shows that the hook ran once the fields were
  // filled.
  Z_AnimationEvent::SetPostLoadHook([](Z_AnimationEvent& e) {
    ++hooked;
    e.flag1 = 0;
  });
  Z_AnimationEvent e;
  EXPECT_EQ(e.command, -1);
  EXPECT_EQ(e.flag2, 1);
  Z_ByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(e.Read(r));
  EXPECT_EQ(e.command, 7);
  EXPECT_EQ(e.time, 0.25f);
  EXPECT_EQ(e.parameter1, 3u);
  EXPECT_EQ(e.parameter2, 9u);
  EXPECT_EQ(e.flag1, 0);  // set by the hook
  EXPECT_EQ(hooked, 1);
  Z_AnimationEvent::SetPostLoadHook(nullptr);

  // One byte short of the 22 written, so the last flag is missing and Read has to fail.
  Z_ByteReader shortReader(bytes.data(), 21);
  Z_AnimationEvent cut;
  EXPECT_FALSE(cut.Read(shortReader));
  EXPECT_EQ(hooked, 1);
}

}  // namespace
