// The small accessors shared across subsystems: the resource-rate, difficulty
// and slot-level factors, the common movement class and the placement test's
// state, each over a small database read into the game's tables.
#include <gtest/gtest.h>

#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/PlacementTest.h"
#include "game/PlayerFactors.h"
#include "game/StartUp.h"
#include "net/MultiplayerSession.h"
#include "tools/kit/KitDatabase.h"

namespace {

DatabaseValue F(float v) { return DatabaseValue::FromFloat(v); }
DatabaseValue I(int32_t v) { return DatabaseValue::FromInt(v); }

// Difficulty levels 0..2 and slot levels 0..1, each {first, second} factor;
// movement classes: 0 root, 1 and 2 under 0, 3 under 1, 4 a root of its own,
// 5 and 6 parents of each other.
class SharedAccessors : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    const float difficulty[3][2] = {{0.5f, 0.75f}, {1.0f, 1.0f}, {1.5f, 2.0f}};
    for (const auto& d : difficulty) {
      auto& r = kdb.Add<135>();
      r.value1 = F(d[0]);
      r.value2 = F(d[1]);
    }
    const float slot[2][2] = {{0.9f, 1.1f}, {0.6f, 1.7f}};
    for (const auto& s : slot) {
      auto& r = kdb.Add<139>();
      r.value1 = F(s[0]);
      r.value2 = F(s[1]);
    }
    for (int32_t parent : {-1, 0, 0, 1, -1, 6, 5}) {
      auto& r = kdb.Add<93>();
      r.value1 = F(1.0f);
      r.value2 = I(parent);
    }
    Database& db = Database::Instance();
    for (int t : {93, 135, 139}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(t);
      ASSERT_TRUE(db.ReadTable(t, bytes.data(), bytes.size())) << t;
    }
    GameSetup::Instance().Reset();
    PlayerManager::DestroyPlayers();
    GameSettings::Instance().gameType = 2;
    GameSettings::Instance().difficulty = 2;
    MultiplayerSession::gameMode = 0;
  }
  void TearDown() override {
    Database::Instance().Clear();
    GameSetup::Instance().Reset();
    PlayerManager::DestroyPlayers();
    GameSettings::Instance().gameType = 0;
    GameSettings::Instance().difficulty = 1;
    StartUpState::gameParameters = nullptr;
  }
  // Players 0..3 in the game; teams as given (-1 none).
  static void Players(std::initializer_list<int32_t> teams) {
    int i = 0;
    for (int32_t team : teams) {
      PlayerManager::SetupPlayer(i, Z_String(), 1)->active = 1;
      PlayerManager::players[i].team = team;
      ++i;
    }
    // Equal teams are allied both ways, as the battle's relations set them.
    for (int a = 0; a < i; ++a)
      for (int b = 0; b < i; ++b)
        if (a != b && PlayerManager::players[a].team > 0 && PlayerManager::players[a].team == PlayerManager::players[b].team)
          PlayerManager::players[a].SetAlliedWith(b);
  }
};

TEST_F(SharedAccessors, ResourceRateFactor) {
  GameParametersRecord params;
  params.powerRateFactor0 = 0.5f;
  params.powerRateFactor1 = 1.25f;
  params.powerRateFactor2 = 2.0f;
  struct Case {
    uint32_t gameKind, gameMode, rate;
    bool withParameters;
    float want;
  } cases[] = {
      {0, 0, 2, true, 1.0f},   // game kind 0: the option is off
      {0, 1, 2, true, 1.0f},
      {0, 2, 2, true, 2.0f},   // except in replay playback
      {1, 0, 0, true, 0.5f},
      {1, 0, 1, true, 1.25f},
      {1, 0, 2, true, 2.0f},
      {1, 0, 3, true, 1.0f},   // no such setting
      {1, 0, 1, false, 1.0f},  // no parameters
  };
  GameSetup& setup = GameSetup::Instance();
  for (const Case& c : cases) {
    setup.gameKind = c.gameKind;
    setup.fateAcquisition = c.rate;
    MultiplayerSession::gameMode = c.gameMode;
    StartUpState::gameParameters = c.withParameters ? &params : nullptr;
    EXPECT_EQ(setup.GetResourceRateFactor(), c.want) << c.gameKind << " " << c.gameMode << " " << c.rate;
  }
}

