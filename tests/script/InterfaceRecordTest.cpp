#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "platform/BaseFolder.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptGroupTable.h"
#include "tests/script/ScriptTestWorld.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitScriptState.h"

namespace script_test {
namespace interface_record {
namespace {

using KitScript = kit::KitScriptState::Script;

const ScriptHostTable& H() { return ScriptExports::Table(); }

// What the script's Save writes and how much its Load reads back.
std::vector<uint8_t> g_data;
uint32_t g_readBytes = 0;
bool g_loadFails = false;

bool SaveData(ScriptInterfaceRef*, uint32_t stream) {
  return g_data.empty() || H().StreamWriteBytes(stream, g_data.data(), uint32_t(g_data.size()));
}
bool LoadData(ScriptInterfaceRef*, uint32_t stream) {
  std::vector<uint8_t> bytes(g_readBytes);
  if (g_readBytes && !H().StreamReadBytes(stream, bytes.data(), g_readBytes)) return false;
  return !g_loadFails;
}

std::unique_ptr<ScriptEventRecord> Record(uint32_t type, const std::vector<uint32_t>& words) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  for (uint32_t w : words) packer.Push(w);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  return record;
}

class InterfaceRecord : public ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    g_data = {1, 2, 3, 4};
    g_readBytes = 4;
    g_loadFails = false;
    ScriptGroupTable::Instance().ResetToProgramStart();
    // Event words are kept as written: nothing in these tests lives.
    ScriptEventRecord::InstallResolver({[](uint32_t w, uint32_t& now) { return now = w, true; },
                                        [](uint32_t w, uint32_t& now) { return now = w, true; },
                                        [](uint32_t w, uint32_t& now) { return now = w, true; }});
  }
  void TearDown() override {
    ScriptEventRecord::InstallResolver({});
    ScriptGroupTable::Instance().ResetToProgramStart();
    ScriptManager::UnloadAll();
    ScriptWorld::TearDown();
  }
  static BattleScriptInterface* Fresh() {
    ScriptManager::UnloadAll();
    ScriptGroupTable::Instance().ResetToProgramStart();
    BattleScriptInterface* s = ScriptManager::AppendOwnScript();
    s->SetSaveFunction(&SaveData);
    s->SetLoadFunction(&LoadData);
    return s;
  }
  // A description and an interface holding the same state.
  static KitScript Described() {
    KitScript d;
    d.data = g_data;
    d.eventsPaused = 1;
    d.status = 7;
    d.waypoints = {{1.0f, 2.0f, 3.0f}, {-4.5f, 0.0f, 9.25f}};
    d.vectors = {{10.0f, 20.0f, 0.5f}};
    d.events = {{1, 0, {3, 9000}}, {1, 38, {7, 1, 5}}};
    d.cinematic = 1;
    d.allianceMasks = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    d.neutralMasks = {0x1FF, 0, 3};
    d.switches[0] = {1, 1, 0, 1};
    d.switches[4] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    d.alliancesSaved = 1;
    d.unitGroup = {0x1001, 0x1002, 0x2003};
    d.groups.idCounter = 1001;
    d.groups.groups = {{{5, 6}, 1001}};
    return d;
  }
  static void Fill(BattleScriptInterface& s) {
    s.PauseAllEvents();
    s.SetScriptStatus(7);
    s.Waypoints() = {{1.0f, 2.0f, 3.0f}, {-4.5f, 0.0f, 9.25f}};
    s.Vectors() = {{10.0f, 20.0f, 0.5f}};
    s.AddEvent(Record(0, {3, 9000}));
    s.AddEvent(Record(38, {7, 1, 5}));
    s.SetCinematicMode(true);
    const uint32_t alliance[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    std::memcpy(s.SavedAllianceMasks(), alliance, sizeof alliance);
    s.SavedNeutralMasks()[0] = 0x1FF;
    s.SavedNeutralMasks()[2] = 3;
    s.SavedAISwitches(0)[0] = s.SavedAISwitches(0)[1] = s.SavedAISwitches(0)[3] = 1;
    s.SavedAISwitches(4)[8] = 1;
    s.AlliancesSuspended() = 1;
    s.GroupUnits() = {0x1001, 0x1002, 0x2003};
    ScriptGroupTable& groups = ScriptGroupTable::Instance();
    groups.Initialize();
    uint32_t id = 0;
    groups.CreateGroup(id);
    groups.AddUnit(5, id);
    groups.AddUnit(6, id);
  }
  static std::vector<uint8_t> Bytes(const KitScript& d) {
    Z_ByteWriter out;
    kit::WriteKitScriptInterface(out, d);
    return out.Bytes();
  }
};

// Saved, the record is the kit's from the same description; loaded into a
// fresh interface every field comes back and a second save gives the same
// bytes. Fields no call of the script's reaches (the two words, the
// script-camera flag, the saved speed) come back from the kit's bytes.
TEST_F(InterfaceRecord, RoundTrip) {
  BattleScriptInterface* s = Fresh();
  Fill(*s);
  const uint64_t hash = s->StateHash();
  Z_ByteWriter out;
  ASSERT_TRUE(s->Save(out));
  ASSERT_EQ(out.Bytes(), Bytes(Described()));

  s = Fresh();
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(s->Load(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(s->StateHash(), hash);
  EXPECT_EQ(s->GetScriptStatus(), 7);
  EXPECT_TRUE(s->EventsPaused());
  EXPECT_TRUE(s->CinematicMode());
  ASSERT_EQ(s->Waypoints().size(), 2u);
  EXPECT_EQ(s->Waypoints()[1].z, 9.25f);
  ASSERT_EQ(s->EventCount(), 2u);
  EXPECT_EQ(s->EventAt(1)->type, 38u);
  EXPECT_EQ(s->SavedAllianceMasks()[8], 256u);
  EXPECT_EQ(s->SavedNeutralMasks()[2], 3u);
  EXPECT_EQ(s->SavedAISwitches(4)[8], 1);
  EXPECT_EQ(s->GroupUnits(), (std::vector<uint32_t>{0x1001, 0x1002, 0x2003}));
  EXPECT_EQ(ScriptGroupTable::Instance().Count(), 1u);
  Z_ByteWriter again;
  ASSERT_TRUE(s->Save(again));
  EXPECT_EQ(again.Bytes(), out.Bytes());

  KitScript d = Described();
  d.words[0] = 1;
  d.words[1] = 2;
  d.cameraTaken = 1;
  d.savedSpeed = 7;
  const std::vector<uint8_t> bytes = Bytes(d);
  s = Fresh();
  Z_ByteReader kitIn(bytes.data(), bytes.size());
  ASSERT_TRUE(s->Load(kitIn));
  EXPECT_NE(s->StateHash(), hash);
  Z_ByteWriter third;
  ASSERT_TRUE(s->Save(third));
  EXPECT_EQ(third.Bytes(), bytes);
}

// The markers around the script's own data: 8 apart without data; a Load
// that reads less than Save wrote, or that fails, fails the record with the
// interface as it was.
TEST_F(InterfaceRecord, TheScriptsDataSitsBetweenTwoMarkers) {
  g_data.clear();
  g_readBytes = 0;
  BattleScriptInterface* s = Fresh();
  Z_ByteWriter out;
  ASSERT_TRUE(s->Save(out));
  uint64_t first = 1, second = 1;
  std::memcpy(&first, out.Data(), 8);
  std::memcpy(&second, out.Data() + 8, 8);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 8u);

  g_data = {1, 2, 3, 4, 5, 6, 7, 8};
  Fill(*s);
  Z_ByteWriter full;
  ASSERT_TRUE(s->Save(full));
  struct Case {
    const char* what;
    uint32_t read;
    bool fails;
  };
  for (const Case& c : {Case{"reads fewer bytes", 4, false}, Case{"fails", 8, true}}) {
    g_readBytes = c.read;
    g_loadFails = c.fails;
    s = Fresh();
    const uint64_t fresh = s->StateHash();
    Z_ByteReader in(full.Data(), full.Size());
    EXPECT_FALSE(s->Load(in)) << c.what;
    EXPECT_EQ(s->StateHash(), fresh) << c.what;
    EXPECT_EQ(ScriptGroupTable::Instance().Count(), 0u) << c.what;
  }
  g_readBytes = 8;
  g_loadFails = false;
  s = Fresh();
  Z_ByteReader in(full.Data(), full.Size());
  EXPECT_TRUE(s->Load(in));
}

// Counts past the bytes left, non-finite places, a moved marker and every cut
// fail, and nothing of the interface or the group table changes.
TEST_F(InterfaceRecord, DamagedRecordsFail) {
  struct Bad {
    const char* what;
    void (*damage)(KitScript&);
  };
  const Bad bad[] = {
      {"more waypoints than bytes", [](KitScript& d) { d.waypointCount = 0x15555556u; }},
      {"more vectors than bytes", [](KitScript& d) { d.vectorCount = 0x15555556u; }},
      {"more events than bytes", [](KitScript& d) { d.eventCount = 0x15555556u; }},
      {"more group units than bytes", [](KitScript& d) { d.unitGroupCount = 0x40000001u; }},
      {"a waypoint not a number", [](KitScript& d) { d.waypoints[1].y = std::numeric_limits<float>::quiet_NaN(); }},
      {"an infinite vector", [](KitScript& d) { d.vectors[0].z = std::numeric_limits<float>::infinity(); }},
      {"a moved second marker", [](KitScript& d) { d.badSecondMarker = true; }},
      {"a damaged event record", [](KitScript& d) { d.events[1].type = 109; }},
      {"a damaged group block", [](KitScript& d) { d.groups.version = 2; }},
  };
  for (const Bad& b : bad) {
    KitScript d = Described();
    b.damage(d);
    const std::vector<uint8_t> bytes = Bytes(d);
    BattleScriptInterface* s = Fresh();
    const uint64_t fresh = s->StateHash();
    Z_ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(s->Load(in)) << b.what;
    EXPECT_EQ(s->StateHash(), fresh) << b.what;
    EXPECT_EQ(ScriptGroupTable::Instance().Count(), 0u) << b.what;
    Z_ByteReader walk(bytes.data(), bytes.size());
    EXPECT_FALSE(BattleScriptInterface::Parse(walk)) << b.what;
  }
  const std::vector<uint8_t> good = Bytes(Described());
  for (size_t cut = 0; cut < good.size(); ++cut) {
    BattleScriptInterface* s = Fresh();
    const uint64_t fresh = s->StateHash();
    Z_ByteReader in(good.data(), cut);
    EXPECT_FALSE(s->Load(in)) << "cut at " << cut;
    EXPECT_EQ(s->StateHash(), fresh) << "cut at " << cut;
    Z_ByteReader walk(good.data(), cut);
    EXPECT_FALSE(BattleScriptInterface::Parse(walk)) << "cut at " << cut;
  }
}

// The walk without the script ends where the load ends, also when the
// script's data holds its own offset just like a marker does (a decoy).
TEST_F(InterfaceRecord, TheWalkFindsTheSecondMarkerPastADecoy) {
  KitScript d = Described();
  // At offset 8 (just after the first marker) the value 8, then bytes that
  // make no record.
  d.data = {8, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  g_data = d.data;
  g_readBytes = uint32_t(d.data.size());
  std::vector<uint8_t> bytes = Bytes(d);
  bytes.push_back(0xAB);  // what follows the record
  Z_ByteReader walk(bytes.data(), bytes.size());
  ASSERT_TRUE(BattleScriptInterface::Parse(walk));
  EXPECT_EQ(walk.Tell(), bytes.size() - 1);
  EXPECT_EQ(ScriptGroupTable::Instance().Count(), 0u) << "the walk changes nothing";
  BattleScriptInterface* s = Fresh();
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(s->Load(in));
  EXPECT_EQ(in.Tell(), walk.Tell());
}

// The per-player arrays hold the file's fifth capacity value of entries: 12
// keeps the first 9 of each, 5 fills the first 5, and a count past the bytes
// left fails.
TEST_F(InterfaceRecord, PlayerArraysFollowTheFilesCapacity) {
  SaveGame::Services services;
  // The game record is not this test's: its marker is the first place that
  // holds its own offset.
  services.readGameRecord = [](Z_ByteReader& in) {
    for (uint64_t at = in.Tell(); at + 8 <= in.Size(); ++at) {
      uint64_t v = 0;
      std::memcpy(&v, in.Data() + at, 8);
      if (v == at) return in.Seek(at);
    }
    return false;
  };
  SaveGame::SetServices(services);
  SaveGameBlocks::ClearAll();
  for (uint32_t capacity : {12u, 5u, 0x20000000u}) {
    SCOPED_TRACE(capacity);
    kit::SavedGameDesc file;
    file.saveVersion = 5;  // no profile
    file.capacities[4] = capacity;
    ASSERT_TRUE(SaveGame::LoadImage(kit::BuildSavedGame(file), "test")) << SaveGame::LastLoadFailure();
    ASSERT_EQ(SaveGame::Capacity(4), capacity);
    KitScript d = Described();
    d.capacity = capacity == 0x20000000u ? 0 : capacity;
    d.allianceMasks.clear();
    d.neutralMasks.clear();
    for (auto& flags : d.switches) flags.clear();
    for (uint32_t i = 0; i < d.capacity; ++i) {
      d.allianceMasks.push_back(100 + i);
      d.neutralMasks.push_back(200 + i);
      for (auto& flags : d.switches) flags.push_back(uint8_t(i + 1));
    }
    const std::vector<uint8_t> bytes = Bytes(d);
    BattleScriptInterface* s = Fresh();
    Z_ByteReader in(bytes.data(), bytes.size());
    const bool loaded = s->Load(in);
    SaveGame::CloseSavedGame();
    if (capacity == 0x20000000u) {
      EXPECT_FALSE(loaded);
      continue;
    }
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(in.AtEnd());
    for (uint32_t i = 0; i < BattleScriptInterface::MAX_CINEMATIC_PLAYERS; ++i) {
      const bool held = i < capacity;
      EXPECT_EQ(s->SavedAllianceMasks()[i], held ? 100 + i : 0u) << i;
      EXPECT_EQ(s->SavedNeutralMasks()[i], held ? 200 + i : 0u) << i;
      for (uint32_t which = 0; which < 5; ++which) EXPECT_EQ(s->SavedAISwitches(which)[i], held ? i + 1 : 0u) << i;
    }
  }
  SaveGame::SetServices({});
}

// The demo mission's own record: its interface, with vectors and a unit
// group made, walks without the script to the end the
// load reaches, and a fresh load of the mission without Setup takes it back
// field for field and saves the same bytes.
TEST_F(InterfaceRecord, TheDemoMissionsRecordComesBackEqual) {
  const char* binary = std::getenv("VORNS_BINARY_DIR");
  platform::SetBaseFolder(std::string(binary ? binary : ".") + "/demo/");
  ScriptManager::UnloadAll();
  ASSERT_TRUE(ScriptManager::Load("DemoMission", true));
  TickAt(2000);
  TickAt(2900);
  BattleScriptInterface* s = ScriptManager::ScriptAt(0);
  ASSERT_NE(s, nullptr);
  // What the vector and unit-group calls leave (they answer only a script's own thread).
  s->Vectors() = {{12.0f, 14.5f, 0.0f}, {-3.0f, 40.0f, 2.0f}};
  s->GroupUnits() = {0x00200001u};
  ASSERT_EQ(s->Vectors().size(), 2u);
  ASSERT_GT(s->EventCount(), 0u) << "the mission's timers are registered";
  const uint64_t hash = s->StateHash();
  Z_ByteWriter out;
  ASSERT_TRUE(s->Save(out));

  Z_ByteReader walk(out.Data(), out.Size());
  ASSERT_TRUE(BattleScriptInterface::Parse(walk));
  EXPECT_TRUE(walk.AtEnd());

  ScriptManager::UnloadAll();
  ScriptScheduler::Reset();
  ScriptGroupTable::Instance().ResetToProgramStart();
  ASSERT_TRUE(ScriptManager::Load("DemoMission", false));
  s = ScriptManager::ScriptAt(0);
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(s->Load(in));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(s->StateHash(), hash);
  ASSERT_EQ(s->Vectors().size(), 2u);
  EXPECT_EQ(s->Vectors()[1].y, 40.0f);
  EXPECT_EQ(s->GroupUnits(), std::vector<uint32_t>{0x00200001u});
  Z_ByteWriter again;
  ASSERT_TRUE(s->Save(again));
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

}  // namespace
}  // namespace interface_record
}  // namespace script_test
