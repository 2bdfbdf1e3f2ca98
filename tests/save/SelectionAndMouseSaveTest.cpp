// The selection block and the game-mouse block of saved games: what a battle
// had selected and hovered, and the mouse's mode, latches and placement, come
// back and save to the same bytes; handles that no longer resolve, values the
// battle cannot take and the older mouse records load as they should; every
// damaged form and every cut is refused by the parse with nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/SelectionManager.h"
#include "database/Database.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/BattleGearManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedGame.h"
#include "tools/kit/KitSavedSelection.h"

namespace selection_mouse_save_test {

using SM = SelectionManager;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kSlots = 16;

// A scene object that is only its handle.
class Thing : public SceneObject {
 public:
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// Three pools of plain scene objects for the lookups: units, buildings and
// map objects. Every slot is handed out once (generation 1) but the free ones.
struct Pools {
  Thing objects[3][kSlots];
  Pools() {
    for (uint32_t kind = 0; kind < 3; ++kind) {
      for (uint32_t slot = 0; slot < kSlots; ++slot) {
        objects[kind][slot].InitHandle(slot, kind);
        if (slot < 12) objects[kind][slot].ActivateHandle();
      }
      HandlePool pool;
      pool.context = objects[kind];
      pool.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<Thing*>(c)[i]; };
      pool.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<Thing*>(c)[i]; };
      pool.count = kSlots;
      RegisterHandlePool(kind, pool);
    }
  }
  ~Pools() {
    for (uint32_t kind = 0; kind < 3; ++kind) UnregisterHandlePool(kind);
  }
  ObjectHandle Live(uint32_t kind, uint32_t slot) const { return objects[kind][slot].GetHandle(); }
};

// The version table with the mouse record's version.
struct Table {
  SaveGameHeader header;
  explicit Table(uint32_t mouseVersion = 3) {
    header.words[38] = mouseVersion;
    SaveGameHeader::current = &header;
  }
  ~Table() { SaveGameHeader::current = nullptr; }
};

void ClearBlockFailure() {
  Z_ByteWriter markers;
  SaveGameBlocks::WriteAll(markers);
  Z_ByteReader in(markers.Data(), markers.Size());
  SaveGameBlocks::ParseAll(in, 8);
}

// The parse of a block: empty when accepted, "left" when bytes are left over,
// "short" for a read past the end, else the check it names.
std::string ParseWith(bool (*parse)(Z_ByteReader&), const std::vector<uint8_t>& bytes) {
  ClearBlockFailure();
  Z_ByteReader in(bytes.data(), bytes.size());
  if (parse(in)) return in.AtEnd() ? "" : "left";
  if (!in.Ok()) return "short";
  return SaveGameBlocks::FailedCheck();
}

std::vector<uint8_t> Written(bool (*save)(Z_ByteWriter&)) {
  Z_ByteWriter out;
  EXPECT_TRUE(save(out));
  return out.Bytes();
}

bool g_ghostLoaded = false;
std::vector<int32_t> g_releasedDecals;

class SelectionAndMouseSave : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    // Building types 0..40 with records but type 5; spells 0..2, 3 absent.
    for (int t = 0; t < 41; ++t) t == 5 ? db.AddAbsent<25>() : (void)db.Add<25>();
    for (int s = 0; s < 3; ++s) db.Add<128>();
    db.AddAbsent<128>();
    for (int table : {25, 128}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    ASSERT_TRUE(BattleGearManager::Init());
    ASSERT_NE(BattleGearManager::TakeSlotAtIndex(7), nullptr);
    SM::ResetForLoad();
    g_ghostLoaded = false;
    g_releasedDecals.clear();
    GameMouse::placementHooks = GameMouse::PlacementHooks{};
    GameMouse::placementHooks.loadGhost = [](int32_t, float& hx, float& hy) {
      hx = hy = 2.0f;
      return g_ghostLoaded = true;
    };
    GameMouse::releaseSavedDecal = [](int32_t id) { g_releasedDecals.push_back(id); };
    GameMouse::ResetState();
    KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = 0;
  }
  void TearDown() override {
    SM::DiscardParsed();
    SM::ResetForLoad();
    GameMouse::DiscardParsed();
    GameMouse::DropRestored();
    GameMouse::ResetState();
    GameMouse::placementHooks = GameMouse::PlacementHooks{};
    GameMouse::releaseSavedDecal = nullptr;
    KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = 0;
    BattleGearManager::Reset();
    Database::Instance().Clear();
  }
  static bool LoadSelections(const std::vector<uint8_t>& bytes) {
    Z_ByteReader in(bytes.data(), bytes.size());
    return SM::Parse(in) && in.AtEnd() && SM::Restore();
  }
  // The mouse record parsed, checked and re-entered as the loader does.
  static bool LoadMouse(const std::vector<uint8_t>& bytes) {
    Z_ByteReader in(bytes.data(), bytes.size());
    return GameMouse::Parse(in) && in.AtEnd() && GameMouse::Restore() && GameMouse::ResumeRestored();
  }
  Pools pools_;
};

