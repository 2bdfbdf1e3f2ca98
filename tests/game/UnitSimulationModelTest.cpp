// The units' simulation models: the demo's face-to-face squads fight through
// their models' animation events alone, one hit per swing, and frames drawn
// between the ticks change nothing the simulation reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/AnimationEventHooks.h"
#include "effects/ToolScriptExecutor.h"
#include "effects/WorldEventHandlers.h"
#include "foundation/Z_Matrix.h"
#include "game/AnimationEventServices.h"
#include "game/CombatEventHandlers.h"
#include "foundation/Z_Quaternion.h"
#include "game/GameClock.h"
#include "game/GameCombatServices.h"
#include "effects/EffectWorldHooks.h"
#include "game/EffectWorldServices.h"
#include "game/GameAudioServices.h"
#include "game/GameDamageServices.h"
#include "game/GameSetup.h"
#include "game/GameUnitModels.h"
#include "game/GameUnitServices.h"
#include "game/GameUnitView.h"
#include "game/MapUnits.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/SkirmishStart.h"
#include "game/StartUp.h"
#include "game/World.h"
#include "tests/game/DemoUnitModelSource.h"
#include "tests/scene/RunInChild.h"
#include "platform/BaseFolder.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_RenderContext.h"
#include "render/Z_ResourceSource.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"
#include "units/DamageModifierTable.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitTickServices.h"
#include "units/UnitViewServices.h"
#include "scene/HandleLookups.h"
#include "units/UnitOrderController.h"

namespace {

namespace fs = std::filesystem;

// The owners of the melee strikes the models' events ran.
std::vector<uint32_t> g_strikes;

class UnitSimulationModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever earlier tests left installed goes first.
    UnitServices::Reset();
    UnitManagerServices::Reset();
    UnitOrderServices::Reset();
    UnitTickServices::Reset();
    UnitCombatServices::Reset();
    UnitDamageServices::Reset();
    UnitMovementServices::Reset();
    UnitViewServices::Reset();
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    const std::string folder = "/tmp/vorns-simmodel-" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder, error)) << error;
    ASSERT_TRUE(kit::WriteModelDemo(folder, error)) << error;
    platform::SetBaseFolder(folder + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    // The demo unit model, served by its entry and its files' names.
    ASSERT_TRUE(models.Load(folder));
    fs::remove_all(folder);

    const std::vector<uint8_t> map = kit::BuildMap(kit::DemoMap(), 125);
    ASSERT_TRUE(world.LoadFromMemory(map.data(), map.size()));
    GameSetup& setup = GameSetup::Instance();
    setup.Reset();
    for (int p = 0; p < 2; ++p) {
      GameSetup::Slot& slot = setup.slots[p];
      slot.name = p ? u"Guest" : u"Host";
      slot.kind = 3;
      slot.occupied = 1;
      slot.team = uint32_t(1 + p);
      slot.colour = p;
    }
    StartUpState::gameParameters = GetGameParametersRecord(0);
    GameClock::Instance().gameTime = 0;
    SynchronisedRandoms::Seed(0x5EED);
    PlayerCreation creation;
    SkirmishStart::FillPlayerCreation(setup, world, 3, false, creation);
    PlayerManager::CreatePlayers(creation);
    ASSERT_TRUE(SkirmishStart::AssignStartLocations(setup, world, 3, false));
    SkirmishStart::ResolveSlots(setup, SynchronisedRandoms::General());
    SkirmishStart::SetPlayerRelations(setup);
    ObjectServices::Clear();
    ASSERT_TRUE(SpatialIndexes::SizeForMap(64.0f, 64.0f));

    // The strikes and shots reach the battle through the executor.
    // What the strike handler asks of its owner: the unit's model and place.
    AnimationEventHooks::Install(demomodels::UnitEventHooks());
    CombatEventHandlers::Register();
    ASSERT_TRUE(ToolScriptExecutor::Init());
    Z_ModelInstance::SetEventDispatcher([](const uint8_t* bytes, uint32_t count, uint32_t owner) {
      if (count >= 4 && bytes[0] == CombatEventHandlers::kMeleeStrike) g_strikes.push_back(owner);
      return ToolScriptExecutor::Dispatch(bytes, count, owner);
    });
    ObjectManager::SetRenderContext(&models.context);
    InstallGameUnitServices();
    InstallGameCombatServices();
    InstallGameDamageServices();
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(BuildDamageModifierTable());
    ASSERT_EQ(MapUnits::Create(world), 8);
  }
  void TearDown() override {
    UnitManager::Shutdown();
    FreeDamageModifierTable();
    GameUnitModels::ReleaseAll();
    ObjectManager::SetRenderContext(nullptr);
    Z_ModelInstance::SetEventDispatcher(nullptr);
    ToolScriptExecutor::Shutdown();
    ToolScriptExecutor::ClearRegisteredHandlers();
    AnimationEventHooks::Uninstall();
    UnitTickServices::Reset();
    UnitOrderServices::Reset();
    // The players and the start-up state point into the game-parameters
    // table: forget it with the database, or a later test reads freed memory.
    PlayerManager::parameters = nullptr;
    StartUpState::gameParameters = nullptr;
    Database::Instance().Clear();
  }
  static Unit* Placed(int32_t type) {
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
      if (n->value->GetTypeId() == type) return n->value;
    return nullptr;
  }
  static void Tick() {
    GameClock::Instance().gameTime += 100;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(GameClock::Instance().gameTime);
  }

  demomodels::Models models;
  World world;
};

