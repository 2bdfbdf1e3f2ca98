// The computer players in saved games: the profile list, each computer
// player's record and its war parties written, parsed and restored, and the
// damaged forms refused before anything changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "buildings/PlaceOfPowerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "tests/ai/AIQueryFixture.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedGame.h"

namespace computer_players_save {

using namespace aifix;

uint32_t g_now = 0;

Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }

class ComputerPlayersSave : public World {
 protected:
  void SetUp() override {
    // The world seeds the synchronised generators; other tests of this
    // program expect them as they were.
    generators_[0] = SynchronisedRandoms::General();
    for (int i = 0; i < SynchronisedRandoms::kPurposeCount; ++i) generators_[i + 1] = *SynchronisedRandoms::PurposeAt(i);
    World::SetUp();
    ASSERT_TRUE(WarPartyOrderPool::CreatePools());
    AIProfileList::Instance().Build();
    for (int32_t p : {0, 1, 2, 3}) PlayerManager::players[p].active = 1;
    for (int32_t p : {2, 3}) PlayerManager::players[p].computer = 1;
    PlayerManager::players[2].startPosition = P(100.0f, 100.0f);
    PlayerManager::players[3].startPosition = P(400.0f, 400.0f);
    ASSERT_TRUE(AIManager::Create());
    g_now = 5000;
    AIServices::Get().gameTime = [] { return g_now; };
    Z_ByteWriter table;
    header_.Save(table);
    SaveGameHeader::current = &header_;
    // The shell's hook: the profile records' versions from the table.
    AIProfileList::tableWord = &SaveGameHeader::Word;
    SaveGameBlocks::ClearFailure();
  }
  void TearDown() override {
    SaveGameHeader::current = nullptr;
    AIProfileList::tableWord = nullptr;
    AIManager::DiscardParsedBlock();
    AIManager::Destroy();
    WarPartyOrderPool::FreePools();
    AIProfileList::Instance().Build();
    World::TearDown();
    SynchronisedRandoms::General() = generators_[0];
    for (int i = 0; i < SynchronisedRandoms::kPurposeCount; ++i) *SynchronisedRandoms::PurposeAt(i) = generators_[i + 1];
  }

