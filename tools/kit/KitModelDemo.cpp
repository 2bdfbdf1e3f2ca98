#include "tools/kit/KitModelDemo.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "tools/kit/KitEffect.h"
#include "tools/kit/KitGalleryModel.h"
#include "tools/kit/KitMaterial.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/KitRouteTables.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_Mesh.h"

namespace kit {
namespace {

const float kSin15 = 0.13052619f, kCos15 = 0.99144486f;  // half-angle of a 30 degree turn
const float kSin45 = 0.70710678f, kCos45 = 0.70710678f;  // half-angle of a quarter turn

struct DemoModel {
  std::string name;
  MeshDesc mesh;
  SkeletonDesc skeleton;
  WeightsDesc weights;
  Z_ModelData model;
};

// Weights that give each position value to one bone, or blend two.
WeightsDesc WeightsFor(const MeshDesc& mesh, const SkeletonDesc& skel, int (*boneOf)(const Vec4&)) {
  WeightsDesc w;
  for (const auto& b : skel.bones) w.bindPositions.push_back(b.rest);
  for (const auto& p : mesh.values.positions) {
    w.ranges.push_back({int32_t(w.pairs.size()), 1});
    w.pairs.push_back({boneOf(p), 1.0f});
  }
  return w;
}

Z_ResourceRefList PathList(const std::u16string& path) {
  Z_ResourceRefList l;
  l.levels = {0};
  Z_ResourceRef r;
  r.path = path;
  l.refs = {r};
  return l;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A stored bit set of count bits whose first word is set.
Z_ModelBits Bits(uint32_t count, uint32_t set) {
  Z_ModelBits b;
  b.bitCount = count;
  b.words = {set};
  for (uint32_t i = 0; i < count && i < 32; ++i) b.setCount += (set >> i) & 1;
  return b;
}

// A definition over one mesh, its weights and its skeleton, with one
// animation set per skeletal animation, remapped in order.
Z_ModelData ModelFor(const DemoModel& m) {
  Z_ModelData d;
  d.identifier = 1;
  d.skeletons.push_back({0, u"Skeletons\\" + Wide(m.name) + u".zsk"});
  Z_ModelMeshEntry e;
  e.meshes = PathList(u"Meshes\\" + Wide(m.name) + u".zms");
  e.weights = {{0, u"Weights\\" + Wide(m.name) + u".zwt"}};
  d.meshes.push_back(e);
  for (size_t i = 0; i < m.skeleton.animations.size(); ++i) {
    Z_Animation a;
    a.weight = 1;
    a.skeletalAnimation = int32_t(i);
    a.meshAnimations = {-1};
    Z_AnimationSet s;
    s.identifier = uint32_t(i);
    s.totalWeight = 1;
    s.flags = 1;  // loops
    s.variants = {a};
    d.animationSets.push_back(s);
    d.remap.push_back(int32_t(i));
  }
  d.defaultMeshVisibility[0] = 1;
  Z_AttachmentPoint top;
  top.SetBone(1, int32_t(m.skeleton.bones.size()) - 1);
  d.attachmentPoints.Sets() = {{top}};
  return d;
}

// Point 0 of attachment set 6: the footprint box that placement and the
// pathing keep clear, in the model's own frame.
void AddFootprint(Z_ModelData& d, const Vec4& centre, const Vec4& half) {
  Z_AttachmentPoint footprint;
  footprint.kind = 0;
  footprint.centre = Z_Vector{centre.x, centre.y, centre.z, 1.0f};
  footprint.halfExtents = Z_Vector{half.x, half.y, half.z, 0.0f};
  auto& sets = d.attachmentPoints.Sets();
  if (sets.size() < 7) sets.resize(7);
  sets[6] = {footprint};
}

// Point 0 of attachment set 2: the box the culler sees the model by (a model
// without it counts as a point, and a culler cell of points only is never
// in view).
void AddCullBox(Z_ModelData& d, const Vec4& centre, const Vec4& half) {
  Z_AttachmentPoint box;
  box.kind = 0;
  box.centre = Z_Vector{centre.x, centre.y, centre.z, 1.0f};
  box.halfExtents = Z_Vector{half.x, half.y, half.z, 0.0f};
  auto& sets = d.attachmentPoints.Sets();
  if (sets.size() < 3) sets.resize(3);
  sets[2] = {box};
}

// The boxes a building is picked by: point 0 of set 1 (its body) and, for
// deep picks, point 0 of set 4 (the middle half of it).
void AddPickBoxes(Z_ModelData& d, const Vec4& centre, const Vec4& half) {
  Z_AttachmentPoint pick;
  pick.kind = 0;
  pick.centre = Z_Vector{centre.x, centre.y, centre.z, 1.0f};
  pick.halfExtents = Z_Vector{half.x, half.y, half.z, 0.0f};
  auto& sets = d.attachmentPoints.Sets();
  if (sets.size() < 5) sets.resize(5);
  sets[1] = {pick};
  pick.halfExtents = Z_Vector{half.x * 0.5f, half.y * 0.5f, half.z * 0.5f, 0.0f};
  sets[4] = {pick};
}

// Effects are named by their entry in the effect archive.
Z_EffectAttachment EffectOn(int32_t bone, uint32_t effect) {
  Z_EffectAttachment e;
  e.head.placement = 1;
  e.head.bone = bone;
  e.head.byEntry = 1;
  e.head.ref.entry = effect;
  return e;
}

// An animation event at a time of set `set`: its type id is the handler slot
// it runs, its bytes that slot and then the parameters.
void AddEvent(Z_ModelData& d, uint32_t set, float time, uint32_t slot, std::vector<uint32_t> words,
              std::vector<uint8_t> flags = {}) {
  Z_AnimationEvent e;
  e.command = int32_t(slot);
  e.time = time;
  e.parameter2 = uint32_t(d.bytePool.size());
  words.insert(words.begin(), slot);
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) d.bytePool.push_back(uint8_t(w >> (8 * i)));
  d.bytePool.insert(d.bytePool.end(), flags.begin(), flags.end());
  e.parameter1 = uint32_t(d.bytePool.size()) - e.parameter2;
  e.flag1 = 0;  // no interruption
  e.flag2 = 0;  // the main animation's clock only
  d.animationSets[set].variants[0].events.push_back(uint32_t(d.events.size()));
  d.events.push_back(e);
  d.bytePoolSize = uint32_t(d.bytePool.size());
}

// The definition over the model's one mesh, shown by every animation set: a
// set whose variant names no mesh animation draws no mesh.
void ShowMeshInEverySet(DemoModel& m) {
  m.mesh.animations = {MeshAnimationDesc{}};
  m.model = ModelFor(m);
  for (Z_AnimationSet& set : m.model.animationSets)
    for (Z_Animation& variant : set.variants) variant.meshAnimations = {0};
}

// One material set of the team-colour material at every detail level: the
// model shows its tint, which the game sets to its owner's colour.
void WearTeamColourMaterial(Z_ModelData& d) {
  Z_ResourceRefList material;
  material.byEntry = 1;
  material.levels = {0, 0, 0, 0};
  material.refs = {{kDemoTeamColourMaterial, u""}};
  d.materialSets = {material};
  d.defaultMaterialSet = 0;
}

// The same, with each single-level mesh repeated at every detail level.
void WearTeamColourAtEveryLevel(Z_ModelData& d) {
  for (Z_ModelMeshEntry& e : d.meshes)
    if (e.meshes.levels.size() == 1) e.meshes.levels.assign(4, e.meshes.levels[0]);
  WearTeamColourMaterial(d);
}

DemoModel Unit() {
  DemoModel m;
  m.name = "unit";
  m.mesh = MakeBoxMesh({0, 0, 1, 1}, {0.5f, 0.5f, 1, 0}, 0xFF4060C0u);
  BoneDesc root;
  root.name = u"root";
  BoneDesc body;
  body.name = u"body";
  body.parent = 0;
  body.rest = {0, 0, 1, 1};
  m.skeleton.bones = {root, body};
  SkeletonAnimationDesc walk;
  walk.name = u"walk";
  walk.duration = 1.0f;
  BoneTrackDesc stride;  // the root moves one unit forward per cycle
  stride.times = {0, 0.5f, 1};
  stride.positions = {{0, 0, 0, 1}, {0, 0.5f, 0.1f, 1}, {0, 1, 0, 1}};
  BoneTrackDesc sway;  // the body rocks left and right
  sway.times = {0, 0.25f, 0.75f, 1};
  sway.rotations = {{1, 0, 0, 0}, {kCos15, 0, kSin15, 0}, {kCos15, 0, -kSin15, 0}, {1, 0, 0, 0}};
  walk.tracks = {stride, sway};
  SkeletonAnimationDesc idle;
  idle.name = u"idle";
  idle.duration = 2.0f;
  idle.tracks = {BoneTrackDesc{{0}, {{0, 0, 0, 1}}, {}}, BoneTrackDesc{}};
  SkeletonAnimationDesc attack;  // the body swings while the strike sounds and raises dust
  attack.name = u"attack";
  attack.duration = 1.0f;
  attack.tracks = {BoneTrackDesc{}, sway};
  SkeletonAnimationDesc heal;  // the body bows while the heal is given
  heal.name = u"heal";
  heal.duration = 1.0f;
  BoneTrackDesc bow;
  bow.times = {0, 0.5f, 1};
  bow.rotations = {{1, 0, 0, 0}, {kCos15, kSin15, 0, 0}, {1, 0, 0, 0}};
  heal.tracks = {BoneTrackDesc{}, bow};
  SkeletonAnimationDesc die;  // the body tips forward and lies still
  die.name = u"die";
  die.duration = 1.0f;
  BoneTrackDesc fall;
  fall.times = {0, 1};
  fall.rotations = {{1, 0, 0, 0}, {kCos45, kSin45, 0, 0}};
  die.tracks = {BoneTrackDesc{}, fall};
  m.skeleton.animations = {walk, idle, attack, heal, die};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4& p) { return p.z > 1.0f ? 1 : 0; });
  // The body shows in every animation (a set naming no mesh animation draws no mesh).
  m.mesh.animations = {MeshAnimationDesc{}};
  m.model = ModelFor(m);
  // Units play animations by generic id: idle (35) and its alternate (36),
  // heal (91), run (87), walk (96) and the ordinary death (26, played once)
  // besides the first three sets' own ids (the table reaches 96; the sets
  // added below keep it so). The other deaths and the selected idles are
  // not here: the animation records' fallbacks lead to these.
  m.model.remap.assign(97, -1);
  for (int32_t i = 0; i < 3; ++i) m.model.remap[size_t(i)] = i;
  m.model.remap[35] = m.model.remap[36] = 1;
  m.model.remap[91] = 3;
  m.model.remap[26] = 4;
  m.model.animationSets[4].flags = 0;
  // Walking (96) and running (87) play the walk: the root's stride over a
  // cycle gives the types their speeds. A worker carrying food (81) or ore
  // (86) walks the same stride: without those ids its laden walk would
  // measure no speed and it would never reach a store.
  m.model.remap[96] = m.model.remap[87] = m.model.remap[81] = m.model.remap[86] = 0;
  // The other attack swings (4, 5, 40, 88 and 89: the amulet's carriers run
  // through them in turn) are the same swing with the same strike.
  for (size_t id : {4, 5, 40, 88, 89}) m.model.remap[id] = 2;
  m.model.effects.push_back(EffectOn(1, kDemoDust));
  m.model.effectDefinitions.assign(1, nullptr);
  // Two footsteps per walk cycle, at the root; the attack shows its dust
  // attachment while it swings, plays sound 0 and a dust puff at the body.
  AddEvent(m.model, 0, 0.25f, 6, {0});
  AddEvent(m.model, 0, 0.75f, 6, {0});
  AddEvent(m.model, 2, 0.1f, 3, {0});
  AddEvent(m.model, 2, 0.5f, 26, {0, 0});
  AddEvent(m.model, 2, 0.5f, 44, {kDemoDust, 1}, {0, 0, 0});
  AddEvent(m.model, 2, 0.9f, 11, {0});
  // The swing lands its melee strike (handler 4) from the body at its middle;
  // animation set 12, the same swing, releases a missile (handler 13) from
  // the body instead.
  AddEvent(m.model, 2, 0.5f, 4, {0, 1});
  // ...and raises battle-gear trigger 28 for the swinging unit (gear that
  // answers a swing listens for it).
  AddEvent(m.model, 2, 0.5f, 28, {});
  Z_AnimationSet shoot = m.model.animationSets[2];
  shoot.identifier = 12;
  shoot.variants[0].events.clear();
  m.model.animationSets.push_back(shoot);
  m.model.remap[12] = int32_t(m.model.animationSets.size()) - 1;
  AddEvent(m.model, uint32_t(m.model.animationSets.size()) - 1, 0.5f, 13, {1});
  // The workers' animations: waiting with a load and no store (78 food, 83
  // ore) stands idle; handing food (80) or ore (85) in bows as the heal
  // does; mining by hand (82) swings without the strike's events; raising
  // the warpost (90) bows and places it (handler 40) at its middle.
  m.model.remap[78] = m.model.remap[83] = 1;
  m.model.remap[80] = m.model.remap[85] = 3;
  for (const auto& [id, from] : {std::pair<uint32_t, uint32_t>{82, 2}, {90, 3}}) {
    Z_AnimationSet copy = m.model.animationSets[from];
    copy.identifier = id;
    copy.variants[0].events.clear();
    m.model.animationSets.push_back(copy);
    m.model.remap[id] = int32_t(m.model.animationSets.size()) - 1;
  }
  AddEvent(m.model, uint32_t(m.model.animationSets.size()) - 1, 0.5f, 40, {});
  // The carried load: a sack on the back shown while the worker carries
  // (flag 0x1000), and the empty one at its hip shown while it does not
  // (0x2000); the worker's orders switch them.
  for (const auto& [flag, offset] : {std::pair<uint32_t, Z_Vector>{kDemoLoadShownFlag, {0, -0.6f, 0.4f, 1}},
                                     {kDemoLoadSpareFlag, {0.6f, 0, -0.3f, 1}}}) {
    Z_SubModelAttachment load;
    load.head.placement = 1;
    load.head.bone = 1;
    load.head.offset = offset;
    load.head.mask1 = flag;
    load.head.bits = Bits(4, 0xF);  // present at every detail level
    load.head.ref.path = u"Models\\load.zmd";
    load.initialSet = 0;
    m.model.subModels.push_back(load);
  }
  // A pouch some units wear and others not (flag 0x100: a synchronised draw
  // per unit chooses), and a crest in the owner's colour (0x40000000).
  for (const auto& [flag, path, offset] :
       {std::tuple<uint32_t, const char16_t*, Z_Vector>{kDemoOptionalPartFlag, u"Models\\load.zmd", {-0.6f, 0, -0.3f, 1}},
        {kDemoTeamColouredPartFlag, u"Models\\crest.zmd", {0, 0, 1.0f, 1}}}) {
    Z_SubModelAttachment part;
    part.head.placement = 1;
    part.head.bone = 1;
    part.head.offset = offset;
    part.head.mask1 = flag;
    part.head.bits = Bits(4, 0xF);
    part.head.ref.path = path;
    part.initialSet = 0;
    m.model.subModels.push_back(part);
  }
  // Every animation lets every part show; the orders and the draws choose.
  for (Z_AnimationSet& set : m.model.animationSets)
    for (Z_Animation& variant : set.variants) {
      variant.masks[Z_Animation::kSubModelMask] = Bits(4, 0xF);
      variant.meshAnimations = {0};
    }
  // The centre point (flag 0x20) at the middle of the body and the point
  // shots leave from and aim at (flag 1) at its chest.
  Z_AttachmentPoint centre, chest;
  centre.kind = chest.kind = 0;
  centre.flags = 0x20;
  centre.centre = Z_Vector{0, 0, 1.0f, 1};
  chest.flags = 1;
  chest.centre = Z_Vector{0, 0, kDemoUnitAimHeight, 1};
  m.model.attachmentPoints.Sets()[0].push_back(centre);
  m.model.attachmentPoints.Sets()[0].push_back(chest);
  // The first point, on the body bone, spans the whole body: it is the box
  // shots meet, and without a volume a unit would be met only by a box at
  // its feet, below the chest every shot aims at.
  m.model.attachmentPoints.Sets()[0][0].halfExtents = Z_Vector{0.5f, 0.5f, 1, 0};
  // Drawn in its owner's colour: the team-colour material shows the model's
  // tint, at every detail level.
  WearTeamColourMaterial(m.model);
  return m;
}