// What the simulation holds after a tick: each unit's place, health and
// animation.
std::string Digest() {
  std::string text;
  char line[160];
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    std::snprintf(line, sizeof line, "%08x %a %a %a %d|", u.GetHandle(), double(u.position.x), double(u.position.y),
                  double(u.GetHealth()), u.currentAnimation);
    text += line;
  }
  return text + "\n";
}

// Player 0's knight swings its sword at an enemy beside it: every swing's
// strike event lands one hit on the knight's target, and none comes from
// anywhere else.
TEST_F(UnitSimulationModel, EachSwingOfTheKnightStrikesItsTargetOnce) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  ASSERT_NE(knight->GetModel(), nullptr);
  EXPECT_EQ(GameUnitModels::LiveCount(), 8u);
  EXPECT_EQ(knight->GetModel()->GetEventOwner(), uint32_t(knight->GetHandle()));
  g_strikes.clear();
  int hits = 0, ticks = 0;
  for (; ticks < 300; ++ticks) {
    const UnitSuborder* front = knight->orderController.GetFrontSuborder();
    Unit* target = front && knight->orderController.GetFrontSuborderType() == 12
                       ? GetUnitByHandle(front->GetDataUnitID())
                       : nullptr;
    const float before = target ? target->GetHealth() : 0.0f;
    const size_t strikes = g_strikes.size();
    Tick();
    size_t mine = 0;
    for (size_t i = strikes; i < g_strikes.size(); ++i) mine += g_strikes[i] == uint32_t(knight->GetHandle());
    const bool hit = target && target->GetHealth() < before;
    EXPECT_EQ(hit, mine == 1) << "tick " << ticks;
    hits += hit;
    if (hits >= 3) break;
  }
  EXPECT_EQ(hits, 3);
  // A swing lasts a second: never more than one strike in one.
  EXPECT_GE(ticks, 20);
}

// Frames drawn between the ticks animate the units' view copies at the
// render time; the simulation's models, and so the battle, do not notice.
TEST_F(UnitSimulationModel, FramesBetweenTicksChangeNothingTheSimulationHolds) {
  std::string alone;
  for (int t = 0; t < 60; ++t) {
    Tick();
    alone += Digest();
  }
  TearDown();
  SetUp();
  GameUnitView::Install();
  std::string drawn;
  uint32_t frame = 0;
  for (int t = 0; t < 60; ++t) {
    Tick();
    drawn += Digest();
    for (int f = 0; f < 1 + t % 7; ++f) UnitManager::UpdateVisuals(frame += 17 + uint32_t(t % 5) * 9);
  }
  GameUnitView::ReleaseModels();
  UnitViewServices::Reset();
  EXPECT_EQ(alone, drawn);
  EXPECT_NE(alone.find("|"), std::string::npos);
}

// The battle-gear triggers the swings raise (game state) come from the
// simulation's models at the ticks' game time: drawing at another frame rate
// between the ticks raises the same triggers at the same times.
std::string g_triggers;

