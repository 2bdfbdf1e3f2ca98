/*
 * Turns plain descriptor structs into the bytes of a saved game's buildings block and records the
 * matching versions in the file description. BuildingsBlock writes weapons, catapults, ghosts,
 * buildings, manager tables and visuals in that order, and BuildingRecord gives one building alone
 * through the same BuildingsRecord helper. The versions in the descriptor decide which fields are
 * written, so the version table must be filled from the same descriptor as the bytes.
 * AddBuildingsBlock does both steps. Counts can be overridden to differ from the data that follows
 * them.
 */
#include "tools/kit/KitSavedBuildings.h"

#include <cstddef>

#include "foundation/Z_ByteWriter.h"
#include "render/Z_ModelInstance.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// A negative value means "use the real size". Zero and above replace it, so with one element, -1
// writes 1, 0 writes 0 and 500 writes 500.
uint32_t BuildingsCount(int64_t given, size_t size) { return given < 0 ? uint32_t(size) : uint32_t(given); }

// The override changes only the count word, since the loop still writes the elements really in the
// list. A list of one value with count 3 gives the word 3 followed by a single word.
void BuildingsList(Z_ByteWriter& out, const std::vector<uint32_t>& list, int64_t count = -1) {
  out.WriteU32(BuildingsCount(count, list.size()));
  for (uint32_t v : list) out.WriteU32(v);
}

// Taking the array by reference keeps its length in the type, so an array of any size but four
// does not compile.
void BuildingsVector(Z_ByteWriter& out, const float (&v)[4]) {
  for (float f : v) out.WriteF32(f);
}

// A new model instance's stored form (the model's own writer: block 13 holds
// it as the model writes it).
void BuildingsBlankModel(Z_ByteWriter& out) { Z_ModelInstance().Save(out); }

// An entry is two words in version 1 and five from version 2 on. Queue entries and the last
// completed one share this form, so one version covers both.
void BuildingsEntry(Z_ByteWriter& out, const ProductionEntryDesc& e, uint32_t entryVersion) {
  out.WriteI32(e.kind);
  out.WriteI32(e.id);
  if (entryVersion >= 2)
    for (uint32_t w : e.words) out.WriteU32(w);
}