// A small one-bone box that never moves: the parts a unit wears.
DemoModel StillBox(const char* name, const Vec4& centre, const Vec4& half, uint32_t colour) {
  DemoModel m;
  m.name = name;
  m.mesh = MakeBoxMesh(centre, half, colour);
  BoneDesc root;
  root.name = u"root";
  m.skeleton.bones = {root};
  SkeletonAnimationDesc still;
  still.name = u"still";
  still.tracks = {BoneTrackDesc{}};
  m.skeleton.animations = {still};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  ShowMeshInEverySet(m);
  return m;
}

// The crest on a unit's head: a small block in its owner's colour.
DemoModel Crest() {
  DemoModel m = StillBox("crest", {0, 0, 0.15f, 1}, {0.3f, 0.1f, 0.15f, 0}, 0xFFFFFFFFu);
  WearTeamColourMaterial(m.model);
  return m;
}

// The load a worker carries: a small sack.
DemoModel Load() { return StillBox("load", {0, 0, 0.25f, 1}, {0.25f, 0.2f, 0.25f, 0}, 0xFF8A6A3Au); }

DemoModel Building() {
  DemoModel m;
  m.name = "building";
  m.mesh = MakeBoxMesh({0, 0, 2, 1}, {3, 3, 2, 0}, 0xFF908070u);
  // Skinned: the hall's construction looks move the block with its base bone.
  m.mesh.flags |= 0x1;
  // The roof light blinks: a diffuse colour per key.
  MeshAnimationDesc blink;
  blink.name = u"blink";
  blink.flags = 0x4;
  blink.times = {0, 0.5f, 1};
  blink.keys = {MeshArrays{}, MeshArrays{}};
  blink.keys[0].diffuse = {0xFFFFE080u};
  blink.keys[1].diffuse = {0xFF908070u};
  m.mesh.animations = {MeshAnimationDesc{}, blink};
  BoneDesc base;
  base.name = u"base";
  BoneDesc chimney;
  chimney.name = u"chimney";
  chimney.parent = 0;
  chimney.rest = {2, 2, 4, 1};
  // Units leave by the door at the front wall.
  BoneDesc door;
  door.name = u"door";
  door.flags = 0x400;
  door.parent = 0;
  door.rest = {0, -3, 0, 1};
  m.skeleton.bones = {base, chimney, door};
  SkeletonAnimationDesc still;
  still.name = u"still";
  still.tracks = {BoneTrackDesc{}, BoneTrackDesc{}, BoneTrackDesc{}};
  m.skeleton.animations = {still};
  // The hall's construction looks: the whole block standing sunk into the
  // ground by these depths, lower the less of it is built.
  for (float depth : kDemoConstructionDepths) {
    SkeletonAnimationDesc sunk;
    sunk.name = u"sunk";
    sunk.tracks = {BoneTrackDesc{{0}, {{0, 0, -depth, 1}}, {}}, BoneTrackDesc{}, BoneTrackDesc{}};
    m.skeleton.animations.push_back(sunk);
  }
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  m.model = ModelFor(m);
  // The building model itself keeps the one look (the hall adds the others).
  m.model.animationSets.resize(1);
  m.model.remap.resize(1);
  // The top point stays on the chimney.
  m.model.attachmentPoints.Sets()[0][0].SetBone(1, 1);
  AddFootprint(m.model, {0, 0, 2, 1}, {3, 3, 2, 0});
  AddCullBox(m.model, {0, 0, 2, 1}, {3, 3, 2, 0});
  AddPickBoxes(m.model, {0, 0, 2, 1}, {3, 3, 2, 0});
  // The first point of set 0 also gives the building's extent in the world's
  // indexes: the footprint's, so that a query over the footprint's rectangle
  // finds the building.
  m.model.attachmentPoints.Sets()[0][0].halfExtents = Z_Vector{3, 3, 2, 0};
  m.model.animationSets[0].variants[0].meshAnimations = {1};
  Z_SubModelAttachment flag;
  flag.head.placement = 1;
  flag.head.bone = 1;
  flag.head.ref.path = u"Models\\tree.zmd";
  flag.initialSet = 0;
  m.model.subModels.push_back(flag);
  return m;
}

