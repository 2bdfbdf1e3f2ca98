/*
 * Checks that a battle's script state survives a save and a load. The tests build state through
 * the script manager, its scheduler and the group table, save it with ScriptManager::SaveState,
 * and compare the bytes with those the kit writes from a KitScriptState description; loads then
 * run against a battle rebuilt by Restored. The script under test is a set of plain functions
 * (SaveData, LoadData, Handler), so what they see and do passes through namespace globals and the
 * shared log, which SetUp clears. A load needs the level's boundaries filled and the script
 * appended with its functions set first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "script/LevelScriptData.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptGroupTable.h"
#include "tests/script/ScriptTestWorld.h"
#include "tools/kit/KitScriptState.h"

namespace script_test {
namespace saved_state {
namespace {

const ScriptHostTable& H() { return ScriptExports::Table(); }

// The one word SaveData writes. In the block it stands low byte first, 01 00 5A 5A, which is what
// the round trip test puts into its description.
uint32_t g_scriptData = 0x5A5A0001u;
// Written by LoadData after a successful read and cleared in SetUp, so a match with the saved word
// shows that the load reached the script's own function.
uint32_t g_loadedData = 0;
// Makes LoadData refuse after it has read its word, so the failure comes from the script's answer
// and not from a short stream.
bool g_loadFails = false;
// Counts calls of the setCameraBoundary service, which the fixture replaces with a counter.
int g_boundariesHanded = 0;

bool SaveData(ScriptInterfaceRef*, uint32_t stream) { return H().StreamWriteU32(stream, g_scriptData); }
bool LoadData(ScriptInterfaceRef* ref, uint32_t stream) {
  uint32_t value = 0;
  if (!H().StreamReadU32(stream, &value)) return false;
  g_loadedData = value;
  // A wait inside Load returns at once.
  H().WaitGameTime(ref->handle, 5.0f);
  return !g_loadFails;
}
// Event 0 with first value 1 waits 5 s; every call is logged.
void Handler(ScriptInterfaceRef* ref, uint32_t type, uint32_t a, uint32_t b) {
  // Logged before the wait, so a handler that suspends still leaves its start in the log; a later
  // "resumed" would show that it went on.
  Log("event " + std::to_string(type) + "." + std::to_string(a) + "." + std::to_string(b));
  if (type == 0 && a == 1) {
    H().WaitGameTime(ref->handle, 5.0f);
    Log("resumed");
  }
}

// The test's resolver: every unit word lives on at +0x1000, building words at
// +0x2000, object words at +0x3000; 0xDEAD names nothing.
bool UnitNow(uint32_t w, uint32_t& now) { return w != 0xDEAD && (now = w + 0x1000, true); }
// Each kind adds its own offset, so a fixed word shows which resolver ran. On 0xDEAD the && stops
// early and now is left untouched.
bool BuildingNow(uint32_t w, uint32_t& now) { return w != 0xDEAD && (now = w + 0x2000, true); }
bool ObjectNow(uint32_t w, uint32_t& now) { return w != 0xDEAD && (now = w + 0x3000, true); }

// Builds a record the way a script call does, through the global packer. The packer is shared, so
// it must be reset first or words of an earlier record would come along. An empty list gives a
// record without words.
std::unique_ptr<ScriptEventRecord> Record(uint32_t type, const std::vector<uint32_t>& words) {
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  packer.Reset();
  for (uint32_t w : words) packer.Push(w);
  auto record = std::make_unique<ScriptEventRecord>();
  record->Fill(type, packer);
  return record;
}

// The record's length is in bytes: 12 bytes are three words.
std::vector<uint32_t> Words(const ScriptEventRecord& r) {
  return std::vector<uint32_t>(r.words.get(), r.words.get() + r.length / 4);
}

LevelCameraBoundary Boundary(const char16_t* name) {
  LevelCameraBoundary b;
  b.name = name;
  return b;
}

class ScriptStateTest : public ScriptWorld {
 protected:
  // The base fixture installs its own services, so the boundary counter is added to a copy of
  // those and installed again afterwards; done before the base call it would be overwritten.
  void SetUp() override {
    ScriptWorld::SetUp();
    ScriptWorldServices services = ScriptWorldServices::Installed();
    services.setCameraBoundary = [](const uint16_t*, uint32_t, const float*) { ++g_boundariesHanded; };
    ScriptWorldServices::Install(services);
    g_loadFails = false;
    g_loadedData = 0;
    g_boundariesHanded = 0;
    ScriptGroupTable::Instance().ResetToProgramStart();
    ScriptManager::ClearLevelData();
  }
  void TearDown() override {
    // Takes the test's three resolver functions out again, so they do not reach the next test.
    ScriptEventRecord::InstallResolver({});
    ScriptGroupTable::Instance().ResetToProgramStart();
    ScriptManager::ClearLevelData();
    ScriptWorld::TearDown();
  }
  // The three functions are set before the script is used: SaveState calls the save function and
  // LoadState the load function.
  static BattleScriptInterface* OwnScript() {
    BattleScriptInterface* s = ScriptManager::AppendOwnScript();
    s->SetEventFunction(&Handler);
    s->SetSaveFunction(&SaveData);
    s->SetLoadFunction(&LoadData);
    return s;
  }
  // What a battle's unload and the rebuild of a saved one leave: no scripts,
  // no suspended or queued calls, the manager's state as at start, the
  // level's boundaries filled again, then the script loaded without Setup.
  static BattleScriptInterface* Restored(uint32_t boundaries) {
    // Callers replace their script pointer with the returned one, since the earlier script is
    // unloaded here.
    ScriptManager::UnloadAll();
    ScriptScheduler::Reset();
    ScriptManager::KillCountdown();
    // Undoes what a test disabled, so a type found disabled after the load got that from the
    // block.
    for (uint32_t t = 0; t < kScriptEventTypeCount; ++t) ScriptManager::EnableEventType(t, true);
    ScriptManager::ClearLevelData();
    // The list must stand before the load, because the saved boundary index is checked against it:
    // index 2 with two boundaries is refused.
    FillBoundaries(boundaries);
    ScriptGroupTable::Instance().ResetToProgramStart();
    // Drops lines logged before the rebuild, so comparisons see what happens after it.
    g_log.clear();
    return OwnScript();
  }
  // The count may be 0 to 3, the number of names below.
  static void FillBoundaries(uint32_t count) {
    std::vector<LevelCameraBoundary> list;
    const char16_t* names[] = {u"North", u"South", u"East"};
    for (uint32_t i = 0; i < count; ++i) list.push_back(Boundary(names[i]));
    ScriptManager::FillCameraBoundaries(list);
  }
};

// The types whose first word is a unit, a building or an object.
const std::vector<uint32_t> kUnitTypes = {2, 3, 4, 5, 6, 7, 10, 25, 37, 38, 42, 52, 65};
// The three lists share no type, so the round trip adds at most one offset to a record's first
// word. A type in none of them, such as 8, keeps its word.
const std::vector<uint32_t> kBuildingTypes = {11, 12, 13, 14, 15, 21, 26, 36, 48, 49};
const std::vector<uint32_t> kObjectTypes = {47, 57};
bool In(const std::vector<uint32_t>& list, uint32_t v) {
  for (uint32_t x : list)
    if (x == v) return true;
  return false;
}

// A battle saved with every event type registered, two queued calls, object
// ids, a paused countdown, disabled types, boundary 2 and full groups: the
// block is the one the kit writes from the same description, and it loads
// back field for field, the handle words fixed up by their types.
TEST_F(ScriptStateTest, RoundTripFieldForField) {
  ScriptEventRecord::InstallResolver({&UnitNow, &BuildingNow, &ObjectNow});
  FillBoundaries(3);
  // The countdown started below takes this as its start time.
  g_gameTime = 4000;
  BattleScriptInterface* s = OwnScript();
  kit::KitScriptState d;
  d.scripts.resize(1);
  d.scripts[0].data = {0x01, 0x00, 0x5A, 0x5A};
  for (uint32_t type = 0; type < kScriptEventTypeCount; ++type) {
    // Type 25 saved with two words stays two words.
    std::vector<uint32_t> words = {0x10 + type, 0x70, 0x80};
    if (type == 25) words.pop_back();
    // A record without words must survive too. Type 9 is in none of the handle lists, so the check
    // after the load never touches a first word that is not there.
    if (type == 9) words.clear();
    s->AddEvent(Record(type, words));
    // The leading 1 is the record's version; versions 0 and 2 are refused by a load.
    d.scripts[0].events.push_back({1, type, words});
  }
  // The handler is now waiting, so the next two calls queue up behind it. The suspended call
  // itself is not in the saved queue: two entries are expected, not three.
  ASSERT_TRUE(s->CallEvent(0, 1, 0));  // suspends
  ASSERT_TRUE(s->CallEvent(5, 11, 12));
  ASSERT_TRUE(s->CallEvent(6, 13, 14));
  ASSERT_EQ(ScriptScheduler::QueuedCount(), 2u);
  // Each entry is the script's index, the event type and its two values.
  d.queued = {{0, 5, 11, 12}, {0, 6, 13, 14}};
  ScriptManager::RegisterObjectID(Z_String("Tower"), 17);
  ScriptManager::RegisterObjectID(Z_String("Gate"), 18);
  d.objectIds = {{17, u"Tower"}, {18, u"Gate"}};
  ScriptManager::StartCountdown(30000, u"Hold");
  ScriptManager::SetCountdownState(ScriptManager::kCountdownPaused);
  d.countdownStart = 4000;
  d.countdownLength = 30000;
  // A paused countdown is 2 in the block; 3 is refused on load.
  d.countdownState = 2;
  d.countdownText = u"Hold";
  ScriptManager::EnableEventType(3, false);
  ScriptManager::EnableEventType(100, false);
  d.disabledTypes = {3, 100};
  ASSERT_TRUE(ScriptManager::SetActiveCameraBoundary(2));
  d.boundary = 2;
  ScriptGroupTable& groups = ScriptGroupTable::Instance();
  groups.Initialize();
  // The counter's value once the 32 groups below are created; it must come back with the groups.
  d.scripts[0].groups.idCounter = 1032;
  for (uint32_t g = 0; g < 32; ++g) {
    uint32_t id = 0;
    ASSERT_TRUE(groups.CreateGroup(id));
    kit::KitScriptState::Group group{{}, id};
    for (uint32_t u = 0; u < 64; ++u) {
      // Unit numbers are 100 apart from group to group and a group holds 64, so no number occurs
      // twice. The last one is 31 * 100 + 63 = 3163.
      groups.AddUnit(g * 100 + u, id);
      group.units.push_back(g * 100 + u);
    }
    d.scripts[0].groups.groups.push_back(group);
  }

  Z_ByteWriter out;
  ASSERT_TRUE(ScriptManager::SaveState(out));
  // Comparing whole blocks ties the writer to the described layout; a round trip alone would miss
  // an error made alike in saving and loading.
  ASSERT_EQ(out.Bytes(), kit::KitScriptStateBytes(d));

  s = Restored(3);
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(ScriptManager::LoadState(in, 3));
  // The load must consume exactly the block, with nothing left over.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(g_loadedData, g_scriptData);
  ASSERT_EQ(s->EventCount(), kScriptEventTypeCount);
  for (uint32_t type = 0; type < kScriptEventTypeCount; ++type) {
    // Records were added in type order and keep that order, so the type also serves as the index.
    const ScriptEventRecord& r = *s->EventAt(type);
    EXPECT_EQ(r.type, type);
    std::vector<uint32_t> want = d.scripts[0].events[type].words;
    if (In(kUnitTypes, type)) want[0] += 0x1000;
    if (In(kBuildingTypes, type)) want[0] += 0x2000;
    if (In(kObjectTypes, type)) want[0] += 0x3000;
    EXPECT_EQ(Words(r), want) << "type " << type;
  }
  // Spelled out without the lists: type 2 was saved with 0x10 + 2 = 0x12 and is a unit type.
  EXPECT_EQ(Words(*s->EventAt(2))[0], 0x12u + 0x1000);
  EXPECT_EQ(Words(*s->EventAt(6))[0], 0x16u + 0x1000);
  EXPECT_EQ(Words(*s->EventAt(25)), (std::vector<uint32_t>{0x29 + 0x1000, 0x70}));
  EXPECT_EQ(Words(*s->EventAt(8))[0], 0x18u) << "type 8 keeps its word";
  EXPECT_EQ(ScriptScheduler::QueuedCount(), 2u);
  uint32_t id = 0;
  EXPECT_TRUE(ScriptManager::GetObjectID(Z_String("Gate"), id));
  EXPECT_EQ(id, 18u);
  EXPECT_EQ(ScriptManager::ObjectIDCount(), 2u);
  EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownPaused);
  EXPECT_EQ(ScriptManager::CountdownText(), u"Hold");
  g_gameTime = 10000;
  // The start time 4000 was restored, so at 10000 there remain 30000 - (10000 - 4000) = 24000.
  EXPECT_EQ(ScriptManager::CountdownRemaining(), 24000u);
  EXPECT_FALSE(ScriptManager::IsEventTypeEnabled(3));
  EXPECT_FALSE(ScriptManager::IsEventTypeEnabled(100));
  EXPECT_TRUE(ScriptManager::IsEventTypeEnabled(4));
  EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), 2);
  EXPECT_EQ(groups.Count(), 32u);
  EXPECT_EQ(groups.IdCounter(), 1032u);
  EXPECT_EQ(groups.At(31)->units[63], 3163u);

  // Saved again, the same bytes (the words now hold the fixed handles).
  for (uint32_t type = 0; type < kScriptEventTypeCount; ++type) d.scripts[0].events[type].words = Words(*s->EventAt(type));
  Z_ByteWriter again;
  // The clock now stands at 10000, yet the bytes agree with the description's start of 4000: the
  // block keeps the start time, not the time left.
  ASSERT_TRUE(ScriptManager::SaveState(again));
  EXPECT_EQ(again.Bytes(), kit::KitScriptStateBytes(d));
}

// Saved while a handler waits: after the load the handler does not go on,
// an event registered before the save fires, and the calls queued behind the
// handler are delivered from the first tick, one a tick.
TEST_F(ScriptStateTest, ASuspendedHandlerDoesNotContinue) {
  BattleScriptInterface* s = OwnScript();
  // The first value is 9, so the handler logs this event without waiting on it.
  s->AddEvent(Record(kScriptEventGameTimer, {9, 1500}));
  g_gameTime = 1000;
  // Waits 5 s from time 1000, so it would go on at 6000 if the wait were kept.
  ASSERT_TRUE(s->CallEvent(0, 1, 0));
  ASSERT_TRUE(s->CallEvent(5, 11, 12));
  ASSERT_TRUE(s->CallEvent(6, 13, 14));
  Z_ByteWriter out;
  ASSERT_TRUE(ScriptManager::SaveState(out));
  s = Restored(0);
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(ScriptManager::LoadState(in, 3));
  TickAt(1100);
  TickAt(1600);
  // Well past 6000: a wait that had survived would add "resumed" to the log by now.
  TickAt(9000);
  EXPECT_EQ(g_log, (std::vector<std::string>{"event 5.11.12", "event 6.13.14", "event 0.9.1500"}));
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
}

// The older forms: version 1 has pairs after the queued calls, version 2 no
// boundary (the level's stays and is handed over again); index 0 on a level
// without boundaries activates nothing.
TEST_F(ScriptStateTest, OlderVersionsAndTheBoundary) {
  kit::KitScriptState d;
  d.scripts.resize(1);
  d.scripts[0].data = {1, 2, 3, 4};
  // Type 2 starts with a unit word, but this test installs no resolver, so the word must come
  // through unchanged.
  d.scripts[0].events.push_back({1, 2, {0xDEAD, 5, 6, 7}});
  d.objectIds = {{4, u"Well"}};
  struct Case {
    uint32_t version;
    uint32_t boundaries;
    int32_t levelBoundary;
    int32_t want;
    int handed;
  };
  // With versions 1 and 2 the level's boundary 1 stays; version 3 replaces it with the block's 2.
  // All three hand a boundary over once. The last case has no boundaries and hands over nothing.
  const Case cases[] = {{1, 3, 1, 1, 1}, {2, 3, 1, 1, 1}, {3, 3, 1, 2, 1}, {3, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    d.version = c.version;
    d.oldPairs = {1, 2, 3, 4};
    d.boundary = c.boundaries ? 2 : 0;
    const std::vector<uint8_t> bytes = kit::KitScriptStateBytes(d);
    BattleScriptInterface* s = Restored(c.boundaries);
    if (c.levelBoundary) ScriptManager::SetActiveCameraBoundary(c.levelBoundary);
    // Reset after the level's boundary is set, so only what the load hands over is counted.
    g_boundariesHanded = 0;
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(ScriptManager::LoadState(in, c.version)) << c.version;
    EXPECT_TRUE(in.AtEnd()) << c.version;
    EXPECT_EQ(ScriptManager::ActiveCameraBoundary(), c.want) << c.version;
    EXPECT_EQ(g_boundariesHanded, c.handed) << c.version;
    // The script's bytes 1, 2, 3, 4 read as one word, low byte first.
    EXPECT_EQ(g_loadedData, 0x04030201u);
    ASSERT_EQ(s->EventCount(), 1u);
    EXPECT_EQ(Words(*s->EventAt(0)), (std::vector<uint32_t>{0xDEAD, 5, 6, 7})) << "nothing lives: the word stays";
  }
}

// Every cut of a block and every damaged field fails cleanly.
TEST_F(ScriptStateTest, DamagedStateFails) {
  kit::KitScriptState good;
  good.queued = {{0, 5, 1, 2}};
  good.scripts.resize(1);
  good.scripts[0].data = {1, 0, 0, 0};
  good.scripts[0].events = {{1, 0, {1, 2000}}, {1, 38, {7, 1, 5}}};
  good.scripts[0].groups.groups = {{{1, 2, 3}, 1001}};
  good.objectIds = {{4, u"Well"}};
  good.countdownText = u"Go";
  good.boundary = 1;
  const std::vector<uint8_t> bytes = kit::KitScriptStateBytes(good);
  {
    // The undamaged block must load first; otherwise the failures below would prove nothing.
    Restored(2);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(ScriptManager::LoadState(in, 3));
    EXPECT_TRUE(in.AtEnd());
  }
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Each attempt starts from a rebuilt battle, so whatever a failed load left behind cannot
    // affect the next one.
    Restored(2);
    Z_ByteReader in(bytes.data(), cut);
    EXPECT_FALSE(ScriptManager::LoadState(in, 3)) << "cut at " << cut;
  }

  struct Bad {
    const char* what;
    void (*damage)(kit::KitScriptState&);
  };
  using S = kit::KitScriptState;
  const Bad bad[] = {
      {"a queued call of no loaded script", [](S& d) { d.queued[0].script = 1; }},
      {"a queued call of type 109", [](S& d) { d.queued[0].type = 109; }},
      {"more queued calls than bytes", [](S& d) { d.queuedCount = 0x10000000u; }},
      {"more old pairs than bytes", [](S& d) { d.version = 1, d.oldPairCount = 0x40000000u; }},
      {"a moved marker", [](S& d) { d.scripts[0].badMarker = true; }},
      {"more records than bytes", [](S& d) { d.scripts[0].eventCount = 0x20000000u; }},
      {"a record of version 0", [](S& d) { d.scripts[0].events[0].version = 0; }},
      {"a record of version 2", [](S& d) { d.scripts[0].events[0].version = 2; }},
      {"an event type above 108", [](S& d) { d.scripts[0].events[0].type = 109; }},
      {"a length of part words", [](S& d) { d.scripts[0].events[0].length = 6; }},
      {"a length above 1024",
       [](S& d) {
         // 257 words are 1028 bytes, one word over the limit of 1024.
         d.scripts[0].events[0].words.assign(257, 1);
         d.scripts[0].events[1].words.clear();
       }},
      {"a length past the bytes left", [](S& d) { d.scripts[0].events[1].length = 0x7FFFFFFCu; }},
      {"a group block of version 2", [](S& d) { d.scripts[0].groups.version = 2; }},
      {"more groups than bytes", [](S& d) { d.scripts[0].groups.count = 0x30000000u; }},
      {"more units than bytes", [](S& d) { d.scripts[0].groups.groups[0].count = 0x3FFFFFFFu; }},
      {"more object ids than bytes", [](S& d) { d.objectIdCount = 0x30000000u; }},
      {"a countdown state of 3", [](S& d) { d.countdownState = 3; }},
      {"a bit set without its words", [](S& d) { d.enabledBits = 4096, d.enabledWordCount = 3; }},
      {"a boundary past the list", [](S& d) { d.boundary = 2; }},
  };
  for (const Bad& b : bad) {
    // Damage goes into a copy, so each row differs from the good block by its own change alone.
    S d = good;
    b.damage(d);
    const std::vector<uint8_t> damaged = kit::KitScriptStateBytes(d);
    Restored(2);
    Z_ByteReader in(damaged.data(), damaged.size());
    // The version comes from the damaged copy, because the old pairs row switches it to 1.
    EXPECT_FALSE(ScriptManager::LoadState(in, d.version)) << b.what;
  }
  // A boundary index on a level without boundaries, and a script that fails its Load.
  Restored(0);
  // The good block names boundary 1, which a level without boundaries cannot have.
  Z_ByteReader noBoundaries(bytes.data(), bytes.size());
  EXPECT_FALSE(ScriptManager::LoadState(noBoundaries, 3));
  Restored(2);
  g_loadFails = true;
  Z_ByteReader failing(bytes.data(), bytes.size());
  EXPECT_FALSE(ScriptManager::LoadState(failing, 3)) << "a failing script Load fails the load";
}

// A script whose save function is empty makes the whole save fail, rather than leaving its data
// out of the block.
TEST_F(ScriptStateTest, SavingFailsWithoutTheScriptsSave) {
  BattleScriptInterface* s = OwnScript();
  s->SetSaveFunction(ScriptFileCall());
  Z_ByteWriter out;
  EXPECT_FALSE(ScriptManager::SaveState(out));
}

}  // namespace
}  // namespace saved_state
}  // namespace script_test