  // Two computer players: 3 plain, 2 with a custom profile, changed switches,
  // bases, requests and a deployed party with orders, actions, a patrol, an
  // attached party, a dead member and past parties' stats.
  void Populate() {
    AIProfileList& list = AIProfileList::Instance();
    const uint32_t custom = list.AddProfile(Z_String(u"UnNamed(1)"), 3, 0.25f, 0.75f, 0.125f, 1.0f, false, true);
    ASSERT_TRUE(AIManager::AddAI(3));
    ASSERT_TRUE(AIManager::AddAI(2));
    ai = AIManager::GetAIPlayer(2);
    ASSERT_TRUE(ai->SetProfileIndex(int32_t(custom)));
    ai->SetSwitch(AIPlayer::kExpansion, false);
    ai->SetSwitch(AIPlayer::kFreeTraining, true);
    ai->SetUnitTypeTraining(kArcher, false);
    ai->oreExhausted = 1;
    ai->updatedOnce = 1;
    ai->strategyState = AIPlayer::kAttacking;
    ai->targetPlayer = 0;
    ai->purchaseGoal.heroType = kHero;
    ai->purchaseGoal.gear[1] = 7;
    ai->purchaseGoal.cost = 40;
    ai->purchaseGoal.tail = 9;
    AIPlayer::Base base;
    base.position = P(150.0f, 160.0f);
    base.alarm = 1;
    ai->AddBase(base);
    ai->economy.oreMinersWanted = 7;
    ai->baseDefense.homeAlarm = 1;
    ai->warParties.SetMaxUnitsPerParty(kSoldier, 12);
    WarPartyStats stats;
    stats.block[0] = 4;
    stats.damageDealt = 250.0f;
    stats.bytes[1] = 1;
    ai->warParties.AddToHistory(stats);
    stats.block[3] = 2;
    ai->warParties.AddToHistory(stats);
    ai->latestEnemyRegion = nullptr;

    // Party 0 is taken and let go, so that the parties in use are 1 and 2.
    WarParty* first = ai->warParties.Create();
    ai->warParties.Release(*first);
    lead = ai->warParties.Create();
    ASSERT_TRUE(lead);
    lead->spec.type = 3;
    lead->spec.source = 2;
    Unit* a = MakeUnit(kSoldier, 2, 200.0f, 100.0f);
    Unit* b = MakeUnit(kSoldier, 2, 202.0f, 100.0f);
    lead->AddUnit(*a);
    lead->AddUnit(*b);
    Building* barracks = MakeBuilding(5, 2, 110.0f, 110.0f);
    ASSERT_TRUE(barracks);
    // A member whose unit is gone, waiting on a building.
    WarPartyMember gone;
    gone.unit = 0x00070007u;
    gone.pendingSource = barracks->GetHandle();
    gone.unitType = kArcher;
    gone.role = 2;
    lead->Deploy(true, g_now);
    lead->members.AddTail(gone);
    ai->warParties.deployCount = 3;
    WarPartyOrderPool::IssueMove(*lead, P(300.0f, 120.0f), 1, 0, 0, 1);
    WarPartyOrderPool::IssueAttackWithFocus(*lead, P(320.0f, 130.0f), 15.5f, 0, 1, 0, 0);
    WarPartyPatrolPoint point;
    point.position = P(10.0f, 20.0f);
    lead->queue.patrolPoints.AddTail(point);
    point.position = P(30.0f, 40.0f);
    point.flagB = 1;
    lead->queue.patrolPoints.AddTail(point);
    lead->queue.currentPatrolPoint = 1;
    lead->AddAttackFocusType(AttackFocusEntry{AI_FOCUS_BUILDING_TYPE, 0, -1, 5});
    lead->route.AddTail(WarPartyRouteWaypoint{P(250.0f, 110.0f), 1, -1});
    lead->gatheredFraction = 0.5f;
    lead->readyTime = 4321;
    // A party attached to it, made after the deploy (which lets undeployed
    // parties go).
    flank = ai->warParties.Create();
    ASSERT_TRUE(flank);
    flank->parent = lead;
    lead->children.Add(flank);
    // The deploy ran a nested update, which took its own snapshot and
    // served the queue: these come last.
    ai->snapshot = AIPlayer::Snapshot{120, 340, 5, 17};
    ai->AddUnitRequest(kSoldier, -1, P(101.0f, 99.0f), 4, 2, 3, 60.0f);
    ai->AddBuildingRequest(5, 0, P(120.0f, 130.0f), 6, -1, 0, 90.0f);
    ai->AddTechniqueRequest(2, 7, -1, 1, 30.0f);
    AIManager::SetRoundRobin(4, 4950);
  }

  std::vector<uint8_t> Save() {
    Z_ByteWriter out;
    EXPECT_TRUE(AIManager::SaveBlock(out));
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
  }
  bool Parse(const std::vector<uint8_t>& bytes) {
    SaveGameBlocks::ClearFailure();
    Z_ByteReader in(bytes.data(), bytes.size());
    return AIManager::ParseBlock(in) && in.AtEnd();
  }
  bool Load(const std::vector<uint8_t>& bytes) { return Parse(bytes) && AIManager::RestoreBlock(); }

  SaveGameHeader header_;
  Z_Random generators_[SynchronisedRandoms::kPurposeCount + 1];

 public:
  AIPlayer* ai = nullptr;
  WarParty* lead = nullptr;
  WarParty* flank = nullptr;
};

