#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <unistd.h>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "render/Z_MeshCache.h"
#include "render/Z_ModelDataCache.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkinWeightsCache.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/QvxWriter.h"

namespace {

TEST(ModelDemo, EveryDemoModelLoadsAndBinds) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorns-model-demo-" + std::to_string(::getpid()));
  std::string error;
  ASSERT_TRUE(kit::WriteModelDemo(dir.string(), error)) << error;
  // The caches read loose files through the engine's file layer, below the base folder.
  platform::SetBaseFolder(dir.string());
  Z_ModelDataCache models;
  Z_SkeletonCache skeletons;
  Z_MeshCache meshes;
  Z_SkinWeightsCache weights;
  skeletons.Setup(200);
  meshes.Init(0x2 | 0x10 | 0x40 | 0x100, 5000);

  // Attachments: the unit's two load sub-models, its pouch, its crest and its
  // dust; one each on the others; none on the load and the crest.
  const std::pair<const char16_t*, size_t> attached[] = {{u"Models\\unit.zmd", 5},
                                                         {u"Models\\building.zmd", 1},
                                                         {u"Models\\tree.zmd", 1},
                                                         {u"Models\\banner.zmd", 1},
                                                         {u"Models\\load.zmd", 0},
                                                         {u"Models\\crest.zmd", 0},
                                                         {u"Models\\spellstone.zmd", 0}};
  for (const auto& [name, attachments] : attached) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    Z_ModelData* d = models.Acquire(name);
    ASSERT_NE(d, nullptr) << models.LastError();
    const Z_Skeleton* skel = skeletons.Acquire(d->GetSkeletonReference()->path);
    ASSERT_NE(skel, nullptr) << skeletons.LastError();
    std::string reason;
    EXPECT_TRUE(d->CheckSkeleton(*skel, reason)) << reason;
    for (uint32_t i = 0; i < d->meshes.size(); ++i) {
      const Z_Mesh* mesh = meshes.Acquire(d->meshes[i].meshes.refs[0].path);
      ASSERT_NE(mesh, nullptr) << meshes.LastError();
      EXPECT_TRUE(d->CheckMeshAnimations(i, mesh->GetAnimationCount(), reason)) << reason;
      const Z_SkinWeights* w = weights.Acquire(d->meshes[i].weights[0].path);
      ASSERT_NE(w, nullptr) << weights.LastError();
      EXPECT_TRUE(w->CheckBinding(*mesh, skel, reason)) << reason;
    }
    EXPECT_EQ(d->subModels.size() + d->effects.size() + d->cloths.size(), attachments);
    EXPECT_TRUE(d->HasAnimation(0));
  }
  // The armed buildings' models: the tower's turret bone and the source bones
  // carry their flags; the tower's firing looks (sets 3, 4, 5) play once.
  for (const char16_t* name : {u"Models\\tower.zmd", u"Models\\fortress.zmd"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    Z_ModelData* d = models.Acquire(name);
    ASSERT_NE(d, nullptr) << models.LastError();
    const Z_Skeleton* skel = skeletons.Acquire(d->GetSkeletonReference()->path);
    ASSERT_NE(skel, nullptr) << skeletons.LastError();
    std::string reason;
    EXPECT_TRUE(d->CheckSkeleton(*skel, reason)) << reason;
    const Z_Mesh* mesh = meshes.Acquire(d->meshes[0].meshes.refs[0].path);
    ASSERT_NE(mesh, nullptr) << meshes.LastError();
    EXPECT_TRUE(d->CheckMeshAnimations(0, mesh->GetAnimationCount(), reason)) << reason;
    const Z_SkinWeights* w = weights.Acquire(d->meshes[0].weights[0].path);
    ASSERT_NE(w, nullptr) << weights.LastError();
    EXPECT_TRUE(w->CheckBinding(*mesh, skel, reason)) << reason;
    uint32_t flags = 0;
    for (uint32_t i = 0; i < skel->GetBoneCount(); ++i) flags |= skel->GetBone(i).flags;
    EXPECT_NE(flags & kit::kDemoShotSourceBoneFlag, 0u);
  }
  const Z_ModelData* tower = models.Acquire(u"Models\\tower.zmd");
  ASSERT_NE(tower, nullptr);
  for (int32_t set = 0; set < 6; ++set) EXPECT_TRUE(tower->HasAnimation(set)) << set;

  // The spell stone: the rocks' sets 0 and 7 loop, the totem's rise (1) and
  // crumbling (5) play once, so that their ends are seen. The totem's copy
  // has no set 7, which an object's falling hit points would play, leaving
  // the totem's decay (it runs only in set 0) stuck.
  const Z_ModelData* stone = models.Acquire(u"Models\\spellstone.zmd");
  ASSERT_NE(stone, nullptr) << models.LastError();
  const std::vector<uint8_t> totemBytes = kit::SpellTotemDefinition();
  Z_ModelData totem;
  ASSERT_TRUE(totem.LoadFromMemory(totemBytes.data(), totemBytes.size())) << totem.LastError();
  for (int32_t set : {0, 1, 5, 7}) {
    const bool loops = set == 0 || set == 7;
    ASSERT_NE(stone->GetAnimationSet(uint32_t(set)), nullptr) << set;
    EXPECT_EQ((stone->GetAnimationSet(uint32_t(set))->flags & 1u) != 0, loops) << set;
    EXPECT_EQ(totem.HasAnimation(uint32_t(set)), set != 7) << set;
  }
  EXPECT_EQ(totem.GetSkeletonReference()->path, stone->GetSkeletonReference()->path);

  // The demo buildings' hall: every look 0..26 of state, activity and damage
  // level over the building's own files; the start and end looks and the
  // falls play once (their ends move the building on), the rest loop. The
  // building model itself (which the standing stones copy) keeps its one set.
  const std::vector<uint8_t> hallBytes = kit::HallDefinition();
  Z_ModelData hall;
  ASSERT_TRUE(hall.LoadFromMemory(hallBytes.data(), hallBytes.size())) << hall.LastError();
  const Z_ModelData* building = models.Acquire(u"Models\\building.zmd");
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(hall.GetSkeletonReference()->path, building->GetSkeletonReference()->path);
  EXPECT_FALSE(building->HasAnimation(1));
  for (uint32_t id = 0; id <= 26; ++id) {
    ASSERT_NE(hall.GetAnimationSet(id), nullptr) << id;
    const bool once = id == 10 || id == 26 || (id >= 11 && id <= 16) || (id >= 20 && id <= 25);
    EXPECT_EQ((hall.GetAnimationSet(id)->flags & 1u) == 0, once) << id;
  }
  EXPECT_FALSE(hall.HasAnimation(27));
  // Its construction looks (a third built, two thirds, more) stand the block
  // in the ground by the skeleton's sunk poses, one each, deepest first.
  EXPECT_EQ(hall.GetAnimationSet(19)->variants[0].skeletalAnimation, 1);
  EXPECT_EQ(hall.GetAnimationSet(17)->variants[0].skeletalAnimation, 2);
  EXPECT_EQ(hall.GetAnimationSet(18)->variants[0].skeletalAnimation, 3);

  // The unit's walk steps twice per cycle; its attack switches its dust on
  // and off around a strike sound and a dust puff and lands a melee strike;
  // set 12, the same swing, only releases a missile. Events name their slots.
  const Z_ModelData* unit = models.Acquire(u"Models\\unit.zmd");
  ASSERT_NE(unit, nullptr);
  auto slotsOf = [unit](uint32_t set) {
    std::vector<uint32_t> slots;
    for (uint32_t i : unit->animationSets[set].variants[0].events) {
      const Z_AnimationEvent& e = unit->events[i];
      EXPECT_LE(uint64_t(e.parameter2) + e.parameter1, unit->bytePool.size());
      slots.push_back(unit->bytePool[e.parameter2]);
      EXPECT_EQ(int32_t(slots.back()), e.command);
    }
    return slots;
  };
  EXPECT_EQ(slotsOf(0), (std::vector<uint32_t>{6, 6}));
  EXPECT_EQ(slotsOf(2), (std::vector<uint32_t>{3, 26, 44, 11, 4, 28}));
  ASSERT_NE(unit->GetAnimationSet(12), nullptr);
  EXPECT_EQ(unit->GetAnimationSet(12)->variants[0].events.size(), 1u);
  EXPECT_EQ(unit->bytePool[unit->events[unit->GetAnimationSet(12)->variants[0].events[0]].parameter2], 13u);
  // Every generic id the units ask for is held, idle and heal included; the
  // warpost's raising places it (handler 40); the load sub-models carry
  // their flags and the model that shows them loads.
  for (int32_t id : {0, 1, 2, 12, 35, 78, 80, 82, 83, 85, 90, 91}) EXPECT_TRUE(unit->HasAnimation(id)) << id;
  ASSERT_NE(unit->GetAnimationSet(90), nullptr);
  ASSERT_EQ(unit->GetAnimationSet(90)->variants[0].events.size(), 1u);
  EXPECT_EQ(unit->bytePool[unit->events[unit->GetAnimationSet(90)->variants[0].events[0]].parameter2], 40u);
  ASSERT_EQ(unit->subModels.size(), 4u);
  EXPECT_EQ(unit->subModels[0].head.mask1, kit::kDemoLoadShownFlag);
  EXPECT_EQ(unit->subModels[1].head.mask1, kit::kDemoLoadSpareFlag);
  // The pouch a draw puts on and the crest in the owner's colour; the centre
  // and aim points.
  EXPECT_EQ(unit->subModels[2].head.mask1, kit::kDemoOptionalPartFlag);
  EXPECT_EQ(unit->subModels[3].head.mask1, kit::kDemoTeamColouredPartFlag);
  bool centre = false, aim = false;
  for (uint32_t i = 0; i < unit->attachmentPoints.GetPointCount(0); ++i) {
    const Z_AttachmentPoint* p = unit->attachmentPoints.Get(0, i);
    centre = centre || (p->flags == 0x20 && p->centre.z == 1.0f);
    aim = aim || (p->flags == 1 && p->centre.z == kit::kDemoUnitAimHeight);
  }
  EXPECT_TRUE(centre && aim);
  // The unit's walk carries it one unit forward per cycle.
  Z_Vector delta;
  skeletons.Acquire(u"Skeletons\\unit.zsk")->GetAnimation(0)->GetRootDelta(0, delta);
  EXPECT_FLOAT_EQ(delta.y, 1.0f);
  platform::SetBaseFolder("");
  std::filesystem::remove_all(dir);
}