std::string TriggersWithFrames(uint32_t framesPerTick, uint32_t frameMs) {
  g_triggers.clear();
  AnimationEventHooks hooks = AnimationEventHooks::Current();
  hooks.raiseGearTrigger = [](uint32_t owner, int32_t code) {
    g_triggers += std::to_string(owner) + ":" + std::to_string(code) + "@" +
                  std::to_string(GameClock::Instance().gameTime) + " ";
  };
  AnimationEventHooks::Install(hooks);
  WorldEventHandlers::Register();
  EXPECT_TRUE(ToolScriptExecutor::Init());  // the table takes the trigger handlers
  GameUnitView::Install();
  uint32_t frame = 0;
  for (int t = 0; t < 150; ++t) {
    GameClock::Instance().gameTime += 100;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(GameClock::Instance().gameTime);
    for (uint32_t f = 0; f < framesPerTick; ++f) UnitManager::UpdateVisuals(frame += frameMs);
  }
  GameUnitView::ReleaseModels();
  UnitViewServices::Reset();
  return g_triggers;
}

TEST_F(UnitSimulationModel, SwingsRaiseTheirGearTriggersAtTheSameTicksAtAnyFrameRate) {
  const std::string slow = TriggersWithFrames(1, 100);
  TearDown();
  SetUp();
  const std::string fast = TriggersWithFrames(7, 14);
  EXPECT_NE(slow.find(":28@"), std::string::npos) << "the swings raise trigger 28";
  EXPECT_EQ(slow, fast);
}

// The animation events see a unit through the game (its type's blood decals,
// whether its gear makes its footsteps ring) and switch its looped sound.
TEST_F(UnitSimulationModel, EventsSeeAndSwitchWhatTheirUnitsCarry) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  UnitTypeRecord& type = const_cast<UnitTypeRecord&>(*knight->unitType);
  EXPECT_EQ(type.bloodDecals[0], -1) << "the demo sheds no blood";
  type.bloodDecals[0] = 2;
  type.bloodDecals[2] = 5;
  AnimationEventServices::Install();
  const auto unitOf = AnimationEventHooks::Current().unitOf;
  ASSERT_NE(unitOf, nullptr);
  AnimationEventUnitView view;
  ASSERT_TRUE(unitOf(knight->GetHandle(), view));
  EXPECT_EQ(view.bloodDecals[0], 2);
  EXPECT_EQ(view.bloodDecals[1], -1);
  EXPECT_EQ(view.bloodDecals[2], 5);
  EXPECT_EQ(view.gearStepImpact, -1);
  ASSERT_TRUE(knight->AddBattleGear(47, false));
  ASSERT_TRUE(unitOf(knight->GetHandle(), view));
  EXPECT_EQ(view.gearStepImpact, 0);
  knight->RemoveBattleGear(47);
  // The loop-sound events switch the flag the unit's update plays its
  // looped sound by.
  const auto loop = AnimationEventHooks::Current().setLoopSound;
  ASSERT_NE(loop, nullptr);
  loop(knight->GetHandle(), false);
  EXPECT_EQ(knight->loopedSoundFlag, 0);
  loop(knight->GetHandle(), true);
  EXPECT_EQ(knight->loopedSoundFlag, 1);
  AnimationEventServices::Uninstall();
}

// The battle music reads the fighting from the local player's units through
// the audio services: with two more knights beside the demo's soldiers, at
// least four of player 0's units strike at once, and the walk reports each
// one's strike.
TEST_F(UnitSimulationModel, TheAudioWalkSeesFourOfThePlayersUnitsFighting) {
  for (float y : {28.0f, 32.0f}) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 18.0f;
    m.m[3][1] = y;
    ASSERT_NE(UnitManager::CreateUnit(m, 0, 1, 1.0f, UnitManager::kAnySlot, false, false), nullptr);
  }
  auto fighting = [] {
    GameAudioHooks::UnitWalk walk;
    int32_t type = -1;
    uint32_t count = 0, units = 0;
    while (GameAudioServices::Instance().NextPlayerUnit(0, walk, type) && ++units < 100)
      count += type >= UnitSuborder::kStrikeBuilding && type <= UnitSuborder::kStrikeUnitInPlace;
    return count;
  };
  EXPECT_EQ(fighting(), 0u);
  uint32_t most = 0;
  for (int t = 0; t < 100 && most < 4; ++t) {
    Tick();
    most = std::max(most, fighting());
  }
  EXPECT_GE(most, 4u);
}