TEST_F(ComputerPlayersSave, EveryProfileComputerPlayerAndWarPartyComesBackAndSavesAlike) {
  SaveGameContinuity::ClearAll();
  AIManager::RegisterSavedGameContinuity();
  Populate();
  const uint32_t profiles = AIProfileList::Instance().Count();
  const std::vector<uint8_t> saved = Save();
  Z_ByteWriter continuity;
  SaveGameContinuity::Write(continuity, 0);
  // A member whose unit is gone comes back without it; the rest as it was.
  lead->members.Tail()->value.unit = object_handle::kNone;
  const uint64_t hash = AIManager::StateHash();
  // The running battle's players change; the load puts the saved ones back.
  AIManager::Create();
  AIProfileList::Instance().Build();
  // As the loader does: the parse walk reads the continuity record too, then
  // the block restores (taking the stored order records), then the record.
  Z_ByteReader in(continuity.Data(), continuity.Size());
  ASSERT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
  ASSERT_TRUE(Load(saved)) << SaveGameBlocks::FailedCheck();
  ASSERT_TRUE(SaveGameContinuity::Restore()) << SaveGameContinuity::FailedCheck();
  SaveGameContinuity::Discard();
  EXPECT_EQ(Save(), saved);
  EXPECT_EQ(AIManager::StateHash(), hash);
  Z_ByteWriter again;
  SaveGameContinuity::Write(again, 0);
  SaveGameContinuity::ClearAll();
  EXPECT_TRUE(again.Size() == continuity.Size() &&
              std::memcmp(again.Data(), continuity.Data(), continuity.Size()) == 0);
  ASSERT_EQ(AIProfileList::Instance().Count(), profiles);
  const AIProfile* custom = AIProfileList::Instance().GetProfile(profiles - 1);
  EXPECT_EQ(custom->id, profiles - 1);
  EXPECT_EQ(custom->difficulty, 3);
  EXPECT_EQ(custom->tactics, 0.75f);
  EXPECT_EQ(custom->usesBattleGear, 0);
  // The players in their order of addition, with their switches and figures.
  ASSERT_EQ(AIManager::ActiveCount(), 2u);
  EXPECT_EQ(AIManager::ActiveAt(0)->playerIndex, 3);
  AIPlayer& two = *AIManager::ActiveAt(1);
  EXPECT_EQ(two.profileIndex, int32_t(profiles - 1));
  EXPECT_FALSE(two.IsSwitchOn(AIPlayer::kExpansion));
  EXPECT_TRUE(two.IsSwitchOn(AIPlayer::kFreeTraining));
  EXPECT_FALSE(two.MayTrainUnitType(kArcher));
  EXPECT_EQ(two.snapshot.population, 17u);
  EXPECT_EQ(two.oreExhausted, 1);
  EXPECT_EQ(two.purchaseGoal.gear[1], 7);
  EXPECT_EQ(two.purchaseGoal.tail, 9);
  ASSERT_EQ(two.BaseCount(), 1u);
  EXPECT_EQ(two.BaseAt(0).position.y, 160.0f);
  ASSERT_EQ(two.RequestCount(), 3u);
  EXPECT_EQ(two.RequestAt(0).kind, AIRequest::kBuilding);
  EXPECT_EQ(two.RequestAt(2).extra1, -1);
  EXPECT_EQ(two.RequestAt(1).priority, 60.0f);
  EXPECT_EQ(two.BaseAt(0).alarm, 1);
  EXPECT_EQ(two.economy.oreMinersWanted, 7u);
  EXPECT_EQ(AIManager::Cursor(), 4);
  EXPECT_EQ(AIManager::LastUpdateTime(), 4950u);
  // The war parties with their ids, links, orders, patrol and members.
  WarPartyManager& m = two.warParties;
  EXPECT_EQ(m.deployCount, 3u);
  EXPECT_EQ(m.GetMaxUnitsPerParty(kSoldier), 12u);
  ASSERT_EQ(m.History().Count(), 2u);
  EXPECT_EQ(m.History().Head()->value.block[3], 2);
  ASSERT_EQ(m.ActiveCount(), 2u);
  WarParty* l = m.FindWarParty(1);
  WarParty* f = m.FindWarParty(2);
  ASSERT_TRUE(l && f);
  EXPECT_EQ(f->parent, l);
  ASSERT_EQ(l->children.Count(), 1u);
  EXPECT_EQ(l->children.Head()->value, f);
  EXPECT_EQ(l->deployed, 1);
  EXPECT_EQ(l->queue.party, l);
  ASSERT_EQ(l->queue.orders.Count(), 3u);
  for (auto* n = l->queue.orders.Head(); n; n = n->next) EXPECT_EQ(n->value->party, l);
  EXPECT_EQ(l->queue.orders.Head()->value->GetPosition().x, 300.0f);
  EXPECT_EQ(l->queue.orders.Head()->next->value->GetRadius(), 15.5f);
  EXPECT_EQ(l->queue.currentPatrolPoint, 1);
  ASSERT_EQ(l->members.Count(), 3u);
  // The dead member keeps its slot and building, its unit none.
  const WarPartyMember& gone = l->members.Tail()->value;
  EXPECT_EQ(gone.unit, object_handle::kNone);
  EXPECT_NE(gone.pendingSource, object_handle::kNone);
  EXPECT_EQ(gone.role, 2);
  EXPECT_EQ(l->readyTime, 4321u);
  // The free list keeps its order: 3..15, then 0 (let go before the save).
  uint32_t ids[WarPartyManager::kPartyCount];
  ASSERT_EQ(m.FreeIds(ids, WarPartyManager::kPartyCount), 14u);
  EXPECT_EQ(ids[0], 3u);
  EXPECT_EQ(ids[13], 0u);
}