// The order of the writes is the format: they put no field names or lengths in between, so moving,
// adding or dropping one shifts whatever a reader takes from there on. New fields need a version
// test like the ones below. The handle is left to the caller.
void BuildingsRecord(Z_ByteWriter& out, const SavedBuildingDesc& d, uint32_t version, uint32_t entryVersion) {
  WriteObjectBaseRecord(out, d.base);
  out.WriteI32(d.type);
  out.WriteI32(d.state);
  out.WriteU32(d.stateTime);
  out.WriteU32(d.word5);
  out.WriteI32(d.owner);
  out.WriteF32(d.startHitPoints);
  out.WriteF32(d.hitPoints);
  BuildingsBlankModel(out);
  BuildingsList(out, d.garrison, d.garrisonCount);
  BuildingsList(out, d.inside);
  out.WriteU32(d.lastProduction);
  out.WriteU32(d.linkedObject);
  out.WriteU8(d.hasCatapult ? 1 : 0);
  // The number is present only behind a set flag, so a building without a catapult has a record
  // one word shorter.
  if (d.hasCatapult) out.WriteI32(d.catapult);
  BuildingsList(out, d.techniques);
  BuildingsList(out, d.gear);
  out.WriteI32(d.localGroup);
  out.WriteI32(d.group);
  out.WriteU32(BuildingsCount(d.slotCount, d.slots.size()));
  for (const SavedBuildingDesc::Slot& s : d.slots) {
    BuildingsVector(out, s.at);
    out.WriteU32(s.occupant);
  }
  out.WriteU8(d.hovered);
  out.WriteU8(d.selected);
  out.WriteI32(d.word23);
  // The two forms exclude each other: version 1 has no count and ignores d.rally, while later
  // versions ignore the oldRally fields and write a counted list.
  if (version == 1) {
    out.WriteU8(d.oldRallySet);
    out.WriteU32(d.oldRally[0]);
    out.WriteU32(d.oldRally[1]);
    out.WriteU8(d.oldRallyFlags[0]);
    out.WriteU8(d.oldRallyFlags[1]);
  } else {
    out.WriteU32(BuildingsCount(d.rallyCount, d.rally.size()));
    for (const SavedBuildingDesc::Rally& r : d.rally) {
      BuildingsVector(out, r.at);
      out.WriteU8(r.a);
      out.WriteU8(r.b);
      out.WriteU32(r.target);
    }
  }
  out.WriteU32(d.region);
  BuildingsList(out, d.thirdList);
  out.WriteU8(d.flag27);
  out.WriteI32(d.obstacle);
  WriteSceneObjectRecord(out, d.placement);
  out.WriteU32(d.placementWords[0]);
  out.WriteU32(d.placementWords[1]);
  out.WriteU8(d.invulnerable);
  out.WriteI32(d.word31);
  out.WriteI32(d.word32);
  out.WriteI32(d.damageLevel);
  out.WriteU8(d.queueRunning);
  out.WriteU32(d.queueStart);
  out.WriteU32(d.queueBuildTime);
  out.WriteU32(d.queueWord);
  out.WriteU32(BuildingsCount(d.queueCount, d.queue.size()));
  for (const ProductionEntryDesc& e : d.queue) BuildingsEntry(out, e, entryVersion);
  BuildingsEntry(out, d.lastCompleted, entryVersion);
  BuildingsList(out, d.weapons, d.weaponCount);
  BuildingsList(out, d.firstValues);
  BuildingsList(out, d.secondValues);
  // This word goes away after version 3 while the fields at the end come in at 3, 5 and 6, so the
  // tests are independent. Version 3 has both oldWord and originId; version 4 has originId but
  // neither oldWord nor originalOwner.
  if (version <= 3) out.WriteU32(d.oldWord);
  BuildingsList(out, d.techniqueTypes);
  out.WriteF32(d.radiusMultiplier);
  out.WriteF32(d.hitPointMultiplier);
  out.WriteI32(d.weaponOverride);
  if (version >= 3) out.WriteI32(d.originId);
  if (version >= 5) out.WriteI32(d.originalOwner);
  if (version >= 6) out.WriteU32(d.creationTime);
}

}  // namespace

