// The in-game interface's record in saved games: the objective tree, the hero
// slots, the timer and the minimap markers come back as they were and save
// to the same bytes; older records leave out what they did not hold; every
// value the HUD would not take and every cut is refused by the parse with the
// HUD unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/Objective.h"
#include "save/SaveGameBlocks.h"
#include "tools/kit/KitSavedInterface.h"

namespace interface_save_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The parse of a record: empty when accepted, "left" when bytes are left
// over, "short" for a read past the end, else the check it names.
std::string Parse(const std::vector<uint8_t>& bytes, uint32_t version = 4) {
  SaveGameBlocks::ClearFailure();
  Z_ByteReader in(bytes.data(), bytes.size());
  if (InGameInterface::ParseState(in, version)) return in.AtEnd() ? "" : "left";
  if (!in.Ok()) return "short";
  return SaveGameBlocks::FailedCheck();
}

std::vector<uint8_t> Saved() {
  Z_ByteWriter out;
  InGameInterface::SaveState(out);
  return out.Bytes();
}

// Every node in tree order as "text/description/type/x/persistent/complete@depth".
std::string Tree(const MainHud& hud) {
  std::string out;
  hud.WalkObjectives(
      [](const Objective& o, int32_t depth, void* data) {
        char text[96];
        std::snprintf(text, sizeof text, "%d/%d/%d/%g/%u/%u@%d ", o.textId, o.descriptionId, o.markerKind,
                      double(o.position[0]), o.persistentUntilComplete, o.complete, depth);
        *static_cast<std::string*>(data) += text;
      },
      &out);
  return out;
}

kit::InterfaceBlockDesc WithoutLog() {
  kit::InterfaceBlockDesc d;
  d.withLog = false;
  return d;
}

class InterfaceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    HudAlerts::Global().Reset();
    InGameInterface::DiscardParsedState();
    InGameInterface::DropKeptState();
    hud_.ClearEntireObjectiveList();
  }
  void TearDown() override {
    HudAlerts::Global().Reset();
    InGameInterface::DiscardParsedState();
    InGameInterface::DropKeptState();
  }
  // A main objective with two children, the second with a child of its own;
  // two hero slots, a running timer, two markers.
  void Fill() {
    hud_.AddNewMainObjective(10, false);
    hud_.AddNewChildObjective(10, 11, false);
    hud_.AddNewChildObjective(10, 12, false);
    hud_.AddNewChildObjective(12, 13, false);
    hud_.SetObjectiveDescriptionID(11, 111);
    hud_.SetObjectiveType(12, 3);
    hud_.SetObjectiveLocation(12, 40.0f, 50.0f, 2.0f);
    hud_.MarkObjectiveAsComplete(11);
    hud_.MarkObjectiveAsPersistantUntilComplete(13, true);
    hud_.SetHeroSlot(0, 31);
    hud_.SetHeroSlot(4, 84);
    hud_.timer = MainHud::Timer{90000, 0, 1, 0, 0};
    HudAlerts::Global().AddScriptMarker({7.0f, 8.0f, 9.0f}, 1);
  }
  bool Restore(const std::vector<uint8_t>& bytes, uint32_t version = 4) {
    if (!Parse(bytes, version).empty()) return false;
    return InGameInterface::KeepParsedState() && InGameInterface::RestoreKeptState();
  }
  MainHud hud_;
};

TEST_F(InterfaceSave, TheTreeSlotsTimerAndMarkersComeBackAndSaveTheSameBytes) {
  Fill();
  const std::string tree = Tree(hud_);
  const std::vector<uint8_t> bytes = Saved();
  // The root and four objectives (34 bytes each), the six slots with their
  // count, the timer, the 64 markers.
  EXPECT_EQ(bytes.size(), 5u * 34 + 4 + 6 * 4 + 11 + 64 * 32);
  hud_.ClearEntireObjectiveList();
  for (int32_t i = 0; i < 6; ++i) hud_.SetHeroSlot(i, -1);
  hud_.timer = MainHud::Timer{};
  HudAlerts::Global().Reset();
  ASSERT_TRUE(Restore(bytes));
  EXPECT_EQ(Tree(hud_), tree);
  EXPECT_EQ(hud_.ObjectiveRoot()->parent, nullptr);
  EXPECT_EQ(hud_.FindObjective(13)->parent, hud_.FindObjective(12));
  EXPECT_EQ(hud_.HeroSlot(0), 31);
  EXPECT_EQ(hud_.HeroSlot(4), 84);
  EXPECT_EQ(hud_.timer.remaining, 90000u);
  EXPECT_EQ(hud_.timer.running, 1);
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[0].kind, 3);  // the objective's
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[1].kind, 1);
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[1].at.y, 8.0f);
  EXPECT_EQ(Saved(), bytes);
  // A kept record goes in once.
  EXPECT_FALSE(InGameInterface::RestoreKeptState());
}