DemoModel Tree() {
  DemoModel m;
  m.name = "tree";
  m.mesh = MakeBoxMesh({0, 0, 1.5f, 1}, {0.3f, 0.3f, 1.5f, 0}, 0xFF30A040u);
  m.mesh.flags |= 0x8;  // the closed trunk casts the sun's stencil shadow
  BoneDesc trunk;
  trunk.name = u"trunk";
  BoneDesc crown;
  crown.name = u"crown";
  crown.parent = 0;
  crown.rest = {0, 0, 1.5f, 1};
  m.skeleton.bones = {trunk, crown};
  SkeletonAnimationDesc sway;
  sway.name = u"sway";
  sway.duration = 3.0f;
  BoneTrackDesc bend;
  bend.times = {0, 0.5f, 1};
  bend.rotations = {{1, 0, 0, 0}, {kCos15, kSin15, 0, 0}, {1, 0, 0, 0}};
  sway.tracks = {BoneTrackDesc{}, bend};
  m.skeleton.animations = {sway};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4& p) { return p.z > 1.5f ? 1 : 0; });
  ShowMeshInEverySet(m);
  AddFootprint(m.model, {0, 0, 1.5f, 1}, {0.3f, 0.3f, 1.5f, 0});
  // The culler counts a model without a cull box as a point, and skips its
  // cell: the box holds the crown's bend too.
  AddCullBox(m.model, {0, 0, 1.5f, 1}, {1, 1, 1.5f, 0});
  m.model.effects.push_back(EffectOn(1, kDemoDust));
  m.model.effectDefinitions.assign(1, nullptr);
  return m;
}