// Each computer player comes back in the slot it had, and the free slots in
// their order, through the continuity record: slots taken after a removal
// are not the first ones a fresh manager hands out.
TEST_F(ComputerPlayersSave, TheComputerPlayersKeepTheirSlots) {
  SaveGameContinuity::ClearAll();
  AIManager::RegisterSavedGameContinuity();
  PlayerManager::players[1].computer = 1;
  ASSERT_TRUE(AIManager::AddAI(1));
  AIManager::RemoveAll();  // slot 0 goes to the end of the free list
  Populate();
  const auto slots = [](bool active) {
    std::vector<uint32_t> out(AIManager::kSlotCount);
    out.resize(active ? AIManager::ActiveSlots(out.data(), uint32_t(out.size()))
                      : AIManager::FreeSlots(out.data(), uint32_t(out.size())));
    return out;
  };
  ASSERT_EQ(slots(true), (std::vector<uint32_t>{1, 2}));
  const std::vector<uint32_t> free = slots(false);
  ASSERT_EQ(free, (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 0}));
  const std::vector<uint8_t> saved = Save();
  Z_ByteWriter continuity;
  SaveGameContinuity::Write(continuity, 0);
  const auto load = [&](const std::vector<uint8_t>& block) {
    AIManager::Create();
    Z_ByteReader in(continuity.Data(), continuity.Size());
    EXPECT_TRUE(SaveGameContinuity::Parse(in)) << SaveGameContinuity::FailedCheck();
    const bool ok = Load(block) && SaveGameContinuity::Restore();
    SaveGameContinuity::Discard();
    return ok;
  };
  ASSERT_TRUE(load(saved)) << SaveGameBlocks::FailedCheck() << SaveGameContinuity::FailedCheck();
  EXPECT_EQ(slots(true), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(slots(false), free);
  EXPECT_EQ(AIManager::ActiveAt(0)->playerIndex, 3);
  Z_ByteWriter again;
  SaveGameContinuity::Write(again, 0);
  EXPECT_TRUE(again.Size() == continuity.Size() &&
              std::memcmp(again.Data(), continuity.Data(), continuity.Size()) == 0);

  // A block of more players than the record holds slots for fails by name.
  ASSERT_TRUE(AIManager::AddAI(1));
  const std::vector<uint8_t> more = Save();
  EXPECT_FALSE(load(more));
  EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "the stored computer-player slots do not match the block");
  SaveGameContinuity::ClearAll();
}

// A place of power made after the computer players last listed them (a
// script's, in a running battle) stays unknown to them after a load, as it
// was when the game was saved: the battle load's late listing keeps the
// restored list, and the block saves again as it was read.
TEST_F(ComputerPlayersSave, ARestoredPlacesOfPowerListStaysAsSaved) {
  Populate();
  Building* hall = MakeBuilding(kHall, 0, 250.0f, 250.0f);
  ASSERT_TRUE(hall);
  ASSERT_TRUE(PlaceOfPowerManager::CreateAtBuilding(0, hall->GetHandle()));
  const size_t listed = ai->mapAnalysis.PlacesOfPower().size();
  const std::vector<uint8_t> saved = Save();
  ASSERT_TRUE(Load(saved)) << SaveGameBlocks::FailedCheck();
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i) AIManager::ActiveAt(i)->mapAnalysis.PlacesOfPowerReady(true);
  EXPECT_EQ(AIManager::GetAIPlayer(2)->mapAnalysis.PlacesOfPower().size(), listed);
  EXPECT_EQ(Save(), saved);
  // A fresh level's players list it, with its holder.
  AIManager::GetAIPlayer(2)->mapAnalysis.PlacesOfPowerReady(false);
  ASSERT_EQ(AIManager::GetAIPlayer(2)->mapAnalysis.PlacesOfPower().size(), listed + 1);
  EXPECT_EQ(AIManager::GetAIPlayer(2)->mapAnalysis.PlacesOfPower().back().building, hall->GetHandle());
}