// An effect on a unit is not seen while the unit is inside a building.
TEST_F(UnitSimulationModel, AUnitInABuildingConcealsItsEffects) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  EffectWorldServices::Install();
  EffectUnitView view;
  ASSERT_TRUE(EffectWorldHooks::Current().findUnit(knight->GetHandle(), view));
  EXPECT_FALSE(view.concealed);
  knight->garrisonBuilding = ObjectHandle(0x00200001u);
  ASSERT_TRUE(EffectWorldHooks::Current().findUnit(knight->GetHandle(), view));
  EXPECT_TRUE(view.concealed);
  knight->garrisonBuilding = object_handle::kNone;
  EffectWorldServices::Uninstall();
}

// A worker's orders show its load while it carries and the empty sack at its
// hip while it does not; the view model shows what they asked, per unit.
TEST_F(UnitSimulationModel, TheViewModelShowsTheLoadTheOrdersShow) {
  GameUnitView::Install();
  Unit* worker = Placed(0);
  Unit* other = Placed(1);
  ASSERT_NE(worker, nullptr);
  ASSERT_NE(other, nullptr);
  Tick();  // the units take up their animations
  uint32_t frame = 0;
  UnitManager::UpdateVisuals(frame += 16);
  ASSERT_GE(worker->currentAnimation, 0);
  const uint32_t load = kit::kDemoLoadShownFlag, spare = kit::kDemoLoadSpareFlag;
  EXPECT_FALSE(GameUnitView::SubModelShown(*worker, load)) << "nothing is carried at first";
  EXPECT_TRUE(GameUnitView::SubModelShown(*worker, spare));
  GameUnitView::ShowSubModels(*worker, load, true);
  GameUnitView::ShowSubModels(*worker, spare, false);
  UnitManager::UpdateVisuals(frame += 16);
  EXPECT_TRUE(GameUnitView::SubModelShown(*worker, load));
  EXPECT_FALSE(GameUnitView::SubModelShown(*worker, spare));
  EXPECT_FALSE(GameUnitView::SubModelShown(*other, load)) << "another unit carries nothing";
  // After the delivery both are hidden.
  GameUnitView::ShowSubModels(*worker, load, false);
  UnitManager::UpdateVisuals(frame += 16);
  EXPECT_FALSE(GameUnitView::SubModelShown(*worker, load));
  EXPECT_FALSE(GameUnitView::SubModelShown(*worker, spare));
  GameUnitView::ReleaseModels();
  UnitViewServices::Reset();
}

// The drawing's copy of each unit's model wears the pouch the unit's own copy
// drew for, and a unit re-typed in its slot (its handle kept) gets its new
// type's model and parts drawn anew.
TEST_F(UnitSimulationModel, TheViewModelWearsTheUnitsPartsAndIsRebuiltForANewType) {
  GameUnitView::Install();
  Tick();
  uint32_t frame = 0;
  UnitManager::UpdateVisuals(frame += 16);
  const uint32_t pouch = kit::kDemoOptionalPartFlag;
  auto worn = [](const Unit& u) {
    const Z_ModelInstance* m = u.GetModel();
    for (uint32_t i = 0; m && i < m->GetSubModelCount(); ++i)
      if (m->GetModelData()->subModels[i].head.mask1 & kit::kDemoOptionalPartFlag) return m->IsSubModelVisible(i);
    return false;
  };
  int units = 0;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    if (!u.GetModel()) continue;
    ++units;
    EXPECT_EQ(GameUnitView::SubModelShown(u, pouch), worn(u)) << "type " << u.GetTypeId();
  }
  EXPECT_GT(units, 0);
  // Re-typed until its draw changes what it wears.
  Unit* u = Placed(0);
  ASSERT_NE(u, nullptr);
  const bool before = worn(*u);
  ASSERT_EQ(GameUnitView::SubModelShown(*u, pouch), before);
  int32_t type = u->GetTypeId();
  for (int i = 0; i < 40 && worn(*u) == before; ++i) {
    type = type == 0 ? 1 : 0;
    ASSERT_EQ(UnitManager::ChangeUnitTypeOrOwner(u, type, u->GetOwner(), -1, false), u);
  }
  ASSERT_NE(worn(*u), before);
  UnitManager::UpdateVisuals(frame += 16);
  EXPECT_EQ(GameUnitView::SubModelShown(*u, pouch), worn(*u));
  GameUnitView::ReleaseModels();
  UnitViewServices::Reset();
}