// ---- block 14 ----

TEST_F(SelectionAndMouseSave, SelectionsComeBackAndSaveToTheSameBytes) {
  const Pools& p = pools_;
  for (uint32_t slot : {3u, 1u, 2u}) SM::SelectUnit(p.Live(0, slot), false);
  SM::AddHoveredUnit(p.Live(0, 5));
  SM::AddHoveredUnit(p.Live(0, 6));
  for (int32_t player = 0; player < SM::kPlayerCount; ++player)
    for (uint32_t i = 0; i <= uint32_t(player) % 3; ++i) SM::AddToPlayerSelection(player, p.Live(0, uint32_t(player) + i));
  SM::SetPlayerSelectedBuilding(0, p.Live(1, 1));
  SM::SetPlayerSelectedBuilding(9, p.Live(1, 4));
  SM::SetPlayerSelectedObject(3, p.Live(2, 2));
  SM::LocalView view;
  std::vector<ObjectHandle> selected, hovered;
  for (uint32_t i = 0; i < SM::SelectionCount(); ++i) selected.push_back(SM::SelectedUnit(i));
  for (uint32_t i = 0; i < SM::HoveredUnitCount(); ++i) hovered.push_back(SM::HoveredUnit(i));
  view = {selected.data(), uint32_t(selected.size()), hovered.data(), uint32_t(hovered.size()),
          p.Live(1, 2),    p.Live(1, 3),               p.Live(2, 0),   p.Live(2, 1), 7};
  SM::PutLocalView(view);
  const std::vector<uint8_t> bytes = Written(&SM::Save);

  SM::ResetForLoad();
  ASSERT_EQ(SM::GetPlayerSelectionCount(0), 0u);
  ASSERT_TRUE(LoadSelections(bytes));
  EXPECT_EQ(Written(&SM::Save), bytes);
  ASSERT_EQ(SM::SelectionCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(SM::SelectedUnit(i), selected[i]);
  EXPECT_EQ(SM::HoveredUnitCount(), 2u);
  EXPECT_TRUE(SM::IsHovered(p.Live(0, 6)));
  for (int32_t player = 0; player < SM::kPlayerCount; ++player) {
    EXPECT_EQ(SM::GetPlayerSelectionCount(player), uint32_t(player) % 3 + 1) << player;
    EXPECT_EQ(SM::GetPlayerSelectedUnit(player, 0), p.Live(0, uint32_t(player))) << player;
  }
  EXPECT_EQ(SM::GetPlayerSelectedBuilding(0), p.Live(1, 1));
  EXPECT_EQ(SM::GetPlayerSelectedBuilding(9), p.Live(1, 4));
  // A slot saved without a selected building loads with none.
  EXPECT_EQ(SM::GetPlayerSelectedBuilding(2), object_handle::kNone);
  EXPECT_EQ(SM::GetPlayerSelectedObject(3), p.Live(2, 2));
  EXPECT_EQ(SM::SelectedBuilding(), p.Live(1, 2));
  EXPECT_EQ(SM::HoveredBuilding(), p.Live(1, 3));
  EXPECT_EQ(SM::SelectedObject(), p.Live(2, 0));
  EXPECT_EQ(SM::HoveredObject(), p.Live(2, 1));
  EXPECT_EQ(SM::CurrentType(), 7);

  // The kit writes the same block from the same description.
  kit::SelectionBlockDesc d;
  d.selected = std::vector<uint32_t>(selected.begin(), selected.end());
  d.hovered = std::vector<uint32_t>(hovered.begin(), hovered.end());
  for (int32_t player = 0; player < SM::kPlayerCount; ++player)
    for (uint32_t i = 0; i < SM::GetPlayerSelectionCount(player); ++i)
      d.rows[player].units.push_back(SM::GetPlayerSelectedUnit(player, i));
  d.rows[0].building = p.Live(1, 1);
  d.rows[9].building = p.Live(1, 4);
  d.rows[3].object = p.Live(2, 2);
  d.currentType = 7;
  d.singles[0] = p.Live(1, 3);
  d.singles[1] = p.Live(1, 2);
  d.singles[4] = p.Live(2, 1);
  d.singles[5] = p.Live(2, 0);
  EXPECT_EQ(kit::SelectionBlock(d), bytes);
}

// Handles of free slots, of an older generation, of another kind, repeated
// ones and none are left out; a list keeps at most its capacity; a current
// type outside the unit types loads as none.
TEST_F(SelectionAndMouseSave, OnlyLiveThingsComeBackAndTheCurrentTypeIsChecked) {
  const Pools& p = pools_;
  const uint32_t unit = p.Live(0, 4), stale = p.Live(0, 4) ^ (2u << 16), freeSlot = p.Live(0, 13);
  kit::SelectionBlockDesc d;
  d.selected = {unit, stale, freeSlot, unit, p.Live(1, 4), kNone, p.Live(0, 2)};
  for (uint32_t i = 0; i < 130; ++i) d.hovered.push_back(i % 2 ? p.Live(0, i % 12) : 0x00000000u + i);
  d.rows[1].units = {freeSlot, p.Live(0, 1), p.Live(0, 1), stale};
  d.rows[1].building = p.Live(1, 14);       // free
  d.rows[1].object = p.Live(2, 3) ^ (2u << 16);  // stale
  d.rows[2].building = p.Live(0, 2);        // a unit
  d.third = {p.Live(0, 1)};
  d.fourth = {p.Live(0, 2), p.Live(0, 3)};
  d.singles[1] = p.Live(1, 15);
  d.singles[5] = p.Live(2, 5);
  ASSERT_TRUE(LoadSelections(kit::SelectionBlock(d)));
  ASSERT_EQ(SM::SelectionCount(), 2u);
  EXPECT_EQ(SM::SelectedUnit(0), unit);
  EXPECT_EQ(SM::SelectedUnit(1), p.Live(0, 2));
  EXPECT_LE(SM::HoveredUnitCount(), SM::kMaxHovered);
  ASSERT_EQ(SM::GetPlayerSelectionCount(1), 1u);
  EXPECT_EQ(SM::GetPlayerSelectedUnit(1, 0), p.Live(0, 1));
  EXPECT_EQ(SM::GetPlayerSelectedBuilding(1), object_handle::kNone);
  EXPECT_EQ(SM::GetPlayerSelectedObject(1), object_handle::kNone);
  EXPECT_EQ(SM::GetPlayerSelectedBuilding(2), object_handle::kNone);
  EXPECT_EQ(SM::SelectedBuilding(), object_handle::kNone);
  EXPECT_EQ(SM::SelectedObject(), p.Live(2, 5));

  // The local list keeps its first 100 handles: the rest are read and dropped.
  kit::SelectionBlockDesc many;
  for (uint32_t i = 0; i < 150; ++i) many.selected.push_back(i < 100 ? kNone : p.Live(0, 1));
  ASSERT_TRUE(LoadSelections(kit::SelectionBlock(many)));
  EXPECT_EQ(SM::SelectionCount(), 0u);

  const int32_t types[][2] = {{-2, -1}, {-1, -1}, {0, 0}, {84, 84}, {85, -1}, {int32_t(0x80000000), -1}};
  for (const auto& t : types) {
    kit::SelectionBlockDesc c;
    c.currentType = t[0];
    ASSERT_TRUE(LoadSelections(kit::SelectionBlock(c))) << t[0];
    EXPECT_EQ(SM::CurrentType(), t[1]) << t[0];
  }
}

TEST_F(SelectionAndMouseSave, DamagedAndCutSelectionBlocksAreRefusedWithNothingChanged) {
  const Pools& p = pools_;
  SM::SelectUnit(p.Live(0, 1), false);
  SM::AddToPlayerSelection(4, p.Live(0, 2));
  kit::SelectionBlockDesc d;
  d.selected = {p.Live(0, 3)};
  d.rows[0].units = {p.Live(0, 4), p.Live(0, 5)};
  d.rows[9].building = p.Live(1, 1);
  d.third = {1, 2, 3};
  const std::vector<uint8_t> bytes = kit::SelectionBlock(d);
  ASSERT_EQ(ParseWith(&SM::Parse, bytes), "");
  SM::DiscardParsed();
  kit::SelectionBlockDesc big = d;
  big.selectedCount = 0x40000000;
  EXPECT_EQ(ParseWith(&SM::Parse, kit::SelectionBlock(big)), "a selection list's count is beyond the bytes left");
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    ASSERT_NE(ParseWith(&SM::Parse, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), "") << cut;
  // The parse walk held nothing in the manager, and a failed parse leaves no
  // scratch a restore could put in place.
  EXPECT_FALSE(SM::Restore());
  EXPECT_EQ(SM::SelectionCount(), 1u);
  EXPECT_EQ(SM::SelectedUnit(0), p.Live(0, 1));
  EXPECT_EQ(SM::GetPlayerSelectionCount(4), 1u);
  EXPECT_EQ(SM::GetPlayerSelectionCount(0), 0u);
}

// Walks the kit file's game record, of the file's slot count, without keeping it.
bool ReadRecord(Z_ByteReader& in) { return kit::SkipSavedGameRecord(in, SaveGame::Capacity(0)); }

// A whole file through the load: the player rows follow the file's first
// capacity value, rows past ten read and dropped, missing ones left empty.
TEST_F(SelectionAndMouseSave, PlayerRowsFollowTheFilesSlotCount) {
  SaveGame::Services services;
  services.readGameRecord = &ReadRecord;
  SaveGame::SetServices(services);
  SaveGameBlocks::ClearAll();
  SaveGameBlocks::Register(14, &SM::Save, &SM::Parse, &SM::Restore, &SM::DiscardParsed);
  SaveGameBlocks::Register(17, &GameMouse::Save, &GameMouse::Parse, &GameMouse::Restore, &GameMouse::DiscardParsed);
  for (uint32_t slots : {12u, 8u}) {
    SCOPED_TRACE(slots);
    SM::ResetForLoad();
    kit::SavedGameDesc d;
    d.saveVersion = 5;  // no profile
    d.capacities[0] = slots;
    d.record.slotsWritten = slots;
    kit::SelectionBlockDesc selection;
    selection.rows.resize(slots);
    for (uint32_t r = 0; r < slots; ++r) {
      selection.rows[r].units = {pools_.Live(0, r)};
      selection.rows[r].building = pools_.Live(1, r);
    }
    kit::AddSelectionAndMouseBlocks(d, selection);
    ASSERT_TRUE(SaveGame::LoadImage(kit::BuildSavedGame(d), "test")) << SaveGame::LastLoadFailure();
    for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
      bool restored = false;
      ASSERT_TRUE(SaveGame::ReadSavedBlock(SaveGameBlocks::At(position)->block, restored)) << position;
    }
    SaveGame::CloseSavedGame();
    for (int32_t player = 0; player < SM::kPlayerCount; ++player) {
      const bool held = uint32_t(player) < slots;
      EXPECT_EQ(SM::GetPlayerSelectionCount(player), held ? 1u : 0u) << player;
      EXPECT_EQ(SM::GetPlayerSelectedUnit(player, 0), held ? pools_.Live(0, player) : kNone) << player;
      EXPECT_EQ(SM::GetPlayerSelectedBuilding(player), held ? pools_.Live(1, player) : kNone) << player;
    }
  }
  SaveGameBlocks::ClearAll();
  SaveGame::SetServices(SaveGame::Services());
}

