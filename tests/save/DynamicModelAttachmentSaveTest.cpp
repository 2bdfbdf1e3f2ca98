/*
 * Saves two model attachments through the manager and loads the bytes back whole, altered and cut
 * short. One unit acts as their owner: it is passed in when they are created, and on loading the
 * manager finds it again from the stored handle through a lookup function. SaveTwo supplies the
 * bytes, and the tests then empty, kill or change the live state before loading. The manager is
 * one shared instance, so setup initialises it and teardown kills it around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/DynamicModelAttachmentManager.h"
#include "save/SaveGameBlocks.h"
#include "tests/render/ModelInstanceFixture.h"
#include "units/Unit.h"

namespace {

DynamicAttachmentOwner Carrier(Unit& u) {
  return {static_cast<int32_t>(u.GetHandle()), u.IsDeadOrDying(), u.GetModel(), &u.GetDynamicAttachments()};
}

// The user pointer is the single unit registered in SetUp. Any other handle yields null, which
// stands for an owner that no longer exists.
Unit* FindOwner(int32_t handle, void* user) {
  Unit* u = static_cast<Unit*>(user);
  return u->GetHandle() == handle ? u : nullptr;
}

struct AttachmentSaving : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(world.Make(ownerModel));
    owner.SetModel(&ownerModel);
    owner.SetHandle(0x20005);
    mgr.Init();
    mgr.SetRenderContext(&world.context);
    mgr.SetGameTime(500);
    mgr.SetDetailLevel(0);
    mgr.SetOwnerLookup(FindOwner, &owner);
  }
  void TearDown() override {
    // The manager outlives the fixture, so the lookup must not keep pointing at this test's unit.
    mgr.SetOwnerLookup(nullptr, nullptr);
    mgr.Kill();
  }

  // Two attachments (ids 0 and 1), the second faded, moved and turned.
  std::vector<uint8_t> SaveTwo() {
    EXPECT_NE(mgr.CreateDynamicModelAttachment(2, 3, Z_Vector{2, 2, 2, 1}, Carrier(owner)), nullptr);
    mgr.SetGameTime(650);
    DynamicModelAttachment* b = mgr.CreateDynamicModelAttachment(2, 3, Z_Vector{1, 3, 1, 1}, Carrier(owner));
    EXPECT_NE(b, nullptr);
    b->opacity = 0.25f;
    b->offset = Z_Vector{4, 5, 6, 1};
    b->rotation = Z_Quaternion{0.5f, 0.5f, 0.5f, 0.5f};
    b->instance->PlayAnimation(1, 0, 650, false, false, true, false);
    Z_ByteWriter w;
    EXPECT_TRUE(mgr.Save(w));
    return w.Bytes();
  }

  modelfix::World world;
  Z_ModelInstance ownerModel;
  Unit owner;
  DynamicModelAttachmentManager& mgr = DynamicModelAttachmentManager::Instance();
};

TEST_F(AttachmentSaving, RoundTripsEveryFieldAndReturnsRecordsToTheirOwner) {
  std::vector<uint8_t> bytes = SaveTwo();
  // Both the unit's list and the manager are emptied, so the two entries counted below can only
  // come from the load.
  owner.GetDynamicAttachments().RemoveAll();
  mgr.ReleaseAll();
  // The clock moves past both creation times, so the 650 checked below must come from the record.
  mgr.SetGameTime(900);

  Z_ByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(mgr.Load(r));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(mgr.Active().Count(), 2u);
  EXPECT_EQ(mgr.Free().Count(), 14u);
  EXPECT_EQ(owner.GetDynamicAttachments().Count(), 2u);

  DynamicModelAttachment* b = nullptr;
  for (auto* n = mgr.Active().Head(); n; n = n->next)
    if (n->value->id == 1) b = n->value;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->creationTime, 650u);
  EXPECT_EQ(b->owner, 0x20005);
  EXPECT_EQ(b->bone, 0);
  EXPECT_EQ(b->modelId, 3);
  EXPECT_EQ(b->opacity, 0.25f);
  EXPECT_EQ(b->scale.y, 3.0f);
  EXPECT_EQ(b->offset.z, 6.0f);
  EXPECT_EQ(b->rotation, (Z_Quaternion{0.5f, 0.5f, 0.5f, 0.5f}));
  ASSERT_NE(b->instance, nullptr);
  EXPECT_EQ(b->instance->GetAnimationSet(), 1);  // the stored state wins over the set 0 start

  // Saving again gives the same bytes.
  Z_ByteWriter again;
  ASSERT_TRUE(mgr.Save(again));
  EXPECT_EQ(again.Bytes(), bytes);
}

TEST_F(AttachmentSaving, LoadingIntoANeverInitialisedManagerInitialisesIt) {
  std::vector<uint8_t> bytes = SaveTwo();
  mgr.Kill();
  Z_ByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(mgr.Load(r));
  EXPECT_TRUE(mgr.IsInitialised());
  EXPECT_EQ(mgr.Active().Count(), 2u);
}

TEST_F(AttachmentSaving, AnOwnerThatIsNotFoundLeavesTheRecordActiveAndUnlisted) {
  std::vector<uint8_t> bytes = SaveTwo();
  owner.GetDynamicAttachments().RemoveAll();
  // The saved records hold 0x20005, so with 77 here FindOwner returns null for both.
  owner.SetHandle(77);
  Z_ByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(mgr.Load(r));
  EXPECT_EQ(mgr.Active().Count(), 2u);
  EXPECT_EQ(owner.GetDynamicAttachments().Count(), 0u);
}

TEST_F(AttachmentSaving, BadCountsIdsAndShortDataFail) {
  std::vector<uint8_t> good = SaveTwo();
  owner.GetDynamicAttachments().RemoveAll();
  struct Case {
    const char* name;
    uint64_t offset;
    uint32_t value;
  } cases[] = {
      {"count above 16", 0, 17},
      {"entry id past 15", 4, 16},
      {"record id differs from its entry", 8, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // Writes the value low byte first: 17 becomes 11 00 00 00 in hex at offset 0.
    for (int i = 0; i < 4; ++i) bad[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    Z_ByteReader r(bad.data(), bad.size());
    EXPECT_FALSE(mgr.Load(r)) << c.name;
  }
  // The second entry stores id 0 again: it cannot be claimed twice.
  {
    std::vector<uint8_t> twice = good;
    // After the 4-byte count the two entries are equally long, so half of the rest leads to the
    // second. Its entry id and its record id both become 0, so the mismatch between them is not
    // what gets it refused.
    const uint64_t entry = 4 + (good.size() - 4) / 2;
    twice[entry] = 0;
    twice[entry + 4] = 0;
    Z_ByteReader r(twice.data(), twice.size());
    EXPECT_FALSE(mgr.Load(r));
  }
  // Every cut short of the end fails cleanly.
  for (uint64_t n = 0; n < good.size(); ++n) {
    Z_ByteReader r(good.data(), n);
    EXPECT_FALSE(mgr.Load(r)) << n;
  }
  // The same manager still takes the whole data after all the failed loads.
  Z_ByteReader r(good.data(), good.size());
  EXPECT_TRUE(mgr.Load(r));
}

// A damaged file does not end the running game: the load fails and says why.
TEST_F(AttachmentSaving, AModelThatCannotBeBuiltFailsTheLoad) {
  std::vector<uint8_t> bytes = SaveTwo();
  // Model id of the first record (after count, entry id, id, time, owner,
  // bone and three 16-byte vectors).
  const uint64_t modelAt = 4 + 4 + 16 + 48;
  // Only the low byte changes: at offset 72 the stored 3 becomes 42, the number in the expected
  // message.
  bytes[modelAt] = 42;
  SaveGameBlocks::ClearFailure();  // an earlier test's failure is not this load's
  Z_ByteReader r(bytes.data(), bytes.size());
  EXPECT_FALSE(mgr.Load(r));
  ASSERT_NE(SaveGameBlocks::FailedCheck(), nullptr);
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "Model initialization failed: (42)");
}

}  // namespace