TEST_F(SharedAccessors, DifficultyFactorsApplyOnlyToTheHumansEnemiesOutsideNetworkedGames) {
  // The human plays slot 1 in team 1; player 2 is an ally, players 0 and 3 enemies.
  GameSetup::Instance().slots[1].kind = 3;
  GameSetup::Instance().slots[0].kind = GameSetup::Instance().slots[3].kind = 1;
  Players({2, 1, 1, -1});
  struct Case {
    int32_t gameType, difficulty, player;
    float want, want2;
  } cases[] = {
      {2, 2, 0, 2.0f, 1.5f},    // an enemy at the hardest level
      {2, 0, 3, 0.75f, 0.5f},   // an enemy with no team at the easiest
      {0, 2, 0, 2.0f, 1.5f},    // missions too
      {2, 2, 1, 1.0f, 1.0f},    // the human itself
      {2, 2, 2, 1.0f, 1.0f},    // its ally
      {2, 2, 9, 1.0f, 1.0f},    // player 9 is nobody's enemy
      {3, 2, 0, 1.0f, 1.0f},    // networked: the local setting must not count
      {7, 2, 0, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    GameSettings::Instance().gameType = c.gameType;
    GameSettings::Instance().difficulty = c.difficulty;
    EXPECT_EQ(GetDifficultyFactorFor(c.player), c.want) << c.gameType << " " << c.player;
    EXPECT_EQ(GetDifficultyFactor2For(c.player), c.want2) << c.gameType << " " << c.player;
  }
  // Without a human slot (a replay of computer players) nobody is scaled.
  GameSetup::Instance().slots[1].kind = 1;
  GameSettings::Instance().gameType = 2;
  EXPECT_EQ(GetDifficultyFactorFor(0), 1.0f);
}

TEST_F(SharedAccessors, SlotLevelFactorsFollowTheSlotsLevelIndex) {
  GameSetup::Instance().slots[4].handicap = 1;
  GameSetup::Instance().slots[5].handicap = 7;  // no such record
  struct Case {
    int32_t player;
    float want, want2;
  } cases[] = {{0, 1.1f, 0.9f}, {4, 1.7f, 0.6f}, {5, 1.0f, 1.0f}, {-1, 1.0f, 1.0f}, {10, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetPlayerSlotLevelFactor(c.player), c.want) << c.player;
    EXPECT_EQ(GetPlayerSlotLevelFactor2(c.player), c.want2) << c.player;
  }
}

TEST_F(SharedAccessors, CommonMovementClass) {
  struct Case {
    int32_t a, b, want;
  } cases[] = {
      {4, 4, 4},    // the same class, even without a parent
      {0, 4, -1},   // two roots
      {3, 2, 0},    // cousins meet at the root
      {3, 1, 1},    // b lies on a's chain
      {0, 3, 0},    // a root that is on b's chain
      {3, 4, -1},   // different trees
      {5, 0, -1},   // a loop in the data ends without an answer
      {5, 6, 5},
      {9, 3, -1},   // no such class: no parent
  };
  for (const Case& c : cases) EXPECT_EQ(GetCommonMovementClass(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST_F(SharedAccessors, PlacementTestIsReadiedOnceAndClearedAtShutdown) {
  PlacementTest::Shutdown();
  PlacementTest::excludedHandles[0] = 3;
  PlacementTest::Init();
  EXPECT_EQ(PlacementTest::ready, 1);
  EXPECT_EQ(PlacementTest::excludedHandles[0], PlacementTest::kNoHandle);
  EXPECT_EQ(PlacementTest::excludedHandles[1], PlacementTest::kNoHandle);
  PlacementTest::excludedHandles[1] = 5;
  PlacementTest::Init();  // already ready: nothing changes
  EXPECT_EQ(PlacementTest::excludedHandles[1], 5u);
  PlacementTest::Shutdown();
  EXPECT_EQ(PlacementTest::ready, 0);
}

}  // namespace