// ---- block 17 ----

TEST_F(SelectionAndMouseSave, TheMouseComesBackInItsModeAndSavesToTheSameBytes) {
  Table table;
  // Spell targeting with the Control latch.
  GameMouse::BeginSpellTargeting(2);
  KeyBindings::Active().controlRequest = 1;
  std::vector<uint8_t> bytes = Written(&GameMouse::Save);
  GameMouse::ResetState();
  KeyBindings::Active().controlRequest = 0;
  ASSERT_TRUE(LoadMouse(bytes));
  EXPECT_EQ(GameMouse::Mode(), 12);
  EXPECT_EQ(GameMouse::SpellType(), 2);
  EXPECT_EQ(KeyBindings::Active().controlRequest, 1);
  EXPECT_EQ(KeyBindings::Active().altRequest, 0);
  EXPECT_EQ(Written(&GameMouse::Save), bytes);
  kit::MouseBlockDesc spell;
  spell.spell = 2;
  spell.controlRequest = 1;
  spell.mode = 12;
  EXPECT_EQ(kit::MouseBlock(spell), bytes);

  // Battle-gear targeting: the checker is the used slot of the saved id.
  const BattleGearSlot* slot = BattleGearManager::FindUsedSlot(7);
  GameMouse::ResetState();
  GameMouse::BeginAbilityTargeting(slot);
  KeyBindings::Active().controlRequest = 0;
  KeyBindings::Active().altRequest = 1;
  bytes = Written(&GameMouse::Save);
  GameMouse::ResetState();
  ASSERT_TRUE(LoadMouse(bytes));
  EXPECT_EQ(GameMouse::Mode(), 9);
  EXPECT_EQ(GameMouse::TargetChecker(), slot);
  EXPECT_EQ(KeyBindings::Active().altRequest, 1);
  EXPECT_EQ(Written(&GameMouse::Save), bytes);

  // A save made while placing resumes the ghost, turned as it was.
  GameMouse::ResetState();
  GameMouse::BeginBuildingPlacement(3);
  ASSERT_TRUE(GameMouse::IsPlacing());
  GameMouse::SetPlacementAngles(0.75f, -0.25f);
  bytes = Written(&GameMouse::Save);
  GameMouse::ResetState();
  g_ghostLoaded = false;
  ASSERT_TRUE(LoadMouse(bytes));
  EXPECT_TRUE(g_ghostLoaded);
  EXPECT_TRUE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementType(), 3);
  EXPECT_EQ(GameMouse::PlacementKeyAngle(), 0.75f);
  EXPECT_EQ(GameMouse::PlacementDragAngle(), -0.25f);
  EXPECT_EQ(GameMouse::PlacementAngle(), 0.5f);
  EXPECT_EQ(Written(&GameMouse::Save), bytes);

  // A switched-off mouse comes back switched off; the footprint holds no
  // decal of its own, so none is given back.
  GameMouse::ResetState();
  GameMouse::Disable();
  bytes = Written(&GameMouse::Save);
  GameMouse::ResetState();
  ASSERT_TRUE(LoadMouse(bytes));
  EXPECT_TRUE(GameMouse::IsDisabled());
  EXPECT_EQ(GameMouse::Mode(), 0);
  EXPECT_TRUE(g_releasedDecals.empty());
  // Nothing waits once the mouse was resumed.
  EXPECT_FALSE(GameMouse::ResumeRestored());
}