// The spell stone: a grey block for the orbiting rocks and the withering
// totem, with the sets their spells play: 0 standing (looping), 1 rising out
// of the ground (once), 5 crumbling over into it (once) and 7 tumbling
// (looping).
DemoModel SpellStone() {
  DemoModel m;
  m.name = "spellstone";
  m.mesh = MakeBoxMesh({0, 0, 0.6f, 1}, {0.5f, 0.5f, 0.6f, 0}, 0xFF8C8478u);
  BoneDesc base;
  base.name = u"base";
  BoneDesc top;
  top.name = u"top";
  top.parent = 0;
  top.rest = {0, 0, 1.2f, 1};
  m.skeleton.bones = {base, top};
  const float kCos45 = 0.70710678f;
  SkeletonAnimationDesc stand;
  stand.name = u"stand";
  stand.duration = 2.0f;
  stand.tracks = {BoneTrackDesc{{0}, {{0, 0, 0, 1}}, {}}, BoneTrackDesc{}};
  SkeletonAnimationDesc rise;
  rise.name = u"rise";
  rise.duration = 2.0f;
  rise.tracks = {BoneTrackDesc{{0, 1}, {{0, 0, -1.3f, 1}, {0, 0, 0, 1}}, {}}, BoneTrackDesc{}};
  SkeletonAnimationDesc crumble;
  crumble.name = u"crumble";
  crumble.duration = 2.0f;
  crumble.tracks = {BoneTrackDesc{{0, 0.5f, 1},
                                  {{0, 0, 0, 1}, {0, 0, -0.3f, 1}, {0, 0, -1.3f, 1}},
                                  {{1, 0, 0, 0}, {kCos45, kCos45, 0, 0}, {kCos45, kCos45, 0, 0}}},
                    BoneTrackDesc{}};
  SkeletonAnimationDesc tumble;
  tumble.name = u"tumble";
  tumble.duration = 1.5f;
  tumble.tracks = {BoneTrackDesc{{0, 0.25f, 0.5f, 0.75f, 1},
                                 {},
                                 {{1, 0, 0, 0}, {kCos15, kSin15, 0, 0}, {1, 0, 0, 0}, {kCos15, 0, kSin15, 0}, {1, 0, 0, 0}}},
                   BoneTrackDesc{}};
  m.skeleton.animations = {stand, rise, crumble, tumble};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  ShowMeshInEverySet(m);
  // Set numbers 0, 1, 5 and 7; rising and crumbling play once.
  m.model.remap = {0, 1, -1, -1, -1, 2, -1, 3};
  m.model.animationSets[1].flags = 0;
  m.model.animationSets[2].flags = 0;
  AddFootprint(m.model, {0, 0, 0.6f, 1}, {0.5f, 0.5f, 0.6f, 0});
  AddCullBox(m.model, {0, 0, 0.6f, 1}, {0.5f, 0.5f, 0.6f, 0});
  return m;
}