// The edge cases of the stored form, each on a fresh save and load.
TEST_F(ComputerPlayersSave, EdgeCases) {
  // No computer players: the profile list, a count of 0, the cursor and the time.
  AIManager::SetRoundRobin(2, 77);
  const std::vector<uint8_t> empty = Save();
  ASSERT_TRUE(Load(empty)) << SaveGameBlocks::FailedCheck();
  EXPECT_EQ(AIManager::ActiveCount(), 0u);
  EXPECT_EQ(AIManager::Cursor(), 2);
  Z_ByteWriter profiles;
  AIProfileList::Instance().Save(profiles, false);
  ASSERT_EQ(empty.size(), profiles.Size() + 12);
  EXPECT_EQ(empty[profiles.Size()], 0);

  // A current waypoint that matches no entry of the list comes back as none:
  // the stored current point (30, 40) moved to x 31, the last 30.0f of the block.
  Populate();
  std::vector<uint8_t> unmatched = Save();
  const float thirty = 30.0f, other = 31.0f;
  size_t last = 0;
  for (size_t i = 0; i + 4 <= unmatched.size(); ++i)
    if (std::memcmp(&unmatched[i], &thirty, 4) == 0) last = i;
  ASSERT_NE(last, 0u);
  std::memcpy(&unmatched[last], &other, 4);
  ASSERT_TRUE(Load(unmatched)) << SaveGameBlocks::FailedCheck();
  EXPECT_EQ(AIManager::GetAIPlayer(2)->warParties.FindWarParty(1)->queue.currentPatrolPoint, -1);
  EXPECT_EQ(AIManager::GetAIPlayer(2)->warParties.FindWarParty(1)->queue.patrolPoints.Count(), 2u);
}

// Every fault of the stored form fails the parse with its check named, and
// nothing of the running computer players changes.
TEST_F(ComputerPlayersSave, DamagedFormsAreRefusedWithTheirCheck) {
  Populate();
  const std::vector<uint8_t> good = Save();
  struct Case {
    const char* check;
    void (*damage)(ComputerPlayersSave&);
    void (*undo)(ComputerPlayersSave&);
  };
  const Case cases[] = {
      {"the computer-player profile list does not load",
       [](ComputerPlayersSave&) { AIProfileList::Instance().GetProfile(0u)->difficulty = 4; },
       [](ComputerPlayersSave&) { AIProfileList::Instance().GetProfile(0u)->difficulty = 1; }},
      {"the computer-player profile list does not load",
       [](ComputerPlayersSave&) {
         AIProfileList::Instance().GetProfile(0u)->scouting = std::numeric_limits<float>::quiet_NaN();
       },
       [](ComputerPlayersSave&) { AIProfileList::Instance().GetProfile(0u)->scouting = 0.5f; }},
      {"a computer player's profile index is past the profile list",
       [](ComputerPlayersSave& t) { t.ai->profileIndex = 40; },
       [](ComputerPlayersSave& t) { t.ai->profileIndex = 1; }},
      {"a war party's order type is outside 0..11",
       [](ComputerPlayersSave& t) { t.lead->queue.orders.Head()->value->type = 12; },
       [](ComputerPlayersSave& t) { t.lead->queue.orders.Head()->value->type = WarPartyOrder::kMove; }},
      {"a war party's action type is outside 0..9",
       [](ComputerPlayersSave& t) { t.lead->queue.actions.Head()->value->type = 10; },
       [](ComputerPlayersSave& t) { t.lead->queue.actions.Head()->value->type = WarPartyOrder::kHold; }},
      {"a war party's order names another player or war party",
       [](ComputerPlayersSave& t) { t.lead->queue.orders.Head()->value->partyId = 2; },
       [](ComputerPlayersSave& t) { t.lead->queue.orders.Head()->value->partyId = 1; }},
      {"a war party is attached to no war party of its computer player",
       [](ComputerPlayersSave& t) { t.flank->parent = t.ai->warParties.GetPoolEntry(9); },
       [](ComputerPlayersSave& t) { t.flank->parent = t.lead; }},
      {"an attached war party names no war party of its player",
       [](ComputerPlayersSave& t) { t.lead->children.Head()->value = t.ai->warParties.GetPoolEntry(9); },
       [](ComputerPlayersSave& t) { t.lead->children.Head()->value = t.flank; }},
  };
  for (const Case& c : cases) {
    c.damage(*this);
    const std::vector<uint8_t> bad = Save();
    c.undo(*this);
    ASSERT_FALSE(Parse(bad)) << c.check;
    EXPECT_STREQ(SaveGameBlocks::FailedCheck(), c.check);
  }
  ASSERT_EQ(Save(), good);
  // Versions the table may not hold.
  const struct {
    uint32_t word, value;
    const char* check;
  } versions[] = {{50, 9, "the computer-player version is outside 1..8"},
                  {58, 6, "the war-party version is outside 1..5"},
                  {59, 4, "the war-party manager version is outside 1..3"},
                  {72, 2, "the waypoint version is not 1"}};
  for (const auto& v : versions) {
    const uint32_t kept = header_.words[v.word];
    header_.words[v.word] = v.value;
    EXPECT_FALSE(Parse(good)) << v.check;
    EXPECT_STREQ(SaveGameBlocks::FailedCheck(), v.check);
    header_.words[v.word] = kept;
  }
  // Every cut fails, and the running players stay as they were.
  const uint64_t hash = AIManager::StateHash();
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    ASSERT_FALSE(Parse(cut)) << n;
  }
  EXPECT_EQ(AIManager::StateHash(), hash);
  EXPECT_TRUE(Parse(good));
}

