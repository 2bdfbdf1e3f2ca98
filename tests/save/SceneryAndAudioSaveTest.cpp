// The weather, sky-dome and matte-box block and the audio block of saved
// games: the weather's slow state comes back field for field and goes on as
// it would have; blasts past the pool and matte boxes past the list are read
// and dropped; every value the weather, the dome or the box list would not
// take, and every cut, is refused by the parse with nothing changed; the
// matte walls go out of the box list and come back into it, and a wall the
// list refuses at the hand-over fails the load with no wall left.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "audio/GameAudio.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "hud/MatteBoxList.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedAudioBlock.h"
#include "save/SavedSceneryBlock.h"
#include "terrain/Weather.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitTexture.h"

namespace scenery_audio_save_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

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

// A battle's weather on its way to all three forced targets, with a pending
// strike at a position and two blasts.
kit::SceneryBlockDesc Approaching() {
  kit::SceneryBlockDesc d;
  kit::WeatherDesc& w = d.weather;
  w.humidity[0] = 20, w.humidity[1] = 60, w.humidity[2] = 40, w.humidity[3] = 100, w.humidity[4] = 47.5f;
  w.wind[0] = 10, w.wind[1] = 70, w.wind[2] = 30, w.wind[3] = 5, w.wind[4] = 33.25f;
  w.directions[0][0] = 1, w.directions[1][0] = 0.8f, w.directions[1][1] = 0.6f;
  w.directions[2][0] = 0, w.directions[2][1] = 1;
  w.spread = 30;
  w.rainThreshold = 60, w.lightningThreshold = 80;
  w.thunderSounds[0] = 12, w.rainSound = 416;
  w.lastTick = w.lastFrame = w.lastBlastUpdate = 90000;
  w.lightningTimer = 3000, w.windEventTimer = 700;
  w.humidityForced = 1, w.humidityTimer = 5000, w.humidityStep = 0.0105f, w.windTimer = 9000;
  w.windForced = 1, w.windStep = -0.006f, w.directionTimer = 117000, w.directionStep = 0.0095f;
  w.directionForced = 1;
  w.gust[0] = 31, w.gust[1] = 0.1013f, w.gust[2] = 120, w.nextSwitch = 91500, w.gustSpeed = -22;
  w.lastSwitch = 89200, w.strikeCount = 3;
  w.strike[0] = 1, w.strike[1] = 1, w.strike[4] = 1;
  w.strikePosition[0] = 40, w.strikePosition[1] = 55, w.strikePosition[2] = 3;
  kit::WeatherBlastDesc a, b;
  a.position[0] = 10, a.position[1] = 12, a.radius = 1.5f, a.radiusSquared = 2.25f, a.outerSquared = 12.25f;
  b.position[0] = 30, b.strength = 0.4f, b.growth = 3, b.decay = 0.25f;
  w.blasts = {a, b};
  return d;
}

class SceneryAndAudioSave : public ::testing::Test {
 protected:
  void TearDown() override {
    SavedSceneryBlock::Discard();
    SavedAudioBlock::Discard();
    SaveGameHeader::current = nullptr;
  }
  // The block's weather into a weather, as the loader's step does.
  static bool LoadWeather(Weather& weather, const std::vector<uint8_t>& bytes) {
    Z_ByteReader in(bytes.data(), bytes.size());
    return SavedSceneryBlock::Parse(in) && in.AtEnd() && weather.Restore();
  }
  static std::vector<uint8_t> Saved(const Weather& weather) {
    Z_ByteWriter out;
    weather.Save(out);
    return out.Bytes();
  }
};