// A flagpole with the demo banner (cloth entry 0) hung along its upper half:
// the cloth's two pinned particles follow the pole's two upper bones.
DemoModel Banner() {
  DemoModel m;
  m.name = "banner";
  m.mesh = MakeBoxMesh({0, 0, 3.6f, 1}, {0.12f, 0.12f, 3.6f, 0}, 0xFF6A5030u);
  BoneDesc root;
  root.name = u"root";
  BoneDesc top;
  top.name = u"top";
  top.parent = 0;
  top.rest = {0, 0, 7, 1};
  BoneDesc middle;
  middle.name = u"middle";
  middle.parent = 0;
  middle.rest = {0, 0, 4, 1};
  m.skeleton.bones = {root, top, middle};
  SkeletonAnimationDesc still;
  still.name = u"still";
  still.tracks = {BoneTrackDesc{}, BoneTrackDesc{}, BoneTrackDesc{}};
  m.skeleton.animations = {still};
  // The hall's construction looks: the whole block standing sunk into the
  // ground by these depths, lower the less of it is built.
  for (float depth : kDemoConstructionDepths) {
    SkeletonAnimationDesc sunk;
    sunk.name = u"sunk";
    sunk.tracks = {BoneTrackDesc{{0}, {{0, 0, -depth, 1}}, {}}, BoneTrackDesc{}, BoneTrackDesc{}};
    m.skeleton.animations.push_back(sunk);
  }
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  m.model = ModelFor(m);
  // The building model itself keeps the one look (the hall adds the others).
  m.model.animationSets.resize(1);
  m.model.remap.resize(1);
  AddFootprint(m.model, {0, 0, 3.6f, 1}, {0.12f, 0.12f, 3.6f, 0});
  Z_IndexSet pins;
  pins.indexes = {1, 2};
  m.model.boneSets = {pins};
  Z_ClothAttachment hung;
  hung.head.byEntry = 1;
  hung.head.ref.entry = 0;
  hung.head.bone = 0;  // bone set 0
  hung.head.bits = Bits(4, 0xF);  // present at every detail level
  m.model.cloths = {hung};
  // The animation switches the cloth on.
  m.model.animationSets[0].variants[0].masks[Z_Animation::kClothMask] = Bits(1, 1);
  return m;
}

}  // namespace