// The kit's block in older versions and damaged forms: the table's words
// follow the form, as a loaded file's would.
class ComputerPlayersKitForms : public ComputerPlayersSave {
 protected:
  bool ParseKit(const kit::ComputerPlayersBlockDesc& d) {
    const std::pair<uint32_t, uint32_t> words[] = {
        {50, d.playerVersion},  {51, d.placementVersion},   {53, d.mapVersion},     {54, d.profileVersion},
        {55, d.listVersion},    {58, d.partyVersion},       {59, d.managerVersion}, {61, d.orderMemberVersion},
        {63, d.economyVersion}, {66, d.targetVersion},      {69, d.statsVersion},   {70, d.typedVersion},
        {72, d.waypointVersion}};
    for (const auto& [word, value] : words) header_.words[word] = value;
    return Parse(kit::ComputerPlayersBlock(d));
  }
  static kit::WarPartyDesc PartyDesc(int32_t id, uint8_t deployed = 0) {
    kit::WarPartyDesc w;
    w.id = id;
    w.deployed = deployed;
    return w;
  }
  static kit::ComputerPlayersBlockDesc OnePlayer() {
    kit::ComputerPlayersBlockDesc d;
    d.players.resize(1);
    d.players[0].key = 2;
    return d;
  }
};

TEST_F(ComputerPlayersKitForms, OlderVersionsReadWhatTheyHold) {
  // Every record version reads and restores; a version-3 record leaves the
  // switches it lacks cleared.
  for (uint32_t version = 1; version <= 8; ++version) {
    kit::ComputerPlayersBlockDesc d = OnePlayer();
    d.playerVersion = version;
    ASSERT_TRUE(ParseKit(d)) << version << ": " << SaveGameBlocks::FailedCheck();
    ASSERT_TRUE(AIManager::RestoreBlock()) << version << ": " << SaveGameBlocks::FailedCheck();
    const AIPlayer& ai = *AIManager::GetAIPlayer(2);
    EXPECT_TRUE(ai.IsSwitchOn(AIPlayer::kBuilding)) << version;
    EXPECT_EQ(ai.IsSwitchOn(AIPlayer::kFreeUnitDefense), version >= 4) << version;
    EXPECT_EQ(ai.IsSwitchOn(AIPlayer::kBattleGearUsage), version >= 6) << version;
    EXPECT_EQ(ai.IsSwitchOn(AIPlayer::kArmageddon), version >= 7) << version;
  }
  // Manager version 2 leaves every limit unlimited; 3 keeps the stored ones.
  for (uint32_t version : {1u, 2u, 3u}) {
    kit::ComputerPlayersBlockDesc d = OnePlayer();
    d.managerVersion = version;
    d.players[0].limit = 4;
    d.players[0].compositions = 2;
    ASSERT_TRUE(ParseKit(d)) << version << ": " << SaveGameBlocks::FailedCheck();
    ASSERT_TRUE(AIManager::RestoreBlock());
    const WarPartyManager& m = AIManager::GetAIPlayer(2)->warParties;
    EXPECT_EQ(m.GetMaxUnitsPerParty(kSoldier), version >= 3 ? 4u : WarPartyManager::kUnlimited) << version;
    EXPECT_EQ(m.History().Count(), version >= 2 ? 2u : 0u) << version;
  }
  // A placement member of 45 entries keeps 41; war-party versions 1..5 read.
  kit::ComputerPlayersBlockDesc d = OnePlayer();
  d.players[0].placementCount = 45;
  d.players[0].placementFill = 1;
  for (uint32_t version = 1; version <= 5; ++version) {
    d.partyVersion = version;
    d.players[0].parties.assign(1, kit::WarPartyDesc{});
    d.players[0].parties[0].id = 4;
    ASSERT_TRUE(ParseKit(d)) << version << ": " << SaveGameBlocks::FailedCheck();
    ASSERT_TRUE(AIManager::RestoreBlock());
    EXPECT_TRUE(AIManager::GetAIPlayer(2)->warParties.FindWarParty(4)) << version;
    EXPECT_EQ(AIManager::GetAIPlayer(2)->placer.failedLastUpdate[40], 1);
  }
  // A version-1 profile plays with the built-in settings.
  kit::ComputerPlayersBlockDesc old;
  old.profileVersion = 1;
  old.profiles[0].difficulty = 3;
  ASSERT_TRUE(ParseKit(old)) << SaveGameBlocks::FailedCheck();
  ASSERT_TRUE(AIManager::RestoreBlock());
  EXPECT_EQ(AIProfileList::Instance().GetProfile(0u)->difficulty, 1);
  EXPECT_EQ(AIProfileList::Instance().GetProfile(0u)->aggressiveness, 0.5f);
}

