/*
 * Checks that a model definition survives being written and read, and that damaged definitions are
 * refused with a matching reason. Sample builds a definition in memory, kit::WriteModel turns it
 * into bytes under chosen options, and Load hands those bytes to Z_ModelData::LoadFromMemory. The
 * model tests then compare the loaded fields or the LastError text with literals taken from
 * Sample. Its lists refer to each other by index, so changing one of them shifts expectations in
 * several tests. The AnimationKeys tests skip the model file and feed hand-built bytes straight to
 * the key readers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_AnimationKeys.h"
#include "render/Z_ModelData.h"
#include "render/Z_Skeleton.h"
#include "tools/kit/KitModelFiles.h"

namespace {

// Builds a mask from a single 32-bit word, with setCount taken from that word's set bits. Bits(2,
// 2) gives two bits, one of them set, the second. A count of zero leaves the word list empty, and
// a mask longer than 32 bits needs its further words pushed by the caller.
Z_ModelBits Bits(uint32_t count, uint32_t word) {
  Z_ModelBits b;
  b.bitCount = count;
  b.setCount = uint32_t(__builtin_popcount(word));
  if (count) b.words = {word};
  return b;
}

// Makes a list holding one reference and two detail levels: level 0 uses reference 0, level 1 uses
// none (-1). With byEntry the path is ignored and may be null; otherwise it is assigned to a
// string and must not be null.
Z_ResourceRefList Refs(bool byEntry, uint32_t entry, const char16_t* path) {
  Z_ResourceRefList l;
  l.byEntry = byEntry;
  l.levels = {0, -1};
  Z_ResourceRef r;
  if (byEntry) r.entry = entry;
  else r.path = path;
  l.refs = {r};
  l.mask1 = 1;
  l.mask2 = 2;
  return l;
}

// Gives one default key per time, so times and keys stay the same length; callers then change
// single keys in place.
template <typename Key>
Z_AnimationTrack<Key> Track(std::vector<float> times) {
  Z_AnimationTrack<Key> t;
  t.times = times;
  t.keys.resize(times.size());
  return t;
}

// A definition with every kind of record the given file version can carry.
Z_ModelData Sample(float version) {
  // Later records point into earlier lists by index, so each version test below has to agree with
  // the tests on the records that refer to that list. An index of 0 into a list the version cannot
  // carry would make the load fail, which is why such indexes fall back to -1.
  Z_ModelData d;
  d.identifier = 42;
  d.byEntry = 1;
  d.secondFlag = 3;
  d.skeletons.push_back({7, u""});
  if (version >= 1.3f) {
    Z_IndexSet pin;
    pin.indexes = {0, 1};
    pin.name = u"pin";
    pin.extra[3] = 9;
    d.boneSets.push_back(pin);
  }
  if (version >= 1.5f) d.plainRecords.push_back(Z_PlainRecord{{1, 2, 3, 0x3F800000u}});
  Z_ModelMeshEntry body;
  body.meshes = Refs(true, 3, nullptr);
  body.weights = {{4, u""}};
  Z_ModelMeshEntry leaves;
  leaves.meshes = Refs(false, 0, u"meshes\\leaves.zms");
  leaves.weights = {{0, u"weights\\leaves.zwt"}};
  d.meshes = {body, leaves};
  if (version >= 1.1f) d.materialSets.push_back(Refs(true, 12, nullptr));
  Z_ModelTextureRecord tex;
  tex.textures = Refs(true, 30, nullptr);
  tex.slots[2] = 1;
  d.textures.push_back(tex);
  d.extraLists.push_back(Refs(false, 0, u"extra"));

  Z_Animation walk;
  walk.weight = 5;
  walk.skeletalAnimation = 0;
  // One entry per mesh: the first mesh plays mesh animation 1, the second none. The index 1 is
  // what lets CheckMeshAnimations accept a count of 2 and refuse a count of 1.
  walk.meshAnimations = {1, -1};
  walk.events = {0};
  walk.properties = {0};
  // Each mask has as many bits as the matching list has tracks: one sub-model, one effect, one
  // cloth and two for track1. A mask longer than the model's attachments is refused, so these
  // lengths also follow the attachments added further down.
  walk.masks[Z_Animation::kSubModelMask] = Bits(1, 1);
  walk.masks[Z_Animation::kEffectMask] = Bits(1, 1);
  walk.masks[Z_Animation::kClothMask] = Bits(1, 0);
  walk.masks[Z_Animation::kTrack1Mask] = Bits(2, 2);
  // Times start at 0 and a track with several keys ends at 1, since the loader refuses {0, 0.5}
  // and anything past 1. A single key at 0 is accepted.
  walk.meshTrack = {Track<Z_MeshKey>({0, 1}), Track<Z_MeshKey>({0})};
  walk.meshTrack[0].keys[1].setsVisibility = 1;
  walk.meshTrack[0].keys[1].colors.colors[2] = 0x80FF0000u;
  walk.meshTrack[0].keys[1].colors.scalar = 0.5f;
  walk.track1 = {Track<Z_Track1Key>({0}), Track<Z_Track1Key>({0, 0.5f, 1})};
  walk.subModelTrack = {Track<Z_SubModelKey>({0, 1})};
  walk.subModelTrack[0].keys[1].continuesRun = 1;
  walk.effectTrack = {Track<Z_EffectKey>({0, 1})};
  walk.effectTrack[0].keys[0].colors.opacity = 0.25f;
  walk.clothTrack = {Track<Z_MeshKey>({0})};
  walk.materialKeys = Track<Z_MaterialVariantKey>({0, 1});
  // Variant 0 names the one material set, which exists from 1.1 on; in a 1.0 file there is nothing
  // to point at, so the key holds -1.
  walk.materialKeys.keys[1].variant = version >= 1.1f ? 0 : -1;
  walk.textureKeys = Track<Z_TextureVariantKey>({0});
  // Points slot 5 at the single texture record; an index of 1 here would be refused.
  walk.textureKeys.keys[0].variant[5] = 0;
  Z_AnimationSet walking;
  walking.identifier = 1;
  walking.totalWeight = 5;
  walking.flags = 1;
  walking.variants = {walk};
  Z_Animation idle;
  idle.weight = 1;
  Z_AnimationSet idling;
  idling.identifier = 2;
  // The sum of the two idle variants, 1 + 1; the walking set likewise totals its one variant's 5.
  idling.totalWeight = 2;
  idling.flags = 3;
  idling.variants = {idle, idle};
  d.animationSets = {walking, idling};
  // Maps an animation number to a position in animationSets: 0 gives the walking set, 1 has no
  // set, 2 gives the idling set. Entries must stay below the two sets present.
  d.remap = {0, -1, 1};

  Z_SubModelAttachment hat;
  hat.head.byEntry = 1;
  hat.head.ref.entry = 99;
  hat.head.placement = 1;
  // The highest bone an attachment uses, so the skeleton check needs at least three bones to pass.
  hat.head.bone = 2;
  hat.head.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
  hat.head.offset = {0, 0, 2, 1};
  hat.head.bits = Bits(40, 0x10);
  // Second word of the 40-bit mask: 0x80 is bit 7 of that word, which is bit 39 overall, the last
  // one.
  hat.head.bits.words.push_back(0x80);
  hat.subPlacement = 1;
  hat.subBone = 0;
  hat.initialSet = 0;
  hat.keepsOwnAnimation = 1;
  hat.sharesSkeleton = 1;
  d.subModels.push_back(hat);
  Z_EffectAttachment smoke;
  smoke.head.ref.path = u"effects\\smoke";
  smoke.head.bone = 1;
  smoke.head.mask1 = 8;
  d.effects.push_back(smoke);
  d.effectDefinitions.assign(1, nullptr);
  Z_ClothAttachment flag;
  flag.head.byEntry = 1;
  flag.head.ref.entry = 5;
  // For a cloth this indexes boneSets and not the skeleton's bones, so it is -1 before 1.3, where
  // there are no bone sets. The collider set on the next line follows the same rule from 1.4.
  flag.head.bone = version >= 1.3f ? 0 : -1;
  flag.colliderSet = version >= 1.4f ? 0 : -1;
  d.cloths.push_back(flag);
  Z_AttachmentPoint point;
  point.SetBone(1, 1);
  point.flags = 6;
  point.centre = {1, 2, 3, 1};
  // Two sets, the second empty, so that reading back covers an empty set and LookupsAndTailLimits
  // has one to add to.
  d.attachmentPoints.Sets() = {{point}, {}};
  if (version >= 1.4f) {
    // Keeps the default kind of -1, so the file also carries a collider without any collider data.
    Z_ClothColliderDef none;
    none.name = u"nothing";
    Z_ClothColliderDef ball;
    ball.kind = 0;
    ball.name = u"ball";
    ball.index1 = 1;
    ball.position = {0, 0, 1, 1};
    d.colliders = {none, ball};
    Z_IndexSet both;
    both.indexes = {0, 1};
    d.colliderSets.push_back(both);
  }
  d.properties.push_back({3, 4});
  Z_AnimationEvent step;
  step.command = 17;
  step.time = 0.5f;
  // The two parameters together must stay within the 8-byte pool: 4 + 2 = 6 fits. The corrupt
  // cases use 4 + 5 = 9, which is past the end, and 4 + 0xFFFFFFFE, which wraps to 2 in 32 bits
  // and must still be refused.
  step.parameter1 = 4;
  step.parameter2 = 2;
  step.flag1 = 0;
  d.events.push_back(step);
  d.bytePool = {1, 2, 3, 4, 5, 6, 7, 8};
  d.bytePoolSize = 8;
  // Strictly greater, unlike the other version tests: a 1.1 file has material sets but none of
  // these tail values.
  if (version > 1.1f) {
    d.defaultMeshVisibility[0] = 1;
    d.defaultMaterialSet = 0;
    d.defaultTextures[3] = 0;
    d.furtherIndex = 5;
  }
  if (version >= 1.6f) d.slotValues[15] = 77;
  return d;
}

bool Load(Z_ModelData& d, const std::vector<uint8_t>& b) { return d.LoadFromMemory(b.data(), b.size()); }

// The assertion inside the loop is fatal, so a version that fails to load ends the test and later
// versions are not tried; the trace names the version that failed.
TEST(ModelDataFile, EveryVersionReadsBackWhatWasWritten) {
  for (float version : {1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f}) {
    SCOPED_TRACE(version);
    kit::ModelWriteOptions o;
    o.version = version;
    const Z_ModelData sample = Sample(version);
    const auto bytes = kit::WriteModel(sample, o);
    Z_ModelData d;
    ASSERT_TRUE(Load(d, bytes)) << d.LastError();
    // Written again from what was read, the file comes out the same.
    EXPECT_EQ(kit::WriteModel(d, o), bytes);

    // Comparing bytes cannot notice a value that the writer leaves out both times, so these checks
    // hold the loaded fields against the literals in Sample.
    EXPECT_EQ(d.identifier, 42u);
    EXPECT_EQ(d.GetSkeletonReference()->entry, 7u);
    EXPECT_EQ(d.meshes[1].weights[0].path, u"weights\\leaves.zwt");
    EXPECT_EQ(d.meshes[0].meshes.GetLevelReference(1), -1);
    EXPECT_TRUE(d.textures[0].HasSlot(2));
    EXPECT_TRUE(d.textures[0].textures.MatchesFlags(1, 2));
    EXPECT_EQ(d.subModels[0].head.bits.bitCount, 40u);
    EXPECT_FLOAT_EQ(d.subModels[0].head.offset.z, 2.0f);
    EXPECT_EQ(d.attachmentPoints.GetPointCount(0), 1u);
    EXPECT_FLOAT_EQ(d.attachmentPoints.Get(0, 0)->centre.y, 2.0f);
    const Z_Animation* walk = d.GetAnimationSet(0)->GetAnimation(0);
    EXPECT_EQ(walk->GetMeshKeyCount(0), 2u);
    EXPECT_EQ(walk->GetTrack1KeyCount(1), 3u);
    EXPECT_EQ(walk->GetMeshKeys(0)[1].colors.colors[2], 0x80FF0000u);
    EXPECT_EQ(walk->GetSubModelKeys(0)[1].continuesRun, 1);
    EXPECT_FLOAT_EQ(walk->GetEffectKeys(0)[0].colors.opacity, 0.25f);
    EXPECT_EQ(d.colliders.size(), version >= 1.4f ? 2u : 0u);
    EXPECT_EQ(d.plainRecords.size(), version >= 1.5f ? 1u : 0u);
    // Old files have no material sets and no tail.
    EXPECT_EQ(d.materialSets.size(), version >= 1.1f ? 1u : 0u);
    EXPECT_EQ(d.defaultMaterialSet, version > 1.1f ? 0 : -1);
    EXPECT_EQ(d.defaultMeshVisibility[0], version > 1.1f ? 1 : 0);
    EXPECT_EQ(d.slotValues[15], version >= 1.6f ? 77u : 0u);
  }
}

TEST(ModelDataFile, RecordVersionBranches) {
  // Version 1 animations, 105 heads, 100 textures, sub-models and cloths, and
  // index sets inside the 2.0 wrapper.
  kit::ModelWriteOptions o;
  o.version = 1.6f;
  // Records carry version numbers of their own, apart from the file's. The file stays at 1.6 while
  // the records inside go back, so whatever is absent after loading is down to the record
  // versions.
  o.animationVersion = 1;
  o.headVersion = 105;
  o.textureVersion = 100;
  o.subModelVersion = 100;
  o.clothVersion = 100;
  o.indexSetWrapper = true;
  o.indexSetVersion = 1.0f;
  Z_ModelData d;
  ASSERT_TRUE(Load(d, kit::WriteModel(Sample(1.6f), o))) << d.LastError();
  const Z_Animation* walk = d.GetAnimationSet(0)->GetAnimation(0);
  // Sample gives this mesh two keys, so a count of zero shows that a version 1 animation brings no
  // mesh track and still loads.
  EXPECT_EQ(walk->GetMeshKeyCount(0), 0u);
  EXPECT_EQ(walk->materialKeys.Count(), 0u);
  EXPECT_EQ(walk->masks[Z_Animation::kTrack1Mask].bitCount, 0u);
  EXPECT_FLOAT_EQ(d.subModels[0].head.offset.z, 0.0f);  // no offset before 106
  EXPECT_FALSE(d.textures[0].HasSlot(2));
  EXPECT_EQ(d.subModels[0].sharesSkeleton, 0);
  // Sample sets collider set 0 at this file version; the older cloth record does not carry it, so
  // the field keeps -1.
  EXPECT_EQ(d.cloths[0].colliderSet, -1);
  // The older index set still brings its indexes but loses the name "pin".
  EXPECT_EQ(d.boneSets[0].indexes, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(d.boneSets[0].name.empty());
}

TEST(ModelDataFile, LookupsAndTailLimits) {
  Z_ModelData s = Sample(1.7f);
  // Leaves the walk with entries for two meshes out of twenty. An animation may cover fewer meshes
  // than the model has, but not more.
  s.meshes.resize(20, s.meshes[1]);
  // Every value differs from its neighbours, so a read that is off by one slot shows up as a wrong
  // number.
  for (int i = 0; i < 12; ++i) s.defaultMeshVisibility[i] = uint8_t(i + 1);
  kit::ModelWriteOptions o;
  o.extraDefaultTextures = 4;
  Z_ModelData d;
  ASSERT_TRUE(Load(d, kit::WriteModel(s, o))) << d.LastError();
  EXPECT_EQ(d.defaultMeshVisibility[11], 12);
  EXPECT_EQ(d.defaultTextures[3], 0);
  EXPECT_EQ(d.defaultTextures[15], -1);  // the 4 extra values are skipped
  // Reading 5 here shows that skipping the extra texture values did not disturb this field.
  EXPECT_EQ(d.furtherIndex, 5);

  // With the remap {0, -1, 1}, number 2 leads to a set, number 1 is present but maps to -1, and
  // number 3 lies past the end.
  EXPECT_TRUE(d.HasAnimation(2));
  EXPECT_FALSE(d.HasAnimation(1));
  EXPECT_FALSE(d.HasAnimation(3));
  EXPECT_EQ(d.GetAnimationSet(2)->identifier, 2u);
  EXPECT_EQ(d.GetAnimationSet(5), nullptr);
  EXPECT_EQ(d.GetFirstAnimation(), 0);
  // No entry leads to a set any more, so the first-animation lookup has to answer -1 rather than a
  // position. Number 5 is again just past the end.
  d.remap = {-1, -1, -1, -1, -1};
  EXPECT_EQ(d.GetAnimationSet(5), nullptr);
  EXPECT_EQ(d.GetFirstAnimation(), -1);

  Z_AttachmentPoint p;
  // Set 1 was empty in Sample and now holds one point. Set 0 held one, so the first removal
  // empties it and the second has nothing left and returns false.
  EXPECT_TRUE(d.attachmentPoints.Add(1, p));
  EXPECT_EQ(d.attachmentPoints.GetPointCount(1), 1u);
  EXPECT_TRUE(d.attachmentPoints.Remove(0, 0));
  EXPECT_EQ(d.attachmentPoints.GetPointCount(0), 0u);
  EXPECT_FALSE(d.attachmentPoints.Remove(0, 0));
}

// Overwrites four bytes in place, lowest byte first. The caller must make sure that at + 3 lies
// inside the buffer, as nothing is checked here.
void PatchU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ModelDataFile, CorruptFilesFailCleanly) {
  // Each case breaks one thing through edit, which changes the model or the write options before
  // writing, or through patch, which changes the finished bytes. The reason is a piece of the
  // expected LastError text, so a file refused by a different check fails the test. Edits that
  // lengthen a list also lengthen the track list beside it, which keeps the two in step and leaves
  // only the intended fault.
  struct Case {
    const char* name;
    std::function<void(Z_ModelData&, kit::ModelWriteOptions&)> edit;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* reason;
  } cases[] = {
      {"version 1.8", [](auto&, auto& o) { o.version = 1.8f; }, nullptr, "version outside"},
      {"version 0.9", [](auto&, auto& o) { o.version = 0.9f; }, nullptr, "version outside"},
      {"head version 107", [](auto&, auto& o) { o.headVersion = 107; }, nullptr, "attachment head"},
      {"animation version 3", [](auto&, auto& o) { o.animationVersion = 3; }, nullptr, "animation version"},
      {"texture version 102", [](auto&, auto& o) { o.textureVersion = 102; }, nullptr, "texture record"},
      {"index set version 1.2", [](auto&, auto& o) { o.indexSetVersion = 1.2f; }, nullptr, "index set"},
      {"remap past the sets", [](auto& d, auto&) { d.remap[1] = 2; }, nullptr, "remap"},
      {"event parameters past the pool", [](auto& d, auto&) { d.events[0].parameter2 = 5; }, nullptr, "byte pool"},
      {"event parameter offset wraps", [](auto& d, auto&) { d.events[0].parameter2 = 0xFFFFFFFEu; }, nullptr, "byte pool"},
      {"events without a pool", [](auto& d, auto&) { d.bytePool.clear(); }, nullptr, "without a byte pool"},
      {"missing event", [](auto& d, auto&) { d.animationSets[0].variants[0].events = {1}; }, nullptr, "missing event"},
      {"missing property", [](auto& d, auto&) { d.animationSets[0].variants[0].properties = {4}; }, nullptr, "missing property"},
      {"more meshes than the model", [](auto& d, auto&) { auto& a = d.animationSets[0].variants[0]; a.meshAnimations.push_back(-1); a.meshTrack.push_back({}); },
       nullptr, "more meshes"},
      {"mask longer than the attachments", [](auto& d, auto&) { d.animationSets[0].variants[0].masks[Z_Animation::kEffectMask] = Bits(2, 3); d.animationSets[0].variants[0].effectTrack.resize(2); },
       nullptr, "mask longer"},
      {"level past the references", [](auto& d, auto&) { d.meshes[0].meshes.levels[1] = 1; }, nullptr, "detail level"},
      {"collider kind 2", [](auto& d, auto&) { d.colliders[1].kind = 2; }, nullptr, "cloth collider"},
      {"collider set past the colliders", [](auto& d, auto&) { d.colliderSets[0].indexes.push_back(2); }, nullptr, "missing collider"},
      {"cloth collider set", [](auto& d, auto&) { d.cloths[0].colliderSet = 1; }, nullptr, "collider set"},
      {"cloth bone set", [](auto& d, auto&) { d.cloths[0].head.bone = 1; }, nullptr, "bone set"},
      {"material key set", [](auto& d, auto&) { d.animationSets[0].variants[0].materialKeys.keys[0].variant = 1; }, nullptr, "material key"},
      {"texture key record", [](auto& d, auto&) { d.animationSets[0].variants[0].textureKeys.keys[0].variant[0] = 1; }, nullptr, "texture key"},
      {"default material set", [](auto& d, auto&) { d.defaultMaterialSet = 1; }, nullptr, "default material"},
      {"default texture", [](auto& d, auto&) { d.defaultTextures[0] = 1; }, nullptr, "default texture"},
      {"key times past 1", [](auto& d, auto&) { d.animationSets[0].variants[0].track1[1].times = {0, 0.5f, 2}; }, nullptr, "key times"},
      {"key times not ending at 1", [](auto& d, auto&) { d.animationSets[0].variants[0].meshTrack[0].times = {0, 0.5f}; }, nullptr, "key times"},
      {"huge animation set count", nullptr, [](auto& b) { PatchU32(b, 18, 0x7FFFFFFF); }, "short"},
      {"cut short", nullptr, [](auto& b) { b.erase(b.end() - 2, b.end()); }, "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because edit changes it and one fault must not carry over into the
    // next.
    Z_ModelData s = Sample(1.7f);
    kit::ModelWriteOptions o;
    if (c.edit) c.edit(s, o);
    auto bytes = kit::WriteModel(s, o);
    // Works on raw bytes for faults the model cannot express, such as a count far beyond its list
    // or a file two bytes short. The offset 18 in the table depends on what is written before the
    // animation set count and must move with it.
    if (c.patch) c.patch(bytes);
    Z_ModelData d;
    EXPECT_FALSE(Load(d, bytes));
    EXPECT_NE(d.LastError().find(c.reason), std::string::npos) << d.LastError();
    // A failed load must leave nothing half filled, even when the file breaks off two bytes before
    // its end: the lists are empty and the identifier is back at 0xFFFFFFFF.
    EXPECT_TRUE(d.animationSets.empty());
    EXPECT_EQ(d.identifier, 0xFFFFFFFFu);
  }
}

// Loading a model cannot tell how many animations a mesh or skeleton holds, so these indexes are
// checked in a second step against the loaded resources.
TEST(ModelDataFile, IndexesCheckedAgainstTheLoadedMeshesAndSkeleton) {
  Z_ModelData d;
  ASSERT_TRUE(Load(d, kit::WriteModel(Sample(1.7f))));
  std::string reason;
  EXPECT_TRUE(d.CheckMeshAnimations(0, 2, reason));
  EXPECT_FALSE(d.CheckMeshAnimations(0, 1, reason));  // the walk plays mesh animation 1
  EXPECT_NE(reason.find("mesh animation"), std::string::npos);

  kit::SkeletonDesc sd;
  // Three bones in a chain and one animation are the least that Sample needs: the hat uses bone 2
  // and the walk plays skeletal animation 0.
  sd.bones.resize(3);
  sd.bones[1].parent = 0;
  sd.bones[2].parent = 1;
  sd.animations.resize(1);
  Z_Skeleton skel;
  auto sb = kit::WriteSkeleton(sd);
  ASSERT_TRUE(skel.LoadFromMemory(sb.data(), sb.size()));
  EXPECT_TRUE(d.CheckSkeleton(skel, reason)) << reason;
  // Without animations the walk's index 0 is already out of range, while the bones still fit.
  sd.animations.clear();
  sb = kit::WriteSkeleton(sd);
  ASSERT_TRUE(skel.LoadFromMemory(sb.data(), sb.size()));
  EXPECT_FALSE(d.CheckSkeleton(skel, reason));
  EXPECT_NE(reason.find("skeletal animation"), std::string::npos);
  // Puts the animation back before removing a bone, so that the bone is the one thing left to
  // complain about.
  sd.animations.resize(1);
  sd.bones.resize(2);
  sb = kit::WriteSkeleton(sd);
  ASSERT_TRUE(skel.LoadFromMemory(sb.data(), sb.size()));
  EXPECT_FALSE(d.CheckSkeleton(skel, reason));  // the hat sits on bone 2
  EXPECT_NE(reason.find("bone"), std::string::npos);
}

TEST(ModelDataFile, ClothColliderDefinitions) {
  Z_ModelData d;
  ASSERT_TRUE(Load(d, kit::WriteModel(Sample(1.7f))));
  ASSERT_EQ(d.colliders.size(), 2u);
  EXPECT_EQ(d.colliders[0].kind, -1);
  EXPECT_TRUE(d.colliders[0].colliderData.empty());
  EXPECT_EQ(d.colliders[1].kind, 0);
  EXPECT_EQ(d.colliders[1].name, u"ball");
  // Sample never fills colliderData, so its size here comes from writing and loading and must
  // match what the kind calls for.
  EXPECT_EQ(d.colliders[1].colliderData.size(), Z_ClothColliderDef::ColliderDataSize(0));
  // Release puts the collider back to the state of an unused one, indexes included, not just its
  // data.
  d.colliders[1].Release();
  EXPECT_EQ(d.colliders[1].kind, -1);
  EXPECT_EQ(d.colliders[1].index1, -1);
  EXPECT_TRUE(d.colliders[1].colliderData.empty());
}

// ---- key records ----

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, int trailingBytes) {
  // Writes the given words first and then zero bytes as payload: Bytes({1}, 35) is a version word
  // plus 35 bytes, 39 in all.
  Z_ByteWriter w;
  for (uint32_t v : words) w.WriteU32(v);
  w.WriteZeros(trailingBytes);
  return w.Bytes();
}

// The readers differ in the versions they take: the versioned byte accepts 0 and 1, the version-1
// byte refuses 0. Refused versions get as much payload as accepted ones, so the failure comes from
// the version word; the short colour block is the one case that fails on length.
TEST(AnimationKeys, VersionWords) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<bool(Z_ByteReader&)> read;
    bool ok;
  };
  // These wrap free functions and Read methods in one signature so a single table can hold them;
  // the value read is dropped and only the result counts.
  auto versionedByte = [](Z_ByteReader& r) { uint8_t b; return ReadVersionedByte(r, b); };
  auto version1Byte = [](Z_ByteReader& r) { uint8_t b; return ReadVersion1Byte(r, b); };
  auto colorBlock = [](Z_ByteReader& r) { Z_ColorKeyBlock b; return b.Read(r); };
  auto material = [](Z_ByteReader& r) { Z_MaterialVariantKey k; return k.Read(r); };
  auto track1 = [](Z_ByteReader& r) { Z_Track1Key k; return k.Read(r); };
  const Case cases[] = {
      {"versioned byte 0", Bytes({0}, 1), versionedByte, true},
      {"versioned byte 1", Bytes({1}, 1), versionedByte, true},
      {"versioned byte 2", Bytes({2}, 1), versionedByte, false},
      {"version-1 byte 0", Bytes({0}, 1), version1Byte, false},
      {"version-1 byte 1", Bytes({1}, 1), version1Byte, true},
      {"colour block 0", Bytes({0}, 35), colorBlock, false},
      {"colour block 1", Bytes({1}, 35), colorBlock, true},
      {"colour block short", Bytes({1}, 34), colorBlock, false},
      {"material inner 0", Bytes({1, 0}, 5), material, true},
      {"material inner 2", Bytes({1, 2}, 5), material, false},
      {"material outer 0", Bytes({0, 1}, 5), material, false},
      {"track-1 key 1", Bytes({1}, 1 + 4 + 1), track1, true},
      {"track-1 key 2", Bytes({2}, 1 + 4 + 1), track1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Z_ByteReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.read(r), c.ok);
  }
}

TEST(AnimationKeys, DefaultsAndPartialReads) {
  Z_ColorKeyBlock block;
  for (uint32_t c : block.colors) EXPECT_EQ(c, 0xFFFFFFFFu);
  EXPECT_EQ(block.scalar, 0.0f);
  Z_EffectColorKeyBlock effect;
  EXPECT_EQ(effect.opacity, 1.0f);

  // A refused inner version keeps the defaults.
  auto bytes = Bytes({1, 2, 9}, 1);
  // Outer version 1 is accepted and inner version 2 refused, before the 9 behind them can reach
  // the variant.
  Z_ByteReader r(bytes.data(), bytes.size());
  Z_MaterialVariantKey m;
  EXPECT_FALSE(m.Read(r));
  EXPECT_EQ(m.variant, -1);
  EXPECT_EQ(m.recursive, 0);

  // A texture key of three slots clears the other thirteen.
  Z_ByteWriter w;
  // Two version words, then the slot count. The slots are stored array by array, not slot by slot:
  // three bytes, three 32-bit variants, three bytes.
  w.WriteU32(1);
  w.WriteU32(1);
  w.WriteU32(3);
  for (int i = 0; i < 3; ++i) w.WriteU8(1);
  for (int i = 0; i < 3; ++i) w.WriteI32(i + 4);
  for (int i = 0; i < 3; ++i) w.WriteU8(1);
  Z_ByteReader tr(w.Data(), w.Size());
  Z_TextureVariantKey t;
  ASSERT_TRUE(t.ReadVersioned(tr));
  // The variants were written as 4, 5 and 6, so the third slot holds 6.
  EXPECT_EQ(t.variant[2], 6);
  EXPECT_EQ(t.enabled[2], 1);
  for (int s = 3; s < 16; ++s) {
    EXPECT_EQ(t.enabled[s], 0);
    EXPECT_EQ(t.variant[s], -1);
    EXPECT_EQ(t.recursive[s], 0);
  }
}

}  // namespace