TEST_F(SceneryAndAudioSave, TheWeatherComesBackFieldForFieldAndSavesToTheSameBytes) {
  const std::vector<uint8_t> bytes = kit::SceneryBlock(Approaching());
  Weather weather;
  ASSERT_TRUE(LoadWeather(weather, bytes));
  const std::vector<uint8_t> again = Saved(weather);
  ASSERT_LE(again.size(), bytes.size());
  EXPECT_EQ(again, std::vector<uint8_t>(bytes.begin(), bytes.begin() + again.size()));
  EXPECT_TRUE(weather.IsSetUp());
  EXPECT_TRUE(weather.HumidityForced() && weather.WindForced() && weather.DirectionForced());
  EXPECT_FLOAT_EQ(weather.GetHumidity(), 47.5f);
  EXPECT_FLOAT_EQ(weather.HumidityTarget(), 100.0f);
  EXPECT_TRUE(weather.FlashRequested() && weather.StrikeForced());
  EXPECT_EQ(weather.ActiveBlastCount(), 2u);
  // The view restarts as after a level start.
  EXPECT_EQ(weather.ThunderDelay(), Weather::kThunderDelayStart);
  EXPECT_EQ(weather.StrikeClass(), 0);
  EXPECT_EQ(weather.FlashTimer(), 0);
  // The blasts' slots come back in the stored orders.
  uint32_t active[] = {3, 1}, free[] = {4, 0, 2};
  ASSERT_TRUE(weather.OrderBlasts(active, 2, free, 3));
  uint32_t slots[5];
  ASSERT_EQ(weather.BlastSlots(slots, 5, true), 2u);
  EXPECT_EQ(slots[0], 3u);
  EXPECT_EQ(slots[1], 1u);
  EXPECT_EQ(Saved(weather), again);
  ASSERT_EQ(weather.BlastSlots(slots, 5, false), 3u);
  EXPECT_EQ(slots[0], 4u);
  uint32_t twice[] = {3, 3}, tooFew[] = {4, 0};
  EXPECT_FALSE(weather.OrderBlasts(twice, 2, free, 3));
  EXPECT_FALSE(weather.OrderBlasts(active, 2, tooFew, 2));
}

// The saved weather and the one that goes on from the load agree on the slow
// state every tick, however many frames run between the ticks.
TEST_F(SceneryAndAudioSave, ALoadedWeatherGoesOnAsTheSavedOneForThreeThousandTicks) {
  for (int frames : {0, 1, 5}) {
    Weather saved, loaded;
    Z_Random savedRandom, loadedRandom;
    savedRandom.Seed(777);
    saved.SetRandom(&savedRandom);
    loaded.SetRandom(&loadedRandom);
    Weather::LevelSettings level;
    level.humidityMin = 30, level.humidityMax = 90, level.humidityStart = 70;
    level.windMin = 5, level.windMax = 80, level.windStart = 40;
    level.windDirection = Z_Vector{0.6f, 0.8f, 0, 0};
    level.directionSpread = 40;
    saved.SetUp(4, level, 1000);
    uint32_t now = 1000;
    for (int i = 0; i < 200; ++i) saved.Tick(now += 50);
    saved.SetDesiredHumidity(true, 100, 20);
    saved.SetDesiredWindSpeed(true, 2, 30);
    saved.SetDesiredWindDirection(true, Z_Vector{-1, 0, 0, 0});
    saved.AddBlast(Z_Vector{10, 10, 0, 1}, 2, 1, 0.05f);
    saved.AddBlast(Z_Vector{20, 5, 0, 1}, 3, 2, 0.1f);
    saved.FlashLightning(nullptr, true);
    saved.Tick(now += 50);
    // The saved weather, then the sky and box records of a plain block.
    std::vector<uint8_t> bytes = Saved(saved);
    const std::vector<uint8_t> plain = kit::SceneryBlock(kit::SceneryBlockDesc{});
    bytes.insert(bytes.end(), plain.end() - (plain.size() - Saved(Weather{}).size()), plain.end());
    ASSERT_TRUE(LoadWeather(loaded, bytes)) << SaveGameBlocks::FailedCheck();
    loadedRandom = savedRandom;
    ASSERT_EQ(loaded.SlowStateHash(), saved.SlowStateHash());
    for (int tick = 0; tick < 3000; ++tick) {
      now += 50;
      saved.Tick(now);
      loaded.Tick(now);
      for (int f = 0; f < frames; ++f) loaded.Update(now + uint32_t(f) * 10);
      ASSERT_EQ(loaded.SlowStateHash(), saved.SlowStateHash()) << frames << " frames, tick " << tick;
    }
    EXPECT_EQ(loaded.StrikeCount(), saved.StrikeCount());
    saved.SetRandom(nullptr);
    loaded.SetRandom(nullptr);
  }
}

