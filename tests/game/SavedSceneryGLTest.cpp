// The weather a script steers, the sky dome it changes and a map sound it
// switches off, through a quick save and a quick load in the running demo
// battle: before the first tick after the load blocks 15 and 19, written
// again, are the bytes that were read; the weather goes on towards its forced
// targets with its blasts, the dome keeps its texture and stays disabled, the
// switched-off sound stays silent past the battle's start, the matte walls
// come back with their textures and buffer; and two loads of
// the one file go on tick for tick alike.
//
// SavedScenery.* runs SavedSceneryRun.* in a child test program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/MapSoundEmitter.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "game/SavedGameHooks.h"
#include "hud/MatteBoxList.h"
#include "save/SaveGame.h"
#include "terrain/SkyDome.h"
#include "terrain/Weather.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"

namespace saved_scenery_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_SCENERY_RUN";
// Where the dome's saved form holds its sky texture id: after the shown byte,
// six values, the position and two values.
constexpr size_t kSkyTextureAt = 1 + 6 * 4 + 16 + 2 * 4;
std::vector<std::string> g_compared;

TEST(SavedSceneryGame, WeatherSkyAndMapSoundsComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedSceneryRun.WeatherSkyAndMapSounds");
}

class SavedSceneryRun : public childgame::SavedGameChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_SCENERY_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedSceneryGame.*)";
  }
  static int32_t SkyTexture() {
    Z_ByteWriter out;
    SkyDome::Instance().Save(out);
    int32_t index = -1;
    if (out.Size() >= kSkyTextureAt + 4) std::memcpy(&index, out.Data() + kSkyTextureAt, 4);
    return index;
  }
};

TEST_F(SavedSceneryRun, WeatherSkyAndMapSounds) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  Weather& weather = Weather::Instance();
  ASSERT_TRUE(weather.IsSetUp());
  weather.SetDesiredHumidity(true, 100, 60);
  weather.SetDesiredWindSpeed(true, 3, 60);
  weather.SetDesiredWindDirection(true, Z_Vector{0, -1, 0, 0});
  weather.AddBlast(Z_Vector{20, 20, 0, 1}, 2, 1, 0.02f);
  weather.AddBlast(Z_Vector{40, 30, 0, 1}, 3, 2, 0.05f);
  SkyDome& dome = SkyDome::Instance();
  ASSERT_TRUE(dome.IsCreated());
  const int32_t sky = SkyDome::kDefaultCloudyTexture;
  dome.SetTexture(sky);
  dome.SetEnabledFlag(false);
  const bool sounds = GameAudio::MapSoundCount() > 0;
  EXPECT_TRUE(sounds) << "the demo map's stream and bird call";
  const uint32_t key = sounds ? GameAudio::MapSoundAt(0)->key : 0;
  if (sounds) GameAudio::EnableMapSound(key, false, 0.0f);
  ASSERT_TRUE(MatteBoxList::Add(sky, 40.0f, 30.0f, 20.0f, -1.0f));
  ASSERT_TRUE(MatteBoxList::Add(sky, 25.0f, 10.0f, 15.0f, 0.0f));
  ASSERT_TRUE(TickFor(100));
  const float target = weather.HumidityTarget();

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  // The continuity record holds the blast pool's slot orders.
  {
    Z_String path;
    ASSERT_TRUE(SavedGameHooks::QuickSavePath(path));
    Z_File file;
    uint64_t size = 0;
    ASSERT_TRUE(file.Open(path) && file.GetSize(size));
    std::string bytes(size, '\0');
    ASSERT_TRUE(file.Read(bytes.data(), uint32_t(size), 1));
    EXPECT_NE(bytes.find("BLST"), std::string::npos);
  }
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  EXPECT_TRUE(weather.HumidityForced() && weather.WindForced() && weather.DirectionForced());
  EXPECT_FLOAT_EQ(weather.HumidityTarget(), target);
  EXPECT_EQ(weather.ActiveBlastCount(), 2u);
  EXPECT_EQ(SkyTexture(), sky);
  EXPECT_FALSE(dome.IsEnabled());
  ASSERT_EQ(MatteBoxList::Count(), 2u);
  EXPECT_FLOAT_EQ(MatteBoxList::Box(0).inset, 30.0f);
  EXPECT_FLOAT_EQ(MatteBoxList::Box(0).textureLength, 40.0f);
  EXPECT_FLOAT_EQ(MatteBoxList::Box(1).inset, 10.0f);
  EXPECT_FLOAT_EQ(MatteBoxList::Box(1).topHeight, 15.0f);
  EXPECT_NE(MatteBoxList::Box(0).texture, 0u);
  EXPECT_NE(MatteBoxList::Box(1).texture, 0u);
  EXPECT_NE(MatteBoxList::VertexBuffer(), 0u);
  if (sounds) {
    const MapSoundEmitter* e = GameAudio::MapSoundAt(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->disabled, 1);
    EXPECT_EQ(e->handle, 0u) << "never started";
  }
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  EXPECT_NE(lines.find("block 15 same\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("block 19 same\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;

  // The same file loaded twice goes on alike, tick for tick.
  const std::vector<uint64_t> first = Digests(200);
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  const std::vector<uint64_t> second = Digests(200);
  ASSERT_EQ(first.size(), 200u);
  ASSERT_EQ(second.size(), 200u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
  if (sounds) {
    EXPECT_EQ(GameAudio::MapSoundAt(0)->handle, 0u) << "the switched-off sound stays silent";
  }
}

}  // namespace saved_scenery_game_test