TEST_F(ComputerPlayersKitForms, DamagedFormsFailWithTheirCheck) {
  struct Case {
    const char* check;
    void (*damage)(kit::ComputerPlayersBlockDesc&);
  };
  const Case cases[] = {
      {"more than nine computer players", [](kit::ComputerPlayersBlockDesc& d) { d.playerCount = 10; }},
      {"a computer player's index is outside 0..8", [](kit::ComputerPlayersBlockDesc& d) { d.players[0].key = 9; }},
      {"a computer player's index is stored twice",
       [](kit::ComputerPlayersBlockDesc& d) { d.players.push_back(d.players[0]); }},
      {"a computer player's record names another player",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].index = 3; }},
      {"a computer player's profile index is past the profile list",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].profile = 1; }},
      {"the computer players' cursor is outside 0..8", [](kit::ComputerPlayersBlockDesc& d) { d.cursor = 9; }},
      {"a computer player's member names another player",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].memberOwner = 3; }},
      {"a war-party manager's owner is not its computer player",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].managerOwner = 1; }},
      {"a war-party id is outside 0..15",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].parties.assign(1, PartyDesc(16)); }},
      {"a war-party id is not free",
       [](kit::ComputerPlayersBlockDesc& d) { d.players[0].parties.assign(2, PartyDesc(3)); }},
      {"a war party's owner is not its computer player",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.players[0].parties[0].owner = 1;
       }},
      {"a war party is attached to no war party of its computer player",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.players[0].parties[0].attachedTo = 5;
       }},
      {"the war parties' attachments form a cycle",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(2, kit::WarPartyDesc{});
         d.players[0].parties[1].id = 1;
         d.players[0].parties[0].attachedTo = 1;
         d.players[0].parties[0].attached = {1};
         d.players[0].parties[1].attachedTo = 0;
         d.players[0].parties[1].attached = {0};
       }},
      {"a war party's order type is outside 0..11",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.players[0].parties[0].orders.push_back(kit::WarPartyOrderDesc{12});
       }},
      {"a war party's action type is outside 0..9",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.players[0].parties[0].orders.push_back(kit::WarPartyOrderDesc{10, true});
       }},
      {"a war party's order names another player or war party",
       [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.players[0].parties[0].orders.push_back(kit::WarPartyOrderDesc{2, false, 2, 7});
       }},
      {"the war-party version is outside 1..5", [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.partyVersion = 6;
       }},
      {"the waypoint version is not 1", [](kit::ComputerPlayersBlockDesc& d) {
         d.players[0].parties.assign(1, kit::WarPartyDesc{});
         d.waypointVersion = 0;
       }},
  };
  for (const Case& c : cases) {
    kit::ComputerPlayersBlockDesc d = OnePlayer();
    c.damage(d);
    EXPECT_FALSE(ParseKit(d)) << c.check;
    EXPECT_STREQ(SaveGameBlocks::FailedCheck(), c.check);
  }
  // A bad difficulty or alpha in the shared profile reader.
  for (int i = 0; i < 2; ++i) {
    kit::ComputerPlayersBlockDesc d = OnePlayer();
    if (i == 0) d.profiles[0].difficulty = -1;
    else d.profiles[0].alphas[2] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(ParseKit(d));
    EXPECT_STREQ(SaveGameBlocks::FailedCheck(), "the computer-player profile list does not load");
  }
  // Every cut of a block with a deployed party and its orders fails.
  kit::ComputerPlayersBlockDesc d = OnePlayer();
  d.players[0].parties.assign(1, PartyDesc(2, 1));
  for (int32_t type = 0; type < 12; ++type) d.players[0].parties[0].orders.push_back(kit::WarPartyOrderDesc{type});
  for (int32_t type = 0; type < 10; ++type)
    d.players[0].parties[0].orders.push_back(kit::WarPartyOrderDesc{type, true});
  d.players[0].parties[0].waypoints = {1, 2, 3, 4};
  d.players[0].parties[0].current = 1;
  d.players[0].compositions = 1;
  ASSERT_TRUE(ParseKit(d)) << SaveGameBlocks::FailedCheck();
  const std::vector<uint8_t> whole = kit::ComputerPlayersBlock(d);
  for (size_t n = 0; n < whole.size(); ++n) {
    ASSERT_FALSE(Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)))) << n;
  }
  ASSERT_TRUE(ParseKit(d));
  ASSERT_TRUE(AIManager::RestoreBlock()) << SaveGameBlocks::FailedCheck();
  const WarParty* p = AIManager::GetAIPlayer(2)->warParties.FindWarParty(2);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->queue.orders.Count(), 12u);
  EXPECT_EQ(p->queue.actions.Count(), 10u);
  EXPECT_EQ(p->queue.currentPatrolPoint, 1);
}