TEST_F(SceneryAndAudioSave, BlastsPastThePoolAndMatteBoxesPastTheListAreReadAndDropped) {
  kit::SceneryBlockDesc d = Approaching();
  d.weather.blasts.resize(7);
  for (int i = 0; i < 10; ++i) {
    kit::MatteBoxDesc b;
    b.inset = float(100 - 10 * i);
    b.texture = 500 + i;
    // The two past the list would be refused: they are never looked at.
    if (i >= 8) b.length = 0;
    d.boxes.push_back(b);
  }
  const std::vector<uint8_t> bytes = kit::SceneryBlock(d);
  Weather weather;
  ASSERT_TRUE(LoadWeather(weather, bytes)) << SaveGameBlocks::FailedCheck();
  EXPECT_EQ(weather.ActiveBlastCount(), Weather::kBlastCount);
  const std::vector<SavedSceneryBlock::MatteBox>& boxes = SavedSceneryBlock::ParsedMatteBoxes();
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(boxes[7].texture, 507);
  EXPECT_FLOAT_EQ(boxes[7].inset, 30.0f);
}

TEST_F(SceneryAndAudioSave, DamagedAndCutSceneryBlocksAreRefusedWithNothingChanged) {
  kit::SceneryBlockDesc good = Approaching();
  good.boxes = {kit::MatteBoxDesc{1, 30, 0, 5, 10, 7}, kit::MatteBoxDesc{0, 20, 1, 6, 12, 8}};
  const std::vector<uint8_t> bytes = kit::SceneryBlock(good);
  ASSERT_EQ(ParseWith(&SavedSceneryBlock::Parse, bytes), "");
  using D = kit::SceneryBlockDesc;
  struct Case {
    const char* name;
    void (*damage)(D&);
    const char* check;
  } cases[] = {
      {"humidity NaN", [](D& d) { d.weather.humidity[4] = kNaN; }, "a weather value is not finite"},
      {"direction inf", [](D& d) { d.weather.directions[1][1] = INFINITY; }, "a weather value is not finite"},
      {"step NaN", [](D& d) { d.weather.directionStep = kNaN; }, "a weather value is not finite"},
      {"min above 100", [](D& d) { d.weather.humidity[0] = 101; }, "a weather limit is outside 0..100 or not below its maximum"},
      {"max above 100", [](D& d) { d.weather.wind[1] = 100.5f; }, "a weather limit is outside 0..100 or not below its maximum"},
      {"min below 0", [](D& d) { d.weather.wind[0] = -1; }, "a weather limit is outside 0..100 or not below its maximum"},
      {"min not below max", [](D& d) { d.weather.humidity[0] = d.weather.humidity[1]; }, "a weather limit is outside 0..100 or not below its maximum"},
      {"current past 100", [](D& d) { d.weather.wind[4] = 120; }, "a humidity or wind value is outside 0..100"},
      {"weather record", [](D& d) { d.weather.weatherRecord = 3; }, "the weather record names nothing"},
      {"wind record", [](D& d) { d.weather.windRecord = 0; }, "the wind record names nothing"},
      {"rain effect", [](D& d) { d.weather.rainEffectType = 5000; }, "the rain effect names no effect type"},
      {"thunder sound", [](D& d) { d.weather.thunderSounds[2] = GameAudio::kSoundEffects; }, "a weather sound names nothing"},
      {"wind sound", [](D& d) { d.weather.windSounds[1] = -2; }, "a weather sound names nothing"},
      {"blast NaN", [](D& d) { d.weather.blasts[1].growth = kNaN; }, "a blast value is not finite"},
      {"blast count", [](D& d) { d.weather.blastCount = 0x10000000; }, "the blast count is beyond the bytes left"},
      {"sky bands", [](D& d) { d.sky.bands = 0; }, "the sky dome's record is one the dome refuses"},
      {"sky wrap NaN", [](D& d) { d.sky.wrapU = kNaN; }, "the sky dome's record is one the dome refuses"},
      {"box count", [](D& d) { d.boxCount = 0x10000000; }, "the matte box count is beyond the bytes left"},
      {"box length 0", [](D& d) { d.boxes[1].length = 0; }, "a matte box is one the list refuses"},
      {"box length below 0", [](D& d) { d.boxes[0].length = -3; }, "a matte box is one the list refuses"},
      {"box NaN", [](D& d) { d.boxes[1].top = kNaN; }, "a matte box is one the list refuses"},
      {"equal insets", [](D& d) { d.boxes[1].inset = 30; }, "the matte boxes are out of order"},
      {"rising insets", [](D& d) { d.boxes[1].inset = 40; }, "the matte boxes are out of order"},
  };
  Weather& weather = Weather::Instance();
  const uint64_t before = weather.SlowStateHash();
  for (const Case& c : cases) {
    D d = good;
    c.damage(d);
    EXPECT_EQ(ParseWith(&SavedSceneryBlock::Parse, kit::SceneryBlock(d)), c.check) << c.name;
  }
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    ASSERT_NE(ParseWith(&SavedSceneryBlock::Parse, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), "")
        << cut;
  EXPECT_EQ(weather.SlowStateHash(), before);
}