// Three quads along x from the west bank to the east bank, ramping from the
// ground up over the river and down again. Only the two end edges touch the
// ground, so the surface meets it in two pieces. Every triangle takes
// ordinary movers (mask bit 9).
SurfaceMeshDesc DemoBridgeDeck() {
  const float ground = DemoTerrainHeight(kDemoBridgeX, kDemoBridgeY);
  const float west = kDemoBridgeX - 4.5f, east = kDemoBridgeX + 4.5f;
  const float top = 2.1f;  // above both banks and the water
  const float xs[4] = {-4.5f, -1.5f, 1.5f, 4.5f};
  const float zs[4] = {DemoTerrainHeight(west, kDemoBridgeY) - ground, top - ground, top - ground,
                       DemoTerrainHeight(east, kDemoBridgeY) - ground};
  SurfaceMeshDesc deck;
  for (int i = 0; i < 4; ++i) {
    deck.positions.insert(deck.positions.end(), {xs[i], -1.0f, zs[i]});
    deck.positions.insert(deck.positions.end(), {xs[i], 1.0f, zs[i]});
  }
  for (uint32_t q = 0; q < 3; ++q) {
    const uint32_t a = 2 * q, b = 2 * q + 2, c = 2 * q + 3, d = 2 * q + 1;  // counter-clockwise from above
    deck.corners.insert(deck.corners.end(), {a, b, c, a, c, d});
    deck.masks.insert(deck.masks.end(), {1u << 9, 1u << 9});
  }
  return deck;
}

namespace {

DemoModel Bridge() {
  DemoModel m;
  m.name = "bridge";
  const SurfaceMeshDesc deck = DemoBridgeDeck();
  MeshDesc& mesh = m.mesh;
  mesh.name = u"deck";
  mesh.flags = Z_Mesh::kWalkable;
  mesh.setDims = {2};
  mesh.vertexCount = uint32_t(deck.positions.size() / 3);
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    mesh.values.positions.push_back({deck.positions[3 * v], deck.positions[3 * v + 1], deck.positions[3 * v + 2], 1});
    mesh.vertexIndex[0].push_back(v);
    mesh.vertexIndex[1].push_back(0);
    mesh.vertexIndex[2].push_back(0);
    mesh.vertexIndex[4].push_back(v & 3);
  }
  mesh.values.normals = {{0, 0, 1, 0}};
  mesh.values.diffuse = {0xFF8A6A48u};  // planks
  mesh.values.sets[0] = {0, 0, 0, 1, 1, 0, 1, 1};
  for (uint32_t c : deck.corners) mesh.indices.push_back(uint16_t(c));
  mesh.triangleValues = deck.masks;
  BoneDesc root;
  root.name = u"root";
  m.skeleton.bones = {root};
  SkeletonAnimationDesc still;
  still.name = u"still";
  still.tracks = {BoneTrackDesc{}};
  m.skeleton.animations = {still};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  // A mesh no animation set shows is never drawn.
  ShowMeshInEverySet(m);
  // Without a cull box the culler takes the bridge for a point and never
  // draws it: the box spans the deck from bank to bank.
  float low = deck.positions[2], high = low;
  for (size_t i = 2; i < deck.positions.size(); i += 3) {
    low = std::min(low, deck.positions[i]);
    high = std::max(high, deck.positions[i]);
  }
  AddCullBox(m.model, {0, 0, 0.5f * (low + high), 1}, {4.5f, 1, 0.5f * (high - low) + 0.5f, 0});
  return m;
}