TEST(ModelDemo, ResourcesLoadFromArchiveEntries) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorns-model-archive-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  kit::QvxWriter qvx;
  qvx.Add(u"", u"box.zms", kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {2, 2, 2, 0}, 0)), true);
  kit::SkeletonDesc one;
  one.bones.resize(1);
  qvx.Add(u"", u"one.zsk", kit::WriteSkeleton(one), false);
  std::string error;
  const std::string path = (dir / "Models.qvx").string();
  ASSERT_TRUE(qvx.WriteFile(path, error)) << error;
  const Z_Archive::Handle h = Z_Archive::Open(Z_String(path.c_str()), true);
  ASSERT_NE(h, 0u);
  Z_MeshCache meshes;
  meshes.Init(0x2, 100);
  const Z_Mesh* box = meshes.AcquireByIndex(Z_Archive::FromHandle(h), 0);
  ASSERT_NE(box, nullptr) << meshes.LastError();
  EXPECT_FLOAT_EQ(box->GetPositions()[7].x, 2.0f);
  Z_Skeleton skel;
  EXPECT_TRUE(skel.LoadFromArchive(Z_Archive::FromHandle(h), 1)) << skel.LastError();
  EXPECT_FALSE(skel.LoadFromArchive(Z_Archive::FromHandle(h), 0));  // a mesh, not a skeleton
  EXPECT_FALSE(skel.LoadFromArchive(Z_Archive::FromHandle(h), 2));
  EXPECT_EQ(meshes.AcquireByIndex(nullptr, 5), nullptr);
  Z_Archive::Close(h);
  std::filesystem::remove_all(dir);
}

}  // namespace
