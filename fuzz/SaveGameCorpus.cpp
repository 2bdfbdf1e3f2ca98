// fuzz-savegame-corpus <folder>: writes kit saved games of every save version
// and of several version-table versions into folder/savegame, with the game
// time (both versions), unit generators and the continuity record, the
// players and the fog of war of their record versions, and units whose
// records hold order controllers of each controller, order and suborder version,
// and the selections and the game mouse of each mouse record version, and the
// weather, sky, matte boxes and map sounds, the battle gear and magic radii
// of each record version, the objects and the buildings. Every seed holds a
// body for every block the walk accepts, so that each reaches its own.
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/Z_ByteWriter.h"
#include "fuzz/CorpusFile.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tools/kit/KitSavedCamera.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedInterface.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitSavedSelection.h"
#include "tools/kit/KitSavedPowers.h"
#include "tools/kit/KitSavedMotion.h"
#include "tools/kit/KitSavedWorld.h"
#include "tools/kit/KitSavedObjects.h"
#include "tools/kit/KitSavedUnits.h"
#include "tools/kit/KitUnitOrders.h"

namespace {

// A generator of each mode shape: a stopped one without a mode, and a running
// one with units and a route. Unit type 3 is one the demo database holds.
std::vector<kit::UnitGeneratorDesc> Generators() {
  kit::UnitGeneratorDesc stopped, running;
  running.running = 1;
  running.spawning = 1;
  running.nextSpawn = 5000;
  running.units = {0x00010002u, 0x00020005u};
  running.mode = 0;
  running.flagB = 1;
  running.points = {{200, 120, 0, 1, 0}, {200, 220, 0, 0, 1}};
  return {stopped, running};
}

kit::ContinuityDesc Continuity() {
  kit::ContinuityDesc c;
  for (uint32_t i = 0; i < 14; ++i) c.draws[i] = i * 97;
  kit::ContinuityDesc::Pool pool;
  pool.id = 0x4E454755u;  // the unit generators
  pool.active = {0, 1};
  for (uint32_t i = 2; i < 32; ++i) pool.free.push_back(i), pool.words.push_back(i);
  c.pools.push_back(pool);
  c.sections.push_back({0x4B434C43u, {60, 0, 0, 0}});  // the clock's tick count
  return c;
}

// Two players and Nature with histories, techniques, old lists (below
// version 4) and vectors; the fog with a bitmap, sharing, handles and reveals.
kit::PlayerBlockDesc Players(uint32_t version, uint32_t managerVersion, uint32_t slots) {
  kit::PlayerBlockDesc d;
  d.version = version;
  d.managerVersion = managerVersion;
  d.slots = slots;
  for (uint32_t key : {0u, 1u}) {
    kit::PlayerRecordDesc p;
    p.key = key;
    p.index = p.indexCopy = int32_t(key);
    p.name = u"Seed";
    p.side = int32_t(key) + 1;
    p.team = 1;
    p.defeated = uint8_t(key);
    p.statistics.fill(3);
    p.bookkeeping = {4, 0, 5, 0, 0, 1, 50, 9};
    p.techniques = {1, 69};
    p.oldLists[0] = {1, 2};
    d.players.push_back(p);
  }
  d.localPlayer = 0;
  d.placeOfPowerTarget = 1;
  return d;
}

kit::FogBlockDesc Fog(uint32_t version, uint32_t slots) {
  kit::FogBlockDesc d;
  d.version = version;
  d.slots = slots;
  d.share.assign(uint64_t(slots) * slots, 0);
  d.share[1] = 1;
  d.oldWords = {5, 6};
  d.lists[0] = {0x00000003u};
  d.lists[4] = {0x00200001u, 0x00400002u};
  d.reveals[0] = {{40, 100.0f, 120.0f}};
  return d;
}

// Two shots (one whose flight has ended), the launch state and a chain with
// its hit list; weapons 0 and 1 are the ones the fuzz target's database holds.
kit::ProjectileBlockDesc Shots(uint32_t version, uint32_t managerVersion) {
  kit::ProjectileBlockDesc d;
  d.version = version;
  d.managerVersion = managerVersion;
  d.records.resize(2);
  d.records[0].key = d.records[0].slot = 3;
  d.records[1].key = d.records[1].slot = 0;
  d.records[1].type = 1;
  d.records[1].engineId = 12;
  d.current = 3;
  d.target = 0x00000004u;
  kit::ChainLaunchDesc chain;
  chain.hits = {0x00000001u, 0x00000002u};
  chain.nextTarget = 0x00000003u;
  d.pending = {chain};
  return d;
}

// Two paths, two formations in one move group, two obstacle groups over three
// footprints, two roadblocks.
kit::PathingBlockDesc Pathing(uint32_t groupVersion) {
  kit::PathingBlockDesc d;
  d.groupVersion = groupVersion;
  d.paths.resize(2);
  d.paths[0].key = d.paths[0].id = 7;
  d.paths[0].waypoints.resize(3);
  d.paths[1].key = d.paths[1].id = 0;
  d.formations.resize(2);
  d.formations[0].key = d.formations[0].id = 2;
  d.formations[0].members = {0x00000001u, 0x00000002u};
  d.formations[1].key = d.formations[1].id = 1;
  d.groups = {{5, {10, 20, 0, 1}, 2, {2, 1}, -1}};
  d.footprints.resize(3);
  for (int32_t i = 0; i < 3; ++i) d.footprints[i].handle = 0x100 + i;
  d.footprints[2].kind = 1;
  d.obstacleGroups = {{4, 4, {0x100, 0x101}, 9, -1}, {1, 1, {0x102}, 3, -1}};
  d.roadblocks = {{1, 1}, {2, 0}};
  return d;
}

}  // namespace