// The survivors of each side that can still fight (workers and healers
// aside): "p0 N p1 M".
std::string FightersLeft() {
  int alive[2] = {0, 0};
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    const UnitTypeRecord* t = u.unitType;
    if (u.IsDeadOrDying() || !t || t->workerFlag || t->healerFlag || u.GetOwner() < 0 || u.GetOwner() > 1) continue;
    ++alive[u.GetOwner()];
  }
  return "p0 " + std::to_string(alive[0]) + " p1 " + std::to_string(alive[1]);
}

// The squads fight until one side has no fighter left (or two minutes of
// game time): each tick's digest, then the survivors. With `drawn`, frames
// are drawn between the ticks at a pacing of its own.
std::string FightToTheEnd(bool drawn) {
  std::string text;
  uint32_t frame = 0;
  for (int t = 0; t < 1200; ++t) {
    GameClock::Instance().gameTime += 100;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(GameClock::Instance().gameTime);
    text += Digest();
    if (drawn)
      for (int f = 0; f < 1 + t % 5; ++f) UnitManager::UpdateVisuals(frame += 13 + uint32_t(t % 3) * 11);
    const std::string left = FightersLeft();
    if (left.find(" 0") != std::string::npos) return text + "ended at tick " + std::to_string(t) + " " + left;
  }
  return text + "not ended " + FightersLeft();
}

// The map's squads fight to the end on their own; another process, with the
// other local slot and frames drawn between the ticks, fights the same
// battle: the same ticks and the same survivors.
TEST_F(UnitSimulationModel, TheDemoSquadsFightToTheEndAlikeInTwoProcesses) {
  const std::vector<uint8_t> child = RunInChild([] {
    PlayerManager::SetLocalPlayerIndex(1);
    GameUnitView::Install();
    const std::string text = FightToTheEnd(true);
    GameUnitView::ReleaseModels();
    UnitViewServices::Reset();
    return std::vector<uint8_t>(text.begin(), text.end());
  });
  PlayerManager::SetLocalPlayerIndex(0);
  const std::string mine = FightToTheEnd(false);
  ASSERT_FALSE(child.empty());
  const std::string theirs(child.begin(), child.end());
  const size_t end = mine.rfind('\n');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(mine.substr(end + 1).rfind("ended at tick", 0), 0u) << mine.substr(end + 1);
  EXPECT_EQ(mine.substr(end + 1), theirs.substr(theirs.rfind('\n') + 1));
  EXPECT_TRUE(mine == theirs) << "the processes' ticks differ";
}

}  // namespace

namespace {

// The walk cycle of the demo unit model carries its root one unit forward in
// one second: measured on the simulation model, with no event fired, and the
// unit's own animation plays on afterwards.
TEST_F(UnitSimulationModel, AnAnimationCycleIsMeasuredOnTheSimulationModel) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  const auto cycle = UnitManagerServices::Get().animationCycle;
  ASSERT_NE(cycle, nullptr);
  Tick();
  const int32_t playing = knight->currentAnimation;
  g_strikes.clear();
  float distance = 0.0f, duration = 0.0f;
  ASSERT_TRUE(cycle(*knight, 0, distance, duration));
  EXPECT_FLOAT_EQ(duration, 1.0f);
  EXPECT_NEAR(distance, 1.0f * knight->scale.y, 0.01f);
  EXPECT_TRUE(cycle(*knight, 2, distance, duration)) << "the swing";
  EXPECT_NEAR(distance, 0.0f, 1e-4f) << "the swing stands";
  EXPECT_TRUE(g_strikes.empty()) << "measuring fires no event";
  EXPECT_FALSE(cycle(*knight, 50, distance, duration)) << "an id the model lacks";
  Tick();
  EXPECT_EQ(knight->currentAnimation, playing);
  EXPECT_TRUE(knight->GetModel()->IsAnimationPlaying()) << "the model plays the unit's animation again";
}