TEST_F(SceneryAndAudioSave, TheAudioBlockReadsTheSpeechByteOnlyFromFilesThatCarryIt) {
  SaveGameHeader header;
  SaveGameHeader::current = &header;
  kit::AudioBlockDesc d;
  d.emitters = {{7, 0}, {9, 1}, {42, 1}};
  for (uint32_t word : {2u, 1u}) {
    header.words[129] = word;
    d.speechByte = word >= 2;
    const std::vector<uint8_t> bytes = kit::AudioBlock(d);
    EXPECT_EQ(ParseWith(&SavedAudioBlock::Parse, bytes), "") << word;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      ASSERT_NE(ParseWith(&SavedAudioBlock::Parse, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), "")
          << word << " " << cut;
    kit::AudioBlockDesc big = d;
    big.count = 0x40000000;
    EXPECT_EQ(ParseWith(&SavedAudioBlock::Parse, kit::AudioBlock(big)), "the map sound count is beyond the bytes left");
  }
  // A file with the speech byte read as one without leaves a byte over.
  header.words[129] = 1;
  d.speechByte = true;
  EXPECT_EQ(ParseWith(&SavedAudioBlock::Parse, kit::AudioBlock(d)), "left");
  // A restore without a parse is refused.
  SavedAudioBlock::Discard();
  EXPECT_FALSE(SavedAudioBlock::Restore());
}

// The matte walls over the demo textures and the recording device.
class MatteBoxesSave : public SceneryAndAudioSave {
 protected:
  static constexpr int32_t kPanel = int32_t(kit::kDemoPanelTexture), kFrame = int32_t(kit::kDemoFrameTexture);
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    MatteBoxList::services.worldSize = [](float& w, float& h) { w = 100.0f, h = 50.0f; };
    ASSERT_TRUE(MatteBoxList::Init());
  }
  void TearDown() override {
    MatteBoxList::Shutdown();
    EXPECT_EQ(Z_TextureManager::GetUseCount(kPanel), 0u);
    EXPECT_EQ(Z_TextureManager::GetUseCount(kFrame), 0u);
    MatteBoxList::services = {};
    caches_.Close();
    Z_Rasterizer::Kill();
    SceneryAndAudioSave::TearDown();
  }
  static std::vector<uint8_t> Written() {
    Z_ByteWriter out;
    EXPECT_TRUE(SavedSceneryBlock::Write(out));
    return out.Bytes();
  }
  // The block parsed and restored as the loader's step does: empty when it
  // loads, else the check that failed.
  static std::string Load(const std::vector<uint8_t>& bytes) {
    ClearBlockFailure();
    Z_ByteReader in(bytes.data(), bytes.size());
    if (!SavedSceneryBlock::Parse(in)) return std::string("parse: ") + SaveGameBlocks::FailedCheck();
    if (!in.AtEnd()) return "left";
    if (!SavedSceneryBlock::Restore()) return SaveGameBlocks::FailedCheck();
    return "";
  }
  static uint32_t BufferVertices() {
    const Z_VertexBuffer* vb = Z_VertexBufferManager::Get(MatteBoxList::VertexBuffer());
    return vb ? vb->count : 0u;
  }
  static platform::GfxRecordingDevice& Device() {
    return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  }
  int window_ = 0;
  DemoGalleryCaches caches_;
};