// Block 12 without units: the areas from file version 7, as many per-player
// parts as the file's slots.
std::vector<uint8_t> NoUnits(uint32_t saveVersion, uint32_t slots) {
  kit::UnitsBlockDesc u;
  u.withAreas = saveVersion >= 7;
  u.slots = slots;
  return kit::UnitsBlock(u);
}

// A file of this save version whose every block has a body the load's
// parse walk accepts (the kit's defaults, ten player slots); each seed below
// changes the blocks it is about over it, so that its own reach the walk.
kit::SavedGameDesc Whole(uint32_t saveVersion = kit::SavedGameDesc().saveVersion) {
  kit::SavedGameDesc d;
  d.saveVersion = saveVersion;
  d.guid = {};  // the fuzz target runs without a current profile
  d.record = kit::DemoGameRecord();
  d.blocks[0] = kit::GameTimeBlock({});
  d.blocks[1] = kit::WorldBlock({});
  d.blocks[2] = kit::DecalBlock({});
  d.blocks[3] = kit::ProjectileBlock({});
  d.blocks[4] = kit::PathingBlock({});
  d.blocks[5] = kit::PlayerBlock({});
  d.blocks[6] = kit::UnitGeneratorBlock({});
  d.blocks[10] = kit::FogBlock({});
  d.blocks[12] = NoUnits(saveVersion, 10);
  kit::AddDefaultLaterBlocks(d);
  return d;
}