// The game tells a unit which ids its model holds and follows the animation
// records' fallbacks for the others: the demo model has no death with an
// effect (27), whose record leads to the ordinary death, which the model
// plays. A chain of two is followed; a loop, or a link to an id without a
// record, ends with none and nothing plays; a unit without the game's model
// plays the id as asked.
TEST_F(UnitSimulationModel, AnIdTheModelLacksPlaysItsFallback) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  Z_ModelInstance* model = knight->GetModel();
  ASSERT_NE(model, nullptr);
  ASSERT_FALSE(model->HasAnimationSet(27));
  const uint32_t now = GameClock::Instance().gameTime;
  ASSERT_TRUE(knight->PlayAnimation(27, -1, now, false));
  EXPECT_EQ(knight->currentAnimation, 26);
  Z_Vector root;
  UnitTickServices::Get().advanceModel(*knight, now + 100, root);
  EXPECT_EQ(model->GetAnimationSet(), 26) << "the model plays the fallback";

  auto record = [](int32_t id) { return const_cast<Table57Record*>(GetAnimationRecord(id)); };
  for (int32_t id : {42, 41, 44, 45, 47}) ASSERT_FALSE(model->HasAnimationSet(id)) << id;
  record(42)->fallbackId = 41;
  record(41)->fallbackId = 35;
  record(44)->fallbackId = 45;
  record(45)->fallbackId = 44;
  record(47)->fallbackId = 150;  // past the table
  const struct {
    int32_t id, want;
  } cases[] = {{42, 35}, {44, -1}, {47, -1}, {35, 35}, {3, 2}};
  for (const auto& c : cases) EXPECT_EQ(knight->MapAnimationId(c.id), c.want) << c.id;
  EXPECT_FALSE(knight->PlayAnimation(44, -1, now, false));
  EXPECT_EQ(knight->currentAnimation, 26) << "nothing played";
  knight->SetModel(nullptr);
  EXPECT_EQ(knight->MapAnimationId(44), 44);
  knight->SetModel(model);
}

// The ground under a unit raises its record's first effect while the
// record of the unit's animation asks for it.
TEST_F(UnitSimulationModel, TheAnimationRecordAsksForTheGroundsFirstEffect) {
  const auto first = UnitTickServices::Get().animationUsesFirstGroundEffect;
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first(26)) << "no demo record asks";
  const_cast<Table57Record*>(GetAnimationRecord(26))->firstGroundEffect = 1;
  EXPECT_TRUE(first(26));
  EXPECT_FALSE(first(150)) << "no record";
  EXPECT_FALSE(first(-1));
}

// The animation motion is what the playing cycle moves the model's root, per
// millisecond: the knight's walk carries it 1.0 forward (scaled) in 1.0 s, its
// swing stands, and a unit whose model plays nothing has none.
TEST_F(UnitSimulationModel, TheAnimationMotionIsTheRootMotionOfThePlayingCyclePerMillisecond) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  Z_ModelInstance* model = knight->GetModel();
  ASSERT_NE(model, nullptr);
  struct Case {
    int32_t set;
    float forward;  // per millisecond, before the model's scale
  } cases[] = {{0, 1.0f / 1000.0f}, {2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    model->PlayAnimationSet(c.set, GameClock::Instance().gameTime, false, false, true);
    knight->UpdateAnimationMotion();
    EXPECT_NEAR(knight->animationMotion.y, c.forward * model->GetScale().y, 1e-6f);
    EXPECT_EQ(knight->animationMotionForward, knight->animationMotion.y);
    EXPECT_NEAR(knight->animationMotion.x, 0.0f, 1e-6f);
  }
  model->StopAnimation(false);
  knight->UpdateAnimationMotion();
  EXPECT_EQ(knight->animationMotionForward, 0.0f);
  knight->SetModel(nullptr);
  knight->UpdateAnimationMotion();
  EXPECT_EQ(knight->animationMotion.y, 0.0f) << "no model";
  knight->SetModel(model);
}