// Versions 1 and 2 derive the mode from their twelve bytes: the first set one
// in file order; version 1's vector is read and dropped.
TEST_F(SelectionAndMouseSave, OlderMouseRecordsDeriveTheirModeFromTheModeBytes) {
  const int32_t modes[13] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 0 /* 11 is entered by no click */, 9, 12, 0};
  for (uint32_t version : {1u, 2u}) {
    Table table(version);
    for (int byte = 0; byte <= 12; ++byte) {
      kit::MouseBlockDesc d;
      d.version = version;
      d.vector[0] = d.vector[3] = kNaN;
      d.gear = 7;
      d.spell = 1;
      if (byte < 12) d.modeBytes[byte] = 1;
      // A later byte set too does not count.
      if (byte < 11) d.modeBytes[11] = 1;
      GameMouse::ResetState();
      ASSERT_TRUE(LoadMouse(kit::MouseBlock(d))) << version << " " << byte;
      EXPECT_EQ(GameMouse::Mode(), modes[byte]) << "version " << version << ", byte " << byte;
    }
    // The Part's case: only the eleventh byte set.
    kit::MouseBlockDesc eleventh;
    eleventh.version = version;
    eleventh.gear = 7;
    eleventh.modeBytes[10] = 1;
    GameMouse::ResetState();
    ASSERT_TRUE(LoadMouse(kit::MouseBlock(eleventh)));
    EXPECT_EQ(GameMouse::Mode(), 9);
    EXPECT_EQ(GameMouse::TargetChecker(), BattleGearManager::FindUsedSlot(7));
  }
}

