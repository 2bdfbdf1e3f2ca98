/*
 * Creates, refuses, claims and releases model attachments for one owner and checks where each
 * record ends up. A successful creation moves a record from the manager's free list to its active
 * list, gives it a model instance and appends it to the owner's own list; a refusal must leave the
 * 16 records as they were. The manager is a singleton shared by the tests, so SetUp initialises it
 * and TearDown kills it each time.
 */
#include <gtest/gtest.h>

#include "render/DynamicModelAttachmentManager.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

struct Attachments : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(world.Make(ownerModel));
    owner.model = &ownerModel;
    owner.handle = 0x20005;
    owner.attachments = &carried;
    carried.Init(16, 16);
    mgr.Init();
    mgr.SetRenderContext(&world.context);
    mgr.SetGameTime(777);
    mgr.SetDetailLevel(0);
  }
  // Runs before the fixture's members are destroyed, so the world, the owner's model and the
  // carried list still exist while the manager lets go of its records.
  void TearDown() override { mgr.Kill(); }

  modelfix::World world;
  Z_ModelInstance ownerModel;
  Z_List<DynamicModelAttachment> carried;
  DynamicAttachmentOwner owner;
  DynamicModelAttachmentManager& mgr = DynamicModelAttachmentManager::Instance();
  const Z_Vector scale{2, 2, 2, 1};
};

TEST_F(Attachments, CreatesOnTheMatchingPointAndAppendsToTheOwner) {
  // The first argument is a bit number: 2 asks for a point with flag 1 << 2 = 0x4.
  DynamicModelAttachment* a = mgr.CreateDynamicModelAttachment(2, 3, scale, owner);  // point flags 0x4
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bone, 0);
  EXPECT_EQ(a->creationTime, 777u);
  EXPECT_EQ(a->owner, 0x20005);
  EXPECT_EQ(a->modelId, 3);
  ASSERT_NE(a->instance, nullptr);
  EXPECT_EQ(a->instance->GetAnimationSet(), 0);  // set 0 plays from creation
  EXPECT_EQ(carried.Count(), 1u);
  EXPECT_EQ(mgr.Active().Count(), 1u);
  a->Update(800, ownerModel.GetWorld());
  EXPECT_EQ(a->instance->GetScale().x, 2.0f);
}

TEST_F(Attachments, RefusedCreationsReturnNullAndKeepEveryRecord) {
  owner.deadOrDying = true;
  EXPECT_EQ(mgr.CreateDynamicModelAttachment(2, 3, scale, owner), nullptr);
  owner.deadOrDying = false;
  owner.attachments = nullptr;  // nowhere to carry it
  EXPECT_EQ(mgr.CreateDynamicModelAttachment(2, 3, scale, owner), nullptr);
  owner.attachments = &carried;
  // No point carries bit 0: the record goes back to the free list, empty.
  EXPECT_EQ(mgr.CreateDynamicModelAttachment(0, 3, scale, owner), nullptr);
  EXPECT_EQ(mgr.Free().Count(), 16u);
  EXPECT_EQ(mgr.Active().Count(), 0u);
  // A record that kept its instance after a refusal would carry it into the next creation.
  for (auto* n = mgr.Free().Head(); n; n = n->next) EXPECT_EQ(n->value->instance, nullptr);
  // All 16 in use: the 17th creation gets nothing.
  for (int i = 0; i < 16; ++i) ASSERT_NE(mgr.CreateDynamicModelAttachment(2, 3, scale, owner), nullptr) << i;
  EXPECT_EQ(mgr.CreateDynamicModelAttachment(2, 3, scale, owner), nullptr);
  EXPECT_EQ(mgr.Active().Count(), 16u);
  mgr.ReleaseAll();
  EXPECT_EQ(mgr.Free().Count(), 16u);
}

TEST_F(Attachments, ClaimByIdTakesThatFreeRecord) {
  DynamicModelAttachment* r = mgr.ClaimById(9);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, 9u);
  EXPECT_EQ(mgr.ClaimById(9), nullptr);  // no longer free
  mgr.ReleaseAttachment(r);
  EXPECT_EQ(mgr.Free().Count(), 16u);
}

}  // namespace