// Walks the kit file's game record, of the file's slot count, without keeping it.
bool ReadRecord(Z_ByteReader& in) { return kit::SkipSavedGameRecord(in, SaveGame::Capacity(0)); }

// A whole file: the composition records' role counts follow the file's first
// capacity value, 12 dropping two and 8 leaving the last two 0.
TEST_F(ComputerPlayersKitForms, RoleCountsFollowTheFilesFirstCapacity) {
  SaveGameHeader::current = nullptr;  // the load brings the file's table
  SaveGame::Services services;
  services.readGameRecord = &ReadRecord;
  SaveGame::SetServices(services);
  SaveGameBlocks::ClearAll();
  SaveGameBlocks::Register(7, &AIManager::SaveBlock, &AIManager::ParseBlock, &AIManager::RestoreBlock,
                           &AIManager::DiscardParsedBlock);
  for (uint32_t slots : {12u, 8u}) {
    SCOPED_TRACE(slots);
    kit::SavedGameDesc d;
    d.saveVersion = 5;  // no profile
    d.capacities[0] = slots;
    d.record.slotsWritten = slots;
    kit::ComputerPlayersBlockDesc block = OnePlayer();
    block.players[0].compositions = 1;
    block.players[0].roleCounts = slots;
    kit::AddComputerPlayersBlock(d, block);
    ASSERT_TRUE(SaveGame::LoadImage(kit::BuildSavedGame(d), "test")) << SaveGame::LastLoadFailure();
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) << position;
    }
    SaveGame::CloseSavedGame();
    const WarPartyManager& m = AIManager::GetAIPlayer(2)->warParties;
    ASSERT_EQ(m.History().Count(), 1u);
    const WarPartyStats& stats = m.History().Head()->value;
    // The kit writes the counts 1, 2, 3 ...
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(stats.block[i], uint32_t(i) < slots ? i + 1 : 0) << i;
  }
  SaveGameBlocks::ClearAll();
  SaveGame::SetServices(SaveGame::Services());
}

}  // namespace computer_players_save