TEST_F(SelectionAndMouseSave, ModesPlacementsAndDecalsTheBattleCannotTakeLoadAsNone) {
  Table table;
  struct Case {
    int32_t mode, gear, spell, expected;
  };
  const Case cases[] = {
      {5, -1, -1, 5},   {13, -1, -1, 0}, {-1, -1, -1, 0}, {11, -1, -1, 0},  {9, 7, -1, 9},
      {9, -1, -1, 0},   {9, 8, -1, 0},   {9, 600, -1, 0}, {12, -1, 1, 12},  {12, -1, 3, 0},
      {12, -1, -1, 0},  {12, -1, 4, 0},   {12, -1, 10, 0},
  };
  for (const Case& c : cases) {
    kit::MouseBlockDesc d;
    d.mode = c.mode;
    d.gear = c.gear;
    d.spell = c.spell;
    GameMouse::ResetState();
    ASSERT_TRUE(LoadMouse(kit::MouseBlock(d))) << c.mode;
    EXPECT_EQ(GameMouse::Mode(), c.expected) << "mode " << c.mode << " gear " << c.gear << " spell " << c.spell;
  }
  // Placement types outside 0..40 or without a record start no placement.
  for (int32_t type : {-1, 41, 5, 1000}) {
    kit::MouseBlockDesc d;
    d.placing = 1;
    d.buildingType = type;
    GameMouse::ResetState();
    g_ghostLoaded = false;
    ASSERT_TRUE(LoadMouse(kit::MouseBlock(d))) << type;
    EXPECT_FALSE(GameMouse::IsPlacing()) << type;
    EXPECT_FALSE(g_ghostLoaded) << type;
  }
  // Angles that are not finite load as 0.
  kit::MouseBlockDesc turned;
  turned.placing = 1;
  turned.buildingType = 40;
  turned.angles[0] = kNaN;
  turned.angles[1] = -std::numeric_limits<float>::infinity();
  GameMouse::ResetState();
  ASSERT_TRUE(LoadMouse(kit::MouseBlock(turned)));
  ASSERT_TRUE(GameMouse::IsPlacing());
  EXPECT_EQ(GameMouse::PlacementKeyAngle(), 0.0f);
  EXPECT_EQ(GameMouse::PlacementDragAngle(), 0.0f);
  // A stored decal id goes to the shell, which gives back only a decal in use.
  kit::MouseBlockDesc decal;
  decal.decal = 17;
  ASSERT_TRUE(LoadMouse(kit::MouseBlock(decal)));
  EXPECT_EQ(g_releasedDecals, std::vector<int32_t>{17});
}