// A stone column whose top (above 4) is the turret: it turns on the turret
// bone, and its shots leave from the source bone at its front. Sets 0..2 stand
// still; 3, 4 and 5 (the firing looks by damage level) recoil once.
DemoModel Tower() {
  DemoModel m;
  m.name = "tower";
  m.mesh = MakeBoxMesh({0, 0, 3, 1}, {1.5f, 1.5f, 3, 0}, 0xFF8A8A92u);
  BoneDesc base;
  base.name = u"base";
  BoneDesc turret;
  turret.name = u"turret";
  turret.parent = 0;
  turret.flags = kDemoTurretBoneFlag;
  turret.rest = {0, 0, 5, 1};
  BoneDesc source;
  source.name = u"source";
  source.parent = 1;
  source.flags = kDemoShotSourceBoneFlag;
  source.rest = {0, -1.5f, 0.5f, 1};
  m.skeleton.bones = {base, turret, source};
  for (int i = 0; i < 6; ++i) {
    SkeletonAnimationDesc a;
    a.name = i < 3 ? u"still" : u"recoil";
    a.duration = i < 3 ? 1.0f : 0.4f;
    a.tracks.resize(3);
    if (i >= 3) {
      a.tracks[1].times = {0, 0.5f, 1};  // fractions of the duration
      a.tracks[1].positions = {{0, 0, 5, 1}, {0, 0.4f, 5, 1}, {0, 0, 5, 1}};
    }
    m.skeleton.animations.push_back(a);
  }
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4& p) { return p.z > 4.0f ? 1 : 0; });
  ShowMeshInEverySet(m);
  AddFootprint(m.model, {0, 0, 3, 1}, {1.5f, 1.5f, 3, 0});
  AddCullBox(m.model, {0, 0, 3, 1}, {1.5f, 1.5f, 3, 0});
  AddPickBoxes(m.model, {0, 0, 3, 1}, {1.5f, 1.5f, 3, 0});
  // The building's extent in the world's indexes is the footprint's.
  m.model.attachmentPoints.Sets()[0][0].halfExtents = Z_Vector{1.5f, 1.5f, 3, 0};
  for (int i = 3; i < 6; ++i) m.model.animationSets[size_t(i)].flags = 0;  // played once
  return m;
}

// A broad keep whose shots leave from a fixed bone over its gate.
DemoModel Fortress() {
  DemoModel m;
  m.name = "fortress";
  m.mesh = MakeBoxMesh({0, 0, 2.5f, 1}, {4, 4, 2.5f, 0}, 0xFF6E5A4Au);
  BoneDesc base;
  base.name = u"base";
  BoneDesc source;
  source.name = u"source";
  source.parent = 0;
  source.flags = kDemoShotSourceBoneFlag;
  source.rest = {0, -4, 5.5f, 1};
  m.skeleton.bones = {base, source};
  SkeletonAnimationDesc still;
  still.name = u"still";
  still.tracks = {BoneTrackDesc{}, BoneTrackDesc{}};
  m.skeleton.animations = {still};
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  ShowMeshInEverySet(m);
  AddFootprint(m.model, {0, 0, 2.5f, 1}, {4, 4, 2.5f, 0});
  AddCullBox(m.model, {0, 0, 2.5f, 1}, {4, 4, 2.5f, 0});
  AddPickBoxes(m.model, {0, 0, 2.5f, 1}, {4, 4, 2.5f, 0});
  m.model.attachmentPoints.Sets()[0][0].halfExtents = Z_Vector{4, 4, 2.5f, 0};
  return m;
}