TEST_F(MatteBoxesSave, TheWallsComeBackIntoTheListInPlaceOfItsOwn) {
  // A battle's weather, which the block carries before the walls.
  ASSERT_EQ(Load(kit::SceneryBlock(Approaching())), "");
  ASSERT_TRUE(MatteBoxList::Add(kPanel, 20.0f, 10.0f, 30.0f, -2.0f));
  MatteBox hidden;
  hidden.inset = 40.0f, hidden.bottomHeight = 1.0f, hidden.topHeight = 12.5f, hidden.textureLength = 7.0f;
  hidden.textureIndex = kFrame;
  ASSERT_TRUE(MatteBoxList::AddLoaded(hidden));
  const std::vector<uint8_t> bytes = Written();
  // The battle that loads it has a wall of its own, which gives its texture back.
  MatteBoxList::Clear();
  ASSERT_TRUE(MatteBoxList::Add(kFrame, 5.0f, 3.0f, 4.0f, 0.0f));
  ASSERT_EQ(Load(bytes), "");
  ASSERT_EQ(MatteBoxList::Count(), 2u);
  const MatteBox& outer = MatteBoxList::Box(0);
  EXPECT_EQ(outer.visible, 0);
  EXPECT_FLOAT_EQ(outer.inset, 40.0f);
  EXPECT_FLOAT_EQ(outer.bottomHeight, 1.0f);
  EXPECT_FLOAT_EQ(outer.topHeight, 12.5f);
  EXPECT_FLOAT_EQ(outer.textureLength, 7.0f);
  EXPECT_EQ(outer.textureIndex, kFrame);
  const MatteBox& inner = MatteBoxList::Box(1);
  EXPECT_EQ(inner.visible, 1);
  EXPECT_FLOAT_EQ(inner.inset, 10.0f);
  EXPECT_FLOAT_EQ(inner.bottomHeight, -2.0f);
  EXPECT_EQ(inner.textureIndex, kPanel);
  EXPECT_NE(inner.texture, 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(kPanel), 1u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(kFrame), 1u);
  EXPECT_EQ(BufferVertices(), 2 * MatteBoxList::kVerticesPerBox);
  EXPECT_EQ(Written(), bytes);
}

TEST_F(MatteBoxesSave, AWallTheListRefusesFailsTheLoadWithNoWallLeft) {
  // The second wall's texture index gives no texture; a buffer the device refuses.
  struct Case {
    const char* name;
    int32_t secondTexture;
    bool failBuffer;
  } cases[] = {{"no texture", 999999, false}, {"no buffer", kFrame, true}};
  for (const Case& c : cases) {
    kit::SceneryBlockDesc d;
    d.boxes = {kit::MatteBoxDesc{1, 30, 0, 5, 10, kPanel}, kit::MatteBoxDesc{1, 20, 0, 5, 10, c.secondTexture}};
    const std::vector<uint8_t> bytes = kit::SceneryBlock(d);
    MatteBoxList::Clear();
    ASSERT_TRUE(MatteBoxList::Add(kFrame, 5.0f, 3.0f, 4.0f, 0.0f));
    if (c.failBuffer) Device().FailNext(platform::GfxCallKind::CreateVertexBuffer, platform::GFXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Load(bytes), "a matte box is one the list refuses") << c.name;
    EXPECT_EQ(MatteBoxList::Count(), 0u) << c.name;
    EXPECT_EQ(MatteBoxList::VertexBuffer(), 0u) << c.name;
    EXPECT_EQ(Z_TextureManager::GetUseCount(kPanel), 0u) << c.name;
    EXPECT_EQ(Z_TextureManager::GetUseCount(kFrame), 0u) << c.name;
  }
}

}  // namespace scenery_audio_save_test