// Block 12 with two live units (slots 5 and 6, unit type 3) whose records
// hold controllers of the given versions, each queue in pool slots of its own.
std::vector<uint8_t> UnitsWithOrders(uint32_t controller, uint32_t order, uint32_t suborder) {
  kit::UnitsBlockDesc u;
  for (uint32_t slot : {5u, 6u}) {
    kit::UnitRecordDesc r;
    r.object.scene.handle = slot;  // kind 0, generation 0: a unit's handle is its slot
    r.type = 3;
    r.owner = int32_t(slot - 5);
    r.orders = kit::MixedOrders(slot, (slot - 5) * 200, controller, order, suborder);
    u.live.push_back({slot, kit::UnitRecord(r)});
  }
  return kit::UnitsBlock(u);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-savegame-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "savegame";
  for (uint32_t version = 1; version <= 8; ++version) {
    kit::SavedGameDesc d = Whole(version);
    d.tableWords[0] = version < 5 ? 1 : 2;  // the game time's two forms
    d.blocks[0] = kit::GameTimeBlock({d.tableWords[0], 100, 6000, 6000, 5900, uint8_t(version & 1)});
    d.blocks[6] = kit::UnitGeneratorBlock(Generators());
    d.withContinuity = version == 8;
    d.continuity = Continuity();
    WriteSeed(dir, "save-" + std::to_string(version), kit::BuildSavedGame(d));
  }
  // Blocks 5 and 10 of each record version, 10, 8 and 12 slots.
  const uint32_t playerVersions[] = {1, 3, 4, 10};
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t slots = i == 1 ? 8 : i == 2 ? 12 : 10;
    kit::SavedGameDesc d = Whole();
    d.record.slotsWritten = slots;
    const kit::PlayerBlockDesc players = Players(playerVersions[i], i == 0 ? 1 : 2, slots);
    const kit::FogBlockDesc fog = Fog(i < 3 ? i + 1 : 3, slots);
    kit::SetPlayerAndFogVersions(d, players, fog);
    d.blocks[5] = kit::PlayerBlock(players);
    d.blocks[10] = kit::FogBlock(fog);
    d.blocks[12] = NoUnits(8, slots);
    kit::AddBuildingsBlock(d);
    kit::AddSelectionAndMouseBlocks(d);  // blocks 14 and 17
    WriteSeed(dir, "players-fog-" + std::to_string(playerVersions[i]), kit::BuildSavedGame(d));
  }
  // Blocks 3 and 4 of every version pair: shots in flight and pending chains,
  // paths, group moves, obstacle groups and roadblocks.
  const uint32_t shotVersions[][2] = {{1, 1}, {2, 2}, {2, 3}, {2, 4}};
  for (uint32_t i = 0; i < 4; ++i) {
    kit::SavedGameDesc d = Whole();
    const kit::ProjectileBlockDesc shots = Shots(shotVersions[i][0], shotVersions[i][1]);
    const kit::PathingBlockDesc pathing = Pathing(i < 2 ? 1 : 2);
    kit::SetProjectileVersions(d, shots);
    kit::SetPathingVersions(d, pathing);
    d.blocks[3] = kit::ProjectileBlock(shots);
    d.blocks[4] = kit::PathingBlock(pathing);
    WriteSeed(dir, "motion-" + std::to_string(shotVersions[i][0]) + "-" + std::to_string(shotVersions[i][1]),
              kit::BuildSavedGame(d));
  }
  // Block 11: objects of each record version with and without a model, work
  // slots, gear and a group; visual objects of both versions, with pairs.
  for (uint32_t version = 1; version <= 4; ++version) {
    kit::SavedGameDesc d = Whole();
    kit::ObjectBlockDesc objects;
    objects.objectVersion = version;
    objects.visualVersion = version < 3 ? 1 : 2;
    kit::ObjectDesc plain, modelled;
    plain.workSlots = {{1, 2, 0, 1, 0xFFFFFFFFu}};
    plain.gear = {0};
    plain.destroyableBy = {3};
    modelled.handle = 0x00400001u;
    modelled.hasModel = 1;
    modelled.modelId = 0;
    modelled.visual = 0x00A00000u;
    kit::VisualObjectDesc visual;
    visual.object = modelled.handle;
    visual.pairsFlag = version % 2;
    objects.objects = {plain, modelled};
    objects.visuals = {visual};
    objects.groups[1] = {{0, 1, {plain.handle}}};
    kit::AddObjectBlock(d, objects);
    WriteSeed(dir, "objects-" + std::to_string(version), kit::BuildSavedGame(d));
  }
  // Block 12's units with order controllers: the newest forms, the oldest,
  // and mixes between (the version table's words 36, 35 and 37).
  const uint32_t orderVersions[][3] = {{2, 3, 6}, {1, 1, 1}, {2, 2, 4}, {1, 3, 5}, {2, 1, 2}};
  for (const auto& v : orderVersions) {
    kit::SavedGameDesc d = Whole();
    d.tableWords[36] = v[0];
    d.tableWords[35] = v[1];
    d.tableWords[37] = v[2];
    d.blocks[12] = UnitsWithOrders(v[0], v[1], v[2]);
    WriteSeed(dir, "unit-orders-" + std::to_string(v[0]) + "-" + std::to_string(v[1]) + "-" + std::to_string(v[2]),
              kit::BuildSavedGame(d));
  }
  // Block 13: a building with its queue, garrison, weapon and catapult, a
  // ghost and a visual, in this program's versions and in the oldest.
  for (uint32_t oldest : {0u, 1u}) {
    kit::SavedGameDesc d = Whole();
    kit::AddBuildingsBlock(d, kit::BattleBuildingsBlock(oldest != 0));
    WriteSeed(dir, "buildings-" + std::to_string(oldest ? 1 : 2), kit::BuildSavedGame(d));
  }
  // Blocks 14 and 17: selections in every row with buildings, objects and
  // hovered units; the mouse record of each version, placing and targeting.
  for (uint32_t version = 1; version <= 3; ++version) {
    kit::SavedGameDesc d = Whole();
    d.blocks[12] = UnitsWithOrders(2, 3, 6);
    kit::SelectionBlockDesc selection;
    selection.selected = {5, 6, 0xFFFFFFFFu};
    selection.hovered = {6};
    for (uint32_t row = 0; row < 10; ++row) {
      selection.rows[row].units = {5, 6};
      selection.rows[row].building = 1u << 21 | row;
      selection.rows[row].object = 2u << 21 | row;
    }
    selection.third = {5};
    selection.currentType = 3;
    selection.singles[0] = selection.singles[1] = 1u << 21;
    kit::MouseBlockDesc mouse;
    mouse.version = version;
    mouse.placing = 1;
    mouse.buildingType = 2;
    mouse.angles[0] = 0.5f;
    mouse.spell = 1;
    mouse.gear = 0;
    mouse.mode = 12;
    mouse.modeBytes[10 + version % 2] = 1;
    mouse.decal = 3;
    kit::AddSelectionAndMouseBlocks(d, selection, mouse);
    WriteSeed(dir, "selection-mouse-" + std::to_string(version), kit::BuildSavedGame(d));
  }
  // Blocks 15 and 19: a weather approaching forced targets with a strike and
  // blasts (past the pool in one), matte boxes (past the list in one), map
  // sounds with and without the speech byte.
  for (uint32_t variant = 0; variant < 2; ++variant) {
    kit::SavedGameDesc d = Whole();
    kit::SceneryBlockDesc scenery;
    kit::WeatherDesc& w = scenery.weather;
    w.humidity[3] = 100, w.humidityForced = w.windForced = w.directionForced = 1;
    w.humidityTimer = w.windTimer = w.directionTimer = 5000;
    w.strike[0] = w.strike[4] = 1;
    w.strikePosition[0] = 40;
    w.blasts.resize(variant == 0 ? 2 : 6);
    for (uint32_t i = 0; i < (variant == 0 ? 3u : 10u); ++i) {
      kit::MatteBoxDesc box;
      box.inset = float(90 - 10 * i);
      scenery.boxes.push_back(box);
    }
    kit::AudioBlockDesc audio;
    audio.emitters = {{1, 0}, {2, 1}};
    audio.speechByte = variant == 0;
    kit::AddSceneryAndAudioBlocks(d, scenery, audio);
    // A computer player with a deployed war party, every order and action
    // type, a patrol and an attached party.
    kit::ComputerPlayersBlockDesc ai;
    ai.players.resize(1);
    kit::WarPartyDesc lead, flank;
    lead.id = 2;
    lead.deployed = 1;
    for (int32_t type = 0; type < 12; ++type) lead.orders.push_back(kit::WarPartyOrderDesc{type});
    for (int32_t type = 0; type < 10; ++type) lead.orders.push_back(kit::WarPartyOrderDesc{type, true});
    lead.waypoints = {1, 2, 3, 4};
    lead.current = 1;
    lead.members = 2;
    lead.attached = {5};
    flank.id = 5;
    flank.attachedTo = 2;
    ai.players[0].parties = {lead, flank};
    ai.players[0].compositions = 2;
    kit::AddComputerPlayersBlock(d, ai);  // block 7
    WriteSeed(dir, "scenery-audio-" + std::to_string(variant), kit::BuildSavedGame(d));
  }
  // Block 8 with each motion version: a glide with a queue, a shake, a
  // followed unit; the script camera on, locked and shaking.
  for (uint32_t motion : {1u, 2u}) {
    kit::SavedGameDesc d = Whole();
    kit::CameraBlockDesc camera;
    camera.motionVersion = motion;
    camera.game.scrollToActive = 1;
    camera.game.mover.vectors[0][0] = 5.0f;
    camera.game.mover.words[0] = 300;
    camera.game.mover.flag = 1;
    camera.game.points = {10, 12, 1.5f, 40, 44, 0.5f};
    camera.game.jitterStart = 5000, camera.game.jitterDuration = 2000, camera.game.jitterMode = 3;
    camera.game.jitterIntensity = 4.0f;
    camera.game.follow = 0x00200001u;
    camera.script.flags[0] = 1;
    camera.script.lockFlags[0] = 1;
    camera.script.lockObject = 0x00200001u;
    camera.script.ten[7] = 1000, camera.script.ten[8] = 0;
    camera.script.last[1][1] = camera.script.last[1][2] = 576.0f;
    kit::AddCameraBlock(d, camera);
    WriteSeed(dir, "camera-" + std::to_string(motion), kit::BuildSavedGame(d));
  }
  // Blocks 16, 18 and 20: a version-1 clock with a sped-up battle, an
  // interface with an objective tree, slots, a timer and markers, and the
  // log's lines; then the older interface forms in a save version 7 file.
  for (uint32_t variant = 0; variant < 2; ++variant) {
    kit::SavedGameDesc d = Whole(variant == 0 ? 8 : 7);
    kit::KitScriptState scripts;
    scripts.countdownState = 2;
    scripts.countdownText = u"Hold";
    scripts.objectIds = {{7, u"Ford"}};
    kit::ClockBlockDesc clock;
    clock.version = variant == 0 ? 1 : 2;
    clock.speedIndex = 8;
    clock.speedMultiplier = 1.5f;
    clock.timeLimitEnabled = 1;
    clock.timeLimitRemaining = 1800000;
    kit::InterfaceBlockDesc iface;
    iface.version = variant == 0 ? 4 : 3;
    iface.root.children.resize(1);
    iface.root.children[0].textId = 10;
    iface.root.children[0].type = 2;
    iface.root.children[0].children.resize(2);
    iface.slots = {31, -1, 4, -1, -1, 84, 7, 8};
    iface.timerRemaining = 60000;
    iface.timerRunning = 1;
    iface.markers = {kit::MinimapMarkerDesc{{40.0f, 50.0f, 0.0f, 1.0f}, 2}};
    iface.dialogue = {u"Ana: hold the ford"};
    iface.hints = {u"Build a well", u"Train archers"};
    kit::AddScriptClockAndInterfaceBlocks(d, scripts, clock, iface);
    WriteSeed(dir, "script-clock-interface-" + std::to_string(variant), kit::BuildSavedGame(d));
  }
  // Block 9: a parent gear instance listed after its child, slots with and
  // without an instance, a magic radius with what it reached, a spell driving
  // the child and a rock circle, two deferred events, and clock wipes from
  // save version 3; instance, radius, spell and event records of each version
  // (version 1 events in the old fixed form).
  for (uint32_t version : {1u, 2u, 3u}) {
    kit::SavedGameDesc d = Whole(version == 1 ? 2 : 8);
    kit::PowersBlockDesc powers;
    powers.instanceVersion = version;
    powers.radiusVersion = version == 1 ? 1 : 2;
    kit::GearInstanceDesc child, parent;
    child.id = 7;
    child.parent = 9;
    child.active = 1;
    child.affected = {0x00010003u};
    child.timers[0] = {100, 50, 1};
    parent.id = 9;
    parent.children = {7};
    parent.recharging = 1;
    parent.rechargeTime = 2000;
    parent.charge = 0.5f;
    powers.instances = {child, parent};
    powers.slots = {{4, -1, 0, 0x00010003u, 0, 7, 1}, {2, -1, 1, 2u << 21 | 3u, 0, -1, 0}};
    powers.disabledTypes = {1};
    powers.currentSlot = 4;
    kit::MagicRadiusDesc band;
    band.id = 12;
    band.units = {0x00010003u};
    band.objects = {2u << 21 | 3u};
    powers.radii = {band};
    kit::GearWipeDesc wipe;
    wipe.key = 5;
    wipe.gearSlot = 4;
    powers.wipes = {wipe};
    powers.spellVersion = powers.spellManagerVersion = version;
    kit::GlobalSpellDesc spell, circle;
    spell.id = 3;
    spell.gearInstance = 7;
    spell.timed = 1;
    spell.remaining = 4000;
    circle.id = 9;
    circle.type = 8;
    circle.oldSteps = {2u << 21 | 3u};
    circle.rocks = {kit::SpellRockDesc{}};
    powers.spells = {spell, circle};
    powers.queueVersion = version == 1 ? 1 : 2;
    powers.eventVersion = version == 3 ? 2 : 1;
    kit::DeferredEventDesc sound, effect;
    sound.id = 4;
    effect.id = 11;
    effect.type = 5;
    effect.effect = 2;
    effect.position = {10, 12, 0, 1};
    powers.events = {sound, effect};
    kit::AddPowersBlock(d, powers);
    WriteSeed(dir, "powers-" + std::to_string(version), kit::BuildSavedGame(d));
  }
  for (uint32_t table : {1u, 4u, 9u, 12u}) {
    kit::SavedGameDesc d;
    d.tableVersion = table;
    d.guid = {};
    d.capacities = {8, 85, 64, 3, 9, 20};
    WriteSeed(dir, "table-" + std::to_string(table), kit::BuildSavedGame(d));
  }
  // Blocks 1 and 2: a map light, the time of day of both versions with a
  // change running, an epicentre with rings of several capacities and
  // waves; decals of each decal form, with scene objects of both versions.
  for (uint32_t variant = 0; variant < 4; ++variant) {
    kit::SavedGameDesc d = Whole();
    kit::WorldBlockDesc world;
    world.cloudOffset[0] = 0.25f;
    world.lights.resize(variant % 2 + 1);
    world.lights[0].scene.handle = 8u << 21;
    world.timeOfDay.version = variant < 2 ? 2 : 1;
    world.timeOfDay.changeRunning = 1;
    world.timeOfDay.duration = world.timeOfDay.remaining = 4000;
    world.ringCapacity = variant == 3 ? 3 : 64;
    // Variant 1 has no grid, as a battle without corruption stores.
    if (variant != 1) {
      world.grid.assign(81, 0);
      world.grid[40] = 2 | 1u << 2;
      kit::EpicentreDesc epicentre;
      epicentre.rings = {{393, 16, 20, 16, 16, 1.5f, 4, 1}, {-1}};
      epicentre.state = 0;
      world.epicentres = {epicentre};
      world.waves = {{2, 8, 8}};
    }
    const uint32_t sceneVersion = variant == 2 ? 1 : 2;
    for (auto& light : world.lights) light.scene.version = sceneVersion;
    kit::SetWorldVersions(d, world, sceneVersion);
    kit::DecalBlockDesc decals;
    for (uint32_t slot = 0; slot < 3; ++slot) {
      kit::DecalBlockDesc::Decal decal;
      decal.slot = slot;
      decal.record.decal.version = slot + 1;
      decal.record.scene.version = sceneVersion;
      decal.record.scene.handle = 6u << 21 | slot;
      decal.record.type = 0;
      decals.decals.push_back(decal);
    }
    d.blocks[1] = kit::WorldBlock(world);
    d.blocks[2] = kit::DecalBlock(decals);
    WriteSeed(dir, "world-decals-" + std::to_string(variant), kit::BuildSavedGame(d));
  }
  return 0;
}