// A catapult: a low frame with a throwing arm whose tip is the shot's bone.
// Sets 0..2 and 3 (loaded, arm down) stand still; 11 winds the arm back
// once (loading); 14 swings it up once (firing) and releases the visible
// shot from the tip at its height.
DemoModel Catapult() {
  DemoModel m;
  m.name = "catapult";
  m.mesh = MakeBoxMesh({0, 0, 1, 1}, {2.5f, 1.5f, 1, 0}, 0xFF7A5A3Au);
  BoneDesc base;
  base.name = u"base";
  BoneDesc arm;
  arm.name = u"arm";
  arm.parent = 0;
  arm.rest = {0, 0, 2, 1};
  BoneDesc tip;
  tip.name = u"tip";
  tip.parent = 1;
  tip.rest = {-2, 0, 0.5f, 1};
  m.skeleton.bones = {base, arm, tip};
  for (int i = 0; i <= kDemoCatapultFiringSet; ++i) {
    SkeletonAnimationDesc a;
    a.name = i == kDemoCatapultLoadingSet ? u"load" : i == kDemoCatapultFiringSet ? u"fire" : u"still";
    a.duration = i == kDemoCatapultFiringSet ? 0.6f : 1.0f;
    a.tracks.resize(3);
    if (i == kDemoCatapultLoadingSet) {
      a.tracks[2].times = {0, 1};
      a.tracks[2].positions = {{-2, 0, 0.5f, 1}, {-2.5f, 0, 0.2f, 1}};
    } else if (i == kDemoCatapultFiringSet) {
      a.tracks[2].times = {0, 0.5f, 1};
      a.tracks[2].positions = {{-2.5f, 0, 0.2f, 1}, {0, 0, 3, 1}, {-2, 0, 0.5f, 1}};
    }
    m.skeleton.animations.push_back(a);
  }
  m.weights = WeightsFor(m.mesh, m.skeleton, [](const Vec4&) { return 0; });
  ShowMeshInEverySet(m);
  AddFootprint(m.model, {0, 0, 1, 1}, {2.5f, 1.5f, 1, 0});
  AddCullBox(m.model, {0, 0, 1, 1}, {2.5f, 1.5f, 1, 0});
  AddPickBoxes(m.model, {0, 0, 1, 1}, {2.5f, 1.5f, 1, 0});
  m.model.attachmentPoints.Sets()[0][0].halfExtents = Z_Vector{2.5f, 1.5f, 1, 0};
  for (int i : {kDemoCatapultLoadingSet, kDemoCatapultFiringSet}) m.model.animationSets[size_t(i)].flags = 0;
  // Slot 34: the bone, then a word the handler does not use.
  AddEvent(m.model, uint32_t(kDemoCatapultFiringSet), 0.5f, 34, {2, 0});
  return m;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ModelDemoFiles() {
  std::vector<std::string> files;
  const char* const names[] = {"unit",     "building", "tree", "banner",     "bridge", "tower",
                               "fortress", "catapult", "load", "spellstone", "crest"};
  for (const char* name : names) files.push_back(std::string("Models/") + name + ".zmd");
  for (const char* name : names) {
    files.push_back(std::string("Meshes/") + name + ".zms");
    files.push_back(std::string("Skeletons/") + name + ".zsk");
    files.push_back(std::string("Weights/") + name + ".zwt");
  }
  return files;
}

std::vector<std::vector<uint8_t>> ModelDemoDefinitions() {
  std::vector<std::vector<uint8_t>> out;
  for (const DemoModel& m : {Unit(), Building(), Tree(), Banner(), Bridge(), Tower(), Fortress(), Catapult()}) out.push_back(WriteModel(m.model));
  return out;
}

std::vector<uint8_t> SpellStoneDefinition() { return WriteModel(SpellStone().model); }

std::vector<uint8_t> SpellTotemDefinition() {
  Z_ModelData d = SpellStone().model;
  d.remap = {0, 1, -1, -1, -1, 2};
  return WriteModel(d);
}

std::vector<uint8_t> HallDefinition() {
  Z_ModelData d = Building().model;
  // Set 1: the same look played once, so that the activities' start and end
  // looks and the falls come to their end.
  Z_AnimationSet once = d.animationSets[0];
  once.identifier = 1;
  once.flags = 0;
  d.animationSets.push_back(once);
  d.remap.assign(27, 0);
  for (int32_t id : {10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26}) d.remap[size_t(id)] = 1;
  // The construction looks 19, 17 and 18 (a third built, two thirds, more):
  // the block rises out of the ground as the work goes on.
  const int32_t looks[] = {19, 17, 18};
  for (size_t i = 0; i < std::size(looks); ++i) {
    Z_AnimationSet rising = d.animationSets[0];
    rising.identifier = uint32_t(d.animationSets.size());
    rising.variants[0].skeletalAnimation = int32_t(i + 1);
    rising.variants[0].meshAnimations = {0};
    d.remap[size_t(looks[i])] = int32_t(d.animationSets.size());
    d.animationSets.push_back(rising);
  }
  return WriteModel(d);
}

std::vector<uint8_t> TeamColouredDefinition(int32_t model) {
  const DemoModel models[] = {Unit(), Building(), Tree(), Banner(), Bridge(), Tower(), Fortress()};
  if (model < 0 || model >= int32_t(std::size(models))) return {};
  Z_ModelData d = models[model].model;
  // The one mesh and the one material at every detail level (the selection
  // markers draw at level 1).
  WearTeamColourAtEveryLevel(d);
  return WriteModel(d);
}

std::vector<uint8_t> MoveMarkerDefinition() {
  Z_ModelData d = Banner().model;
  // The pole in its owner's colour at every detail level; the cloth keeps
  // its own material.
  WearTeamColourAtEveryLevel(d);
  // Set 0 is marked random with two equally weighted variants: the loading
  // code picks one of them.
  Z_AnimationSet& still = d.animationSets[0];
  still.variants.push_back(still.variants[0]);
  still.totalWeight = 2;
  still.flags |= 2u;
  return WriteModel(d);
}

std::vector<std::pair<std::u16string, std::vector<uint8_t>>> ModelDemoRouteTables() {
  // Movement classes 0 and 1 both walk with the default mask 9.
  return {{u"bridge.wsrt", WriteRouteTablesFor(DemoBridgeDeck(), {9, 9})}};
}

bool WriteModelDemo(const std::string& folder, std::string& error) {
  const std::filesystem::path root(folder);
  for (const DemoModel& m :
       {Unit(), Building(), Tree(), Banner(), Bridge(), Tower(), Fortress(), Catapult(), Load(), SpellStone(), Crest()}) {
    if (!WriteFile(root / "Models" / (m.name + ".zmd"), WriteModel(m.model), error) ||
        !WriteFile(root / "Meshes" / (m.name + ".zms"), WriteMesh(m.mesh), error) ||
        !WriteFile(root / "Skeletons" / (m.name + ".zsk"), WriteSkeleton(m.skeleton), error) ||
        !WriteFile(root / "Weights" / (m.name + ".zwt"), WriteWeights(m.weights), error))
      return false;
  }
  // The gallery's textured box (its definition lives in the model archive only).
  if (!WriteFile(root / "Meshes" / "gallerybox.zms", BuildDemoGalleryModelMesh(), error)) return false;
  return true;
}

void AddDemoTeamColourMaterial(QvxWriter& writer) {
  MaterialDesc m;
  // Colour: the texture factor (the tint) alone, flat, so the owner's colour
  // shows as it is; alpha: the vertex alpha (which carries the fade).
  m.stages[0] = {2, 2, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[1].colorOp = 1;
  Z_ByteWriter bytes;
  WriteMaterial(bytes, m, 3.0f);
  while (writer.Count() < kDemoTeamColourMaterial) writer.AddAbsent();
  writer.Add(u"Materials", u"TeamColour.matl", bytes.Bytes(), true);
}

}  // namespace kit