TEST_F(InterfaceSave, OlderRecordsLeaveOutWhatTheyDidNotHold) {
  Fill();
  kit::InterfaceBlockDesc d = WithoutLog();
  d.root.children.push_back({});
  d.root.children[0].textId = 20;
  d.slots = {31, 1, 2, 3, 4, 5, 6, 7};  // eight values: six kept
  ASSERT_TRUE(Restore(kit::InterfaceBlock(d)));
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(hud_.HeroSlot(i), d.slots[size_t(i)]) << i;
  EXPECT_NE(hud_.FindObjective(20), nullptr);
  // Version 3: five slots without a count, the sixth free.
  d.version = 3;
  d.slots = {1, 2, 3, 4, 5};
  d.markers = {kit::MinimapMarkerDesc{{1.0f, 2.0f, 3.0f, 1.0f}, 4}};
  ASSERT_TRUE(Restore(kit::InterfaceBlock(d), 3));
  EXPECT_EQ(hud_.HeroSlot(4), 5);
  EXPECT_EQ(hud_.HeroSlot(5), -1);
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[0].kind, 4);
  // Version 2 has no markers: the table stays.
  d.version = 2;
  d.timerRemaining = 5000;
  ASSERT_TRUE(Restore(kit::InterfaceBlock(d), 2));
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[0].kind, 4);
  EXPECT_EQ(hud_.timer.remaining, 5000u);
  // Version 1 has no timer either.
  d.version = 1;
  d.timerRemaining = 7000;
  ASSERT_TRUE(Restore(kit::InterfaceBlock(d), 1));
  EXPECT_EQ(hud_.timer.remaining, 5000u);
}

TEST_F(InterfaceSave, DamagedRecordsAreRefusedWithTheHudUnchanged) {
  Fill();
  const std::string tree = Tree(hud_);
  // A chain of objectives nested to the given depth under the root.
  auto nested = [](int levels) {
    kit::InterfaceBlockDesc d = WithoutLog();
    kit::ObjectiveNodeDesc* node = &d.root;
    for (int i = 1; i < levels; ++i) {
      node->children.push_back({});
      node = &node->children.back();
      node->textId = i;
    }
    return d;
  };
  EXPECT_EQ(Parse(kit::InterfaceBlock(nested(32))), "");
  struct Case {
    const char* what;
    kit::InterfaceBlockDesc d;
    const char* check;
  };
  std::vector<Case> cases;
  cases.push_back({"33 levels", nested(33), "the objectives are nested deeper than 32 levels"});
  {
    kit::InterfaceBlockDesc d = WithoutLog();
    d.root.childCount = 1000;
    cases.push_back({"child count", d, "an objective's child count is beyond the bytes left"});
    d = WithoutLog();
    d.slotCount = 0x40000000;
    cases.push_back({"slot count", d, "the hero slot count is beyond the bytes left"});
    d = WithoutLog();
    d.slots[2] = 85;
    cases.push_back({"slot 85", d, "a hero slot holds no unit type"});
    d.slots[2] = -2;
    cases.push_back({"slot -2", d, "a hero slot holds no unit type"});
    d = WithoutLog();
    d.markers = {kit::MinimapMarkerDesc{{1.0f, 2.0f, 3.0f, 1.0f}, 5}};
    cases.push_back({"marker kind", d, "a minimap marker's kind is not a marker kind"});
    d.markers = {kit::MinimapMarkerDesc{{kNaN, 2.0f, 3.0f, 1.0f}, 0}};
    cases.push_back({"marker position", d, "a minimap marker's position is not finite"});
    d = WithoutLog();
    d.root.children.push_back({});
    d.root.children[0].location[1] = kInf;
    cases.push_back({"objective location", d, "an objective's location is not finite"});
    d.root.children[0].location[1] = 0.0f;
    d.root.children[0].type = 7;
    cases.push_back({"objective type", d, "an objective's type is not a marker kind"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(kit::InterfaceBlock(c.d)), c.check) << c.what;
    EXPECT_FALSE(InGameInterface::KeepParsedState()) << c.what;
  }
  // A free marker's position is never looked at.
  kit::InterfaceBlockDesc freeMarker = WithoutLog();
  freeMarker.markers = {kit::MinimapMarkerDesc{{kNaN, kNaN, kNaN, kNaN}, -1}};
  EXPECT_EQ(Parse(kit::InterfaceBlock(freeMarker)), "");
  EXPECT_EQ(Parse(Saved(), 5), "the interface record's version is newer than this program's");
  // Every cut of a whole record.
  const std::vector<uint8_t> whole = Saved();
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
    const std::string result = Parse(cut);
    ASSERT_TRUE(result != "" && result != "left") << n;
  }
  EXPECT_EQ(Tree(hud_), tree);
  EXPECT_EQ(hud_.HeroSlot(0), 31);
  EXPECT_EQ(HudAlerts::Global().scriptMarkers[1].kind, 1);
}

}  // namespace interface_save_test