TEST_F(SelectionAndMouseSave, DamagedAndCutMouseRecordsAreRefusedWithNothingChanged) {
  for (uint32_t version : {1u, 2u, 3u}) {
    Table table(version);
    kit::MouseBlockDesc d;
    d.version = version;
    d.placing = 1;
    d.buildingType = 3;
    d.mode = 5;
    d.modeBytes[4] = 1;
    const std::vector<uint8_t> bytes = kit::MouseBlock(d);
    EXPECT_EQ(bytes.size(), version == 1 ? 65u : version == 2 ? 49u : 41u);
    ASSERT_EQ(ParseWith(&GameMouse::Parse, bytes), "") << version;
    GameMouse::ResetState();
    GameMouse::BeginSpellTargeting(1);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      ASSERT_NE(ParseWith(&GameMouse::Parse, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), "")
          << version << " " << cut;
    EXPECT_FALSE(GameMouse::Restore());
    EXPECT_FALSE(GameMouse::ResumeRestored());
    EXPECT_EQ(GameMouse::Mode(), 12);
    EXPECT_FALSE(GameMouse::IsPlacing());
  }
  Table newer(4);
  EXPECT_EQ(ParseWith(&GameMouse::Parse, kit::MouseBlock({})), "the game-mouse version is newer than this program's");
}

}  // namespace selection_mouse_save_test