std::vector<uint8_t> BuildingRecord(const SavedBuildingDesc& d, uint32_t version, uint32_t entryVersion) {
  Z_ByteWriter out;
  BuildingsRecord(out, d, version, entryVersion);
  // The bytes are copied out because the writer that holds them ends with this function.
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

std::vector<uint8_t> BuildingsBlock(const BuildingsBlockDesc& d) {
  Z_ByteWriter out;
  // The weapons.
  out.WriteU32(BuildingsCount(d.weaponCount, d.weapons.size()));
  for (const SavedBuildingWeaponDesc& w : d.weapons) {
    out.WriteU32(w.id);
    out.WriteI32(w.type);
    out.WriteU32(w.building);
    out.WriteU32(w.idleTurn);
    out.WriteU32(w.forced);
    out.WriteU8(w.firing);
    out.WriteF32(w.aim[0]);
    out.WriteF32(w.aim[1]);
    out.WriteU32(w.lastShot);
    out.WriteU32(w.current);
    out.WriteU8(w.secondFlag);
    out.WriteF32(w.facing[0]);
    out.WriteF32(w.facing[1]);
    out.WriteU32(w.lastTurn);
  }
  // The catapults.
  out.WriteU8(d.cinematic);
  out.WriteU8(d.slowMotion);
  // This flag follows the catapult manager's version, while aimHash in the records below follows
  // the catapult's own. The two can be set apart to make mixed forms.
  if (d.catapultManagerVersion >= 2) out.WriteU8(d.noWait);
  out.WriteU32(BuildingsCount(d.catapultCount, d.catapults.size()));
  for (const SavedCatapultDesc& c : d.catapults) {
    out.WriteU32(c.key);
    out.WriteU32(c.id);
    out.WriteU32(c.building);
    out.WriteU32(c.fireTime);
    out.WriteU32(c.readinessStart);
    BuildingsVector(out, c.target);
    for (uint8_t f : c.flags) out.WriteU8(f);
    out.WriteU32(c.phase1Start);
    out.WriteU8(c.marker);
    out.WriteU32(c.flightWaitStart);
    out.WriteU32(c.phase2Start);
    out.WriteU32(c.lastMedium);
    out.WriteU8(c.flag16);
    out.WriteU32(c.lastLight);
    out.WriteU8(c.flag18);
    out.WriteI32(c.medium);
    out.WriteI32(c.light);
    out.WriteI32(c.heavy);
    out.WriteI32(c.shooter);
    out.WriteU32(c.cueStart);
    out.WriteI32(c.readiness);
    out.WriteI32(c.phase);
    out.WriteU32(c.decal);
    out.WriteU8(c.hasShot ? 1 : 0);
    if (c.hasShot) out.WriteU32(c.shot);
    if (d.catapultVersion >= 2) out.WriteU32(c.aimHash);
  }
  // The placement ghosts.
  out.WriteU32(BuildingsCount(d.ghostCount, d.ghosts.size()));
  for (const SavedGhostDesc& g : d.ghosts) {
    out.WriteU32(g.handle);
    WriteSceneObjectRecord(out, g.scene);
    out.WriteI32(g.type);
    out.WriteI32(g.player);
    out.WriteI32(g.site);
    out.WriteI32(g.state);
    BuildingsBlankModel(out);
    out.WriteU32(g.decal);
    // The older ghost has four more words ahead of the flash words. They have no descriptor field
    // and are written as zero to keep the later fields in place.
    if (d.ghostVersion < 2)
      for (int i = 0; i < 4; ++i) out.WriteU32(0);
    for (uint32_t w : g.words) out.WriteU32(w);
  }
  BuildingsList(out, d.ghostLists[0]);
  BuildingsList(out, d.ghostLists[1]);
  // The building manager.
  out.WriteU32(BuildingsCount(d.buildingCount, d.buildings.size()));
  for (const SavedBuildingDesc& b : d.buildings) {
    // The handle is stored here as the entry's key and again inside the record through b.base.
    // Nothing compares the two, so the caller sets both.
    out.WriteU32(b.handle);
    BuildingsRecord(out, b, d.buildingVersion, d.entryVersion);
  }
  out.WriteU32(d.managerWord);
  // Only the written count can be overridden. The two tables below keep to typeCount, so a
  // typeCountField of 50 with 41 types still gives 41 flag bytes.
  out.WriteU32(d.typeCountField < 0 ? d.typeCount : uint32_t(d.typeCountField));
  for (uint32_t t = 0; t < d.typeCount; ++t) out.WriteU8(0);
  // The product is taken in 64 bits so that large values do not wrap: 65536 slots by 65536 types
  // would be 0 in 32 bits. The defaults, 10 by 41, give 410 words.
  for (uint64_t i = 0; i < uint64_t(d.slots) * d.typeCount; ++i) out.WriteU32(d.perPlayerValue);
  out.WriteU8(d.damageEnabled);
  out.WriteF32(d.largestFigure);
  out.WriteF32(d.rate);
  out.WriteU32(d.rateTime);
  // The visual buildings.
  out.WriteU32(BuildingsCount(d.visualCount, d.visuals.size()));
  for (const SavedVisualBuildingDesc& v : d.visuals) {
    out.WriteU32(v.handle);
    WriteSceneObjectRecord(out, v.scene);
    out.WriteI32(v.type);
    out.WriteI32(v.owner);
    if (d.visualVersion < 2)
      for (int i = 0; i < 4; ++i) out.WriteU32(0);
    out.WriteI32(v.state);
    // Version 1 has five extra words in two places, four before the state and this one after it,
    // so they cannot be merged into one run.
    if (d.visualVersion < 2) out.WriteU32(0);
    out.WriteU32(v.building);
    BuildingsBlankModel(out);
    out.WriteU32(v.decals[0]);
    out.WriteU32(v.decals[1]);
    for (uint8_t f : v.flags) out.WriteU8(f);
    out.WriteU32(v.word13);
    out.WriteI32(v.word14);
    out.WriteU8(v.flags2[0]);
    out.WriteU8(v.flags2[1]);
    for (uint32_t w : v.words) out.WriteU32(w);
  }
  BuildingsList(out, d.visualLists[0]);
  BuildingsList(out, d.visualLists[1]);
  out.WriteU8(d.visualFlag);
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// Pass the descriptor the block was written from: a reader can only tell which optional fields are
// present from these words. This also replaces the file's first capacity with block.slots, which
// sets the number of per-player rows.
void SetBuildingsVersions(SavedGameDesc& d, const BuildingsBlockDesc& block) {
  d.tableWords[80] = block.buildingVersion;
  d.tableWords[86] = block.entryVersion;
  d.tableWords[87] = block.ghostVersion;
  d.tableWords[89] = block.catapultVersion;
  d.tableWords[90] = block.catapultManagerVersion;
  d.tableWords[91] = block.visualVersion;
  d.capacities[0] = block.slots;
}

BuildingsBlockDesc BattleBuildingsBlock(bool oldest) {
  BuildingsBlockDesc d;
  // The versions must all be lowered before the block is written. The fields set below stay the
  // same for both forms, and the writers leave out what version 1 lacks, such as the queue
  // entries' words.
  if (oldest) d.buildingVersion = d.entryVersion = d.ghostVersion = d.catapultVersion = d.catapultManagerVersion = d.visualVersion = 1;
  // The shift binds tighter than the bar, so this is (1 << 21) + 4, or 0x200004. The weapon, the
  // catapult and the visual refer to the building by this value.
  constexpr uint32_t kBuilding = 1u << 21 | 4;
  d.weapons.emplace_back();
  d.weapons[0].building = kBuilding;
  d.catapults.emplace_back();
  d.catapults[0].building = kBuilding;
  d.catapults[0].hasShot = true;
  SavedBuildingDesc b;
  // One assignment fills the three places that hold the building's handle, so that entry key, base
  // record and placement agree.
  b.handle = b.base.base.scene.handle = b.placement.handle = kBuilding;
  b.type = 39;
  b.hasCatapult = true;
  b.queue = {{1, 3, {1, 2, 3}}, {2, 4, {}}, {3, 5, {}}};
  b.rally = {{}};
  // Only version 1 writes this flag and only later versions write b.rally, so both are set to suit
  // either form.
  b.oldRallySet = 1;
  b.slots = {{}, {}};
  b.garrison = {7};
  // The 0 is the default id of the weapon added above. In the same way b.catapult keeps its
  // default 0, which equals the catapult's key and id.
  b.weapons = {0};
  b.techniqueTypes = {3};
  d.buildings.push_back(b);
  d.ghosts.emplace_back();
  d.ghosts[0].handle = d.ghosts[0].scene.handle = 7u << 21 | 2;
  d.visuals.emplace_back();
  d.visuals[0].handle = d.visuals[0].scene.handle = 4u << 21 | 3;
  d.visuals[0].building = kBuilding;
  d.visualLists[0] = {4u << 21 | 3};
  return d;
}

void AddBuildingsBlock(SavedGameDesc& d, const BuildingsBlockDesc& block) {
  // As many per-player rows as the file's slot count.
  BuildingsBlockDesc b = block;
  // The file's capacity wins over the block's own slots here, and it must be copied before the
  // block is written because the row count comes from it.
  b.slots = d.capacities[0];
  d.blocks[13] = BuildingsBlock(b);
  const uint32_t capacity = d.capacities[0];
  SetBuildingsVersions(d, b);
  d.capacities[0] = capacity;
}

}  // namespace kit