// The point under the model is the unit's position moved by the root motion
// of the model's last advance, turned by the unit's orientation: a tenth of
// the walk's 1.0 forward after 100 ms, nothing while it swings in place, and
// the position itself without a model.
TEST_F(UnitSimulationModel, ThePointUnderTheModelFollowsItsRootMotion) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  Z_ModelInstance* model = knight->GetModel();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(UnitOrderServices::Get().animationMotion, nullptr);
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, 1.0f, knight->orientation, 90.0f);
  const uint32_t now = GameClock::Instance().gameTime;
  struct Case {
    int32_t set;
    float forward;  // before the model's scale
  } cases[] = {{0, 0.1f}, {2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    model->PlayAnimationSet(c.set, now, false, false, true);
    model->UpdateAnimation(now + 100, false, false, -1);
    const Z_Vector under = UnitOrderServices::PointUnderModel(*knight);
    // A quarter turn about z carries the model's forward (y) onto -x.
    EXPECT_NEAR(under.x, knight->position.x - c.forward * model->GetScale().y, 1e-4f);
    EXPECT_NEAR(under.y, knight->position.y, 1e-4f);
    Z_Vector root;
    Z_Quaternion turn;
    model->GetRootMotion(root, turn, true);
    EXPECT_NEAR(under.z, knight->position.z + root.z, 1e-4f) << "the walk's bob stays upright";
  }
  knight->SetModel(nullptr);
  const Z_Vector bare = UnitOrderServices::PointUnderModel(*knight);
  EXPECT_EQ(bare.x, knight->position.x) << "no model";
  knight->SetModel(model);
}

// The model's duration factor is the second value of the unit's model
// resource: a positive finite value is taken; the demo's unset 0, a negative
// value or NaN leave each caller its own default.
TEST_F(UnitSimulationModel, TheDurationFactorComesFromTheModelResourceOrTheCallersDefault) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  auto* record = const_cast<ModelResourceRecord*>(GetModelResourceRecord(knight->unitType->field3));
  ASSERT_NE(record, nullptr);
  const float saved = record->durationFactor;
  EXPECT_EQ(saved, 0.0f) << "the demo sets none";
  struct Case {
    float value, expected;
  } cases[] = {{0.0f, 0.5f}, {0.75f, 0.75f}, {-1.0f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    record->durationFactor = c.value;
    EXPECT_EQ(UnitOrderServices::ModelDurationFactor(*knight, 0.5f), c.expected);
  }
  record->durationFactor = saved;
  EXPECT_EQ(UnitOrderServices::ModelDurationFactor(*knight, 1.0f), 1.0f) << "the flight's own default";
}

// What the order controller asks of the model: the walk's length (1 s) and
// none for an id the model lacks; lying in wait lets the looping walk stop at
// its cycle's end; a resting body's animation holds still; the end of a
// pause lets it run on from where it stood.
TEST_F(UnitSimulationModel, TheControllerTimesFinishesHoldsAndRestartsTheModel) {
  Unit* knight = Placed(1);
  ASSERT_NE(knight, nullptr);
  Tick();
  Z_ModelInstance* model = knight->GetModel();
  ASSERT_NE(model, nullptr);
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_TRUE(o.animationSeconds && o.finishAnimation && o.setAnimationPosition && o.holdModelTimelines &&
              o.restartAnimation);
  float seconds = 0.0f;
  ASSERT_TRUE(o.animationSeconds(*knight, 0, seconds));
  EXPECT_FLOAT_EQ(seconds, 1.0f);
  EXPECT_FALSE(o.animationSeconds(*knight, 50, seconds));
  EXPECT_FALSE(o.animationSeconds(*knight, -1, seconds));

  model->PlayAnimationSet(0, GameClock::Instance().gameTime, false, false, true);
  EXPECT_FALSE(model->IsAnimationStopping()) << "the walk loops";
  o.setAnimationPosition(*knight, 0.0f);
  o.finishAnimation(*knight);
  EXPECT_TRUE(model->IsAnimationStopping());
  // Held, the walk stays where it stood while the clock runs on; restarted
  // at the clock's time, it runs on from there.
  const uint32_t now = GameClock::Instance().gameTime;
  model->UpdateAnimation(now + 250, false, false, -1);
  o.holdModelTimelines(*knight, true);
  const float held = model->GetAnimationPosition();
  model->UpdateAnimation(now + 500, false, false, -1);
  EXPECT_EQ(model->GetAnimationPosition(), held);
  GameClock::Instance().gameTime = now + 500;
  o.restartAnimation(*knight);
  GameClock::Instance().gameTime = now;
  EXPECT_TRUE(model->IsAnimationPlaying());
  model->UpdateAnimation(now + 600, false, false, -1);
  EXPECT_NEAR(model->GetAnimationPosition(), held + 0.1f, 1e-4f) << "on from where it stood";
}

}  // namespace
