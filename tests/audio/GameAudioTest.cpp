// The facade over test-mode streams and a small database: start-up and shutdown,
// sound disabled, stored volumes, sound effect ids, speech effects and narration,
// the battle theme, the map's sound emitters and their saved state.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/GameAudioHooks.h"
#include "audio/MapSoundEmitter.h"
#include "audio/MusicPlayer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundSourcePool.h"
#include "audio/SoundStreamMixer.h"
#include "audio/SoundVoice.h"
#include "audio/VoicePool.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Registry.h"
#include "foundation/Z_String.h"
#include "platform/SndDevice.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitWav.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<uint8_t> Line(float seconds, uint32_t seed) {
  return ChordWav(seconds, seed, 300.0f + 20.0f * static_cast<float>(seed));
}

DatabaseValue I(int32_t v) { return DatabaseValue::FromInt(v); }
DatabaseValue F(float v) { return DatabaseValue::FromFloat(v); }

// Unit type 3 speaks: event 0 (slot 5) from the weighted set, event 1 (slot 5
// too) and event 2 (no slot, chance 0.25, volumes 0.9..0.5 the wrong way round).
// Rows outside the tables and a slot past them are kept out.
enum SpeechRow { kWeighted, kShared, kChancy, kBadUnit, kBadEvent, kHuge };

void WriteDatabase(const std::string& folder) {
  kit::KitDatabase db;
  // Sound effects 0..416; 416 plays sample 1 at 0.6, 415 has no number for a chance,
  // 414 loops.
  for (int32_t id = 0; id < GameAudio::kSoundEffects; ++id) {
    auto& e = db.Add<30>();
    e.field2 = F(0.6f);
    e.field5 = I(50);
    e.field9 = -1;
    e.field11 = id == 415 ? kNaN : 1.0f;
    e.field4 = id == 414 ? 1 : 0;
    DatabaseValue* samples[8] = {&e.field12, &e.field13, &e.field14, &e.field15,
                                 &e.field18, &e.field19, &e.field20, &e.field21};
    for (DatabaseValue* s : samples) *s = I(-1);
    e.field12 = I(1);
    e.field16 = e.field17 = -1;
  }
  struct Speech {
    int32_t unit, event;
    float low, high, chance;
    std::vector<int32_t> pairs;
  };
  const Speech rows[] = {
      {3, 0, 0.7f, 0.7f, 1.0f, {0, 3, 1, 1, -1, 5, 3, 2}},
      {3, 1, 0.7f, 0.7f, 1.0f, {2, 1}},
      {3, 2, 0.9f, 0.5f, 0.25f, {1, 1}},
      {85, 2, 1.0f, 1.0f, 1.0f, {0, 1}},
      {3, 20, 1.0f, 1.0f, 1.0f, {0, 1}},
      {4, 2, 1.0f, 1.0f, 1.0f, {0, 0x7FFFFFFF, 1, 0x7FFFFFFF}},
  };
  for (const Speech& r : rows) {
    auto& row = db.Add<22>();
    row.field1 = I(r.unit);
    row.field2 = I(r.event);
    row.field3 = F(r.low);
    row.field4 = F(r.high);
    row.field5 = F(r.chance);
    for (int i = 0; i < 20; ++i) row.entryWeightPairs[i] = I(i < static_cast<int>(r.pairs.size()) ? r.pairs[i] : -1);
  }
  const int32_t events[][2] = {{5, 60}, {5, 60}, {-1, 40}, {32, 40}};
  for (const auto& e : events) {
    auto& type = db.Add<106>();
    type.value1 = I(e[0]);
    type.value2 = I(e[1]);
  }
  std::string error;
  ASSERT_TRUE(db.Write(folder + "/Database", error)) << error;
}

class GameAudioTest : public StreamTestMode {
 protected:
  void SetUp() override {
    StreamTestMode::SetUp();
    WriteDatabase(folder_.Path().string());
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    setenv("XDG_CONFIG_HOME", (folder_.Path() / "config").c_str(), 1);
    ASSERT_TRUE(Z_Registry::Open(u"VornsAudioTest", 1.0f));
    archives_.soundEffects = effects_.Get();
    archives_.speech = speech_.Get();
  }
  void TearDown() override {
    GameAudio::Shutdown();
    GameAudio::enabled = 1;
    GameAudio::stepHook = nullptr;
    GameAudio::InstallHooks(nullptr);
    GameAudio::automaticMusicTheme = 1;
    GameAudio::speechEffectsEnabled = 1;
    Z_Registry::Close();
    ClearDatabase();
    StreamTestMode::TearDown();
  }
  void Start() {
    ASSERT_TRUE(GameAudio::Init(archives_));
    SoundDevice::SeedRandomForTests(11);
  }
  // Periods of 40 ms: mix, service the streams, one battle frame of the facade.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 40) {
      Render();
      Service();
      GameAudio::Update();
    }
  }
  float VoiceVolume(uint32_t voice) {
    SoundVoice v;
    return VoicePool::GetVoice(voice, v) ? v.baseVolume : -1.0f;
  }
  // Ends a voice at once and retires it.
  static void Finish(uint32_t voice) {
    VoicePool::StopVoice(voice, 0.0f);
    VoicePool::Update();
  }
  bool Silent(uint32_t ms) {
    bool silent = true;
    for (uint32_t t = 0; t < ms; t += 40) {
      for (int16_t s : Render()) silent &= s == 0;
      Service();
    }
    return silent;
  }

  DatabaseTestFolder folder_{"audio"};
  SoundArchive effects_{{Line(0.3f, 1), Line(0.3f, 2)}};
  SoundArchive speech_{{Line(0.4f, 3), Line(0.4f, 4), Line(0.4f, 5), Line(0.4f, 6), Line(0.4f, 7), Line(0.4f, 8),
                        Line(0.4f, 9)}};
  GameAudio::Archives archives_;
};

std::vector<std::string> g_steps;
void RecordStep(const char* step) { g_steps.push_back(step); }

TEST_F(GameAudioTest, StartsTheLayersInOrderAndStopsThemInReverse) {
  g_steps.clear();
  GameAudio::stepHook = &RecordStep;
  Start();
  EXPECT_EQ(g_steps, (std::vector<std::string>{"SoundDevice", "SoundStreamMixer", "VoicePool", "SoundSourcePool",
                                               "MusicTable", "MusicPlayer", "DialogueSpeech", "SpeechTables",
                                               "StoredVolumes"}));
  EXPECT_TRUE(VoicePool::IsInitialised());
  EXPECT_TRUE(SoundSourcePool::IsInitialised());
  g_steps.clear();
  GameAudio::Shutdown();
  EXPECT_EQ(g_steps, (std::vector<std::string>{"MapSounds", "DialogueSpeech", "MusicPlayer", "SoundSourcePool",
                                               "VoicePool", "SoundStreamMixer", "SoundDevice"}));
  EXPECT_FALSE(VoicePool::IsInitialised());
  EXPECT_FALSE(SoundStreamMixer::IsInitialised());
  EXPECT_EQ(GameAudio::PlaySound(416, -1.0f, 0.0f), 0u);  // after shutdown
}

// A device that cannot make its stream buffers fails start-up, and the facade
// stays down: nothing plays, nothing crashes.
TEST_F(GameAudioTest, ADeviceWithoutItsBuffersFailsStartUp) {
  platform::SndDevice::SetBufferLimitForTests(4);
  EXPECT_FALSE(GameAudio::Init(archives_));
  platform::SndDevice::SetBufferLimitForTests(0);
  EXPECT_FALSE(GameAudio::IsInitialised());
  EXPECT_FALSE(SoundStreamMixer::IsInitialised());
  EXPECT_EQ(GameAudio::PlaySound(416, -1.0f, 0.0f), 0u);
  EXPECT_FALSE(GameAudio::IsMusicPlaying());
}

TEST_F(GameAudioTest, WithSoundDisabledTheDeviceOpensAndNothingEverPlays) {
  GameAudio::enabled = 0;
  Start();
  EXPECT_TRUE(SoundStreamMixer::IsInitialised());
  EXPECT_EQ(GameAudio::PlaySound(416, -1.0f, 0.0f), 0u);
  EXPECT_EQ(GameAudio::PlaySample(0, 50, 1, 1.0f, 0.0f, 0.0f), 0u);
  EXPECT_EQ(GameAudio::PlaySpeechEvent(0, 3, true, 1.0f), 0u);
  EXPECT_EQ(GameAudio::PlayNarration(0, true, true), 0u);
  GameAudio::StartMusic(1.0f, 0.0f);
  EXPECT_FALSE(GameAudio::IsMusicPlaying());
  EXPECT_FALSE(GameAudio::AnyVoiceActive());
  EXPECT_TRUE(Silent(400));
}

TEST_F(GameAudioTest, StoredVolumesAreAppliedMutesFirst) {
  ASSERT_TRUE(Z_Registry::WriteValue(u"MasterMute", 1));
  ASSERT_TRUE(Z_Registry::WriteValue(u"MasterVolume", std::bit_cast<uint32_t>(0.5f)));
  ASSERT_TRUE(Z_Registry::WriteValue(u"SFXVolume", std::bit_cast<uint32_t>(1.5f)));
  ASSERT_TRUE(Z_Registry::WriteValue(u"MusicVolume", std::bit_cast<uint32_t>(kNaN)));
  ASSERT_TRUE(Z_Registry::WriteBool(u"MusicMute", 1));  // not a double word: skipped
  Start();
  EXPECT_FLOAT_EQ(GameAudio::GetMasterSystemVolume(), 0.5f);
  EXPECT_FLOAT_EQ(GameAudio::GetSoundEffectSystemVolume(), 1.0f);
  EXPECT_FLOAT_EQ(GameAudio::GetMusicSystemVolume(), 1.0f);
  // Muted: a sample is not heard until the mute is turned off.
  ASSERT_NE(GameAudio::PlaySample(0, 50, 1, 1.0f, 0.0f, 0.0f), 0u);
  EXPECT_TRUE(Silent(200));
  GameAudio::MuteMaster(false);
  EXPECT_FALSE(Silent(200));
  EXPECT_FLOAT_EQ(GameAudio::GetMasterSystemVolume(), 0.5f);
  // NaN from a slider is silence, not a level the layers must guess at.
  GameAudio::SetSoundEffectSystemVolume(kNaN, 0.0f);
  EXPECT_FLOAT_EQ(GameAudio::GetSoundEffectSystemVolume(), 0.0f);
}

TEST_F(GameAudioTest, SoundEffectIdsAreDescribedFromTheirRecords) {
  Start();
  SoundEffectDescription d;
  for (int32_t id : {-1, 417}) {
    EXPECT_FALSE(GameAudio::DescribeSoundEffect(id, d)) << id;
    EXPECT_EQ(GameAudio::PlaySound(id, -1.0f, 0.0f), 0u) << id;
  }
  ASSERT_TRUE(GameAudio::DescribeSoundEffect(416, d));
  EXPECT_EQ(d.samples[0], 1);
  EXPECT_EQ(d.samples[9], -1);
  EXPECT_FLOAT_EQ(d.lowestVolume, 0.6f);
  EXPECT_FLOAT_EQ(d.highestVolume, 0.6f);
  EXPECT_EQ(d.priority, 50);
  EXPECT_FLOAT_EQ(d.probability, 1.0f);
  ASSERT_TRUE(GameAudio::DescribeSoundEffect(415, d));
  EXPECT_FLOAT_EQ(d.probability, 0.0f);

  const uint32_t own = GameAudio::PlaySound(416, -1.0f, 0.0f);
  ASSERT_NE(own, 0u);
  EXPECT_FLOAT_EQ(VoiceVolume(SoundSourcePool::VoiceOf(own)), 0.6f);
  Run(200);  // the same effect twice at one moment would be refused
  const uint32_t given = GameAudio::PlaySound(416, 0.25f, 0.0f);
  ASSERT_NE(given, 0u);
  EXPECT_FLOAT_EQ(VoiceVolume(SoundSourcePool::VoiceOf(given)), 0.25f);
}

TEST_F(GameAudioTest, SpeechSetsKeepTheirLeadingCandidatesAndRowsInsideTheTables) {
  Start();
  int32_t samples[10];
  float weights[10], low, high;
  ASSERT_EQ(GameAudio::SpeechCandidates(kWeighted, samples, weights, &low, &high), 2u);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[1], 1);
  EXPECT_FLOAT_EQ(weights[0], 0.75f);
  EXPECT_FLOAT_EQ(weights[1], 1.0f);
  // Weights near the top of i32 sum without wrapping.
  ASSERT_EQ(GameAudio::SpeechCandidates(kHuge, samples, weights, &low, &high), 2u);
  EXPECT_FLOAT_EQ(weights[0], 0.5f);
  EXPECT_FLOAT_EQ(weights[1], 1.0f);
  // Rows naming a unit type or event type outside the tables are not spoken.
  EXPECT_EQ(GameAudio::PlaySpeechEvent(2, 85, true, 1.0f), 0u);
  EXPECT_EQ(GameAudio::PlaySpeechEvent(20, 3, true, 1.0f), 0u);
  EXPECT_EQ(GameAudio::PlaySpeechEvent(-1, 3, true, 1.0f), 0u);
  // An event type whose slot is past the slots has none: its lines overlap.
  // (Event 3 has no row for unit 3, so it plays nothing either way.)
  EXPECT_EQ(GameAudio::PlaySpeechEvent(3, 3, true, 1.0f), 0u);
}

TEST_F(GameAudioTest, AnExclusiveSlotRefusesWhileItsLinePlays) {
  Start();
  const uint32_t first = GameAudio::PlaySpeechEvent(0, 3, true, 1.0f);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GameAudio::PlaySpeechEvent(1, 3, true, 1.0f), 0u);  // same slot
  EXPECT_NE(GameAudio::PlaySpeechEvent(2, 3, true, 1.0f), 0u);  // no slot
  Run(800);
  EXPECT_FALSE(GameAudio::IsVoicePlaying(first));
  EXPECT_NE(GameAudio::PlaySpeechEvent(1, 3, true, 1.0f), 0u);
}

TEST_F(GameAudioTest, ChanceVolumesAndTheSynchronisedGenerators) {
  Start();
  auto draws = [] {
    std::vector<uint32_t> v;
    v.push_back(SynchronisedRandoms::General().Next());
    for (int n = 0; n < SynchronisedRandoms::kPurposeCount; ++n) v.push_back(SynchronisedRandoms::PurposeAt(n)->Next());
    return v;
  };
  SynchronisedRandoms::Seed(77);
  const std::vector<uint32_t> untouched = draws();
  SynchronisedRandoms::Seed(77);

  int32_t samples[10];
  float weights[10], low, high;
  int unforced = 0, forced = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t h = GameAudio::PlaySpeechEvent(2, 3, false, -1.0f);
    if (h) {
      ++unforced;
      Finish(h);
    }
    if (i == 0 || h) {
      // The set's volumes were the wrong way round: swapped in place on first use.
      GameAudio::SpeechCandidates(kChancy, samples, weights, &low, &high);
      EXPECT_FLOAT_EQ(low, 0.5f);
      EXPECT_FLOAT_EQ(high, 0.9f);
    }
  }
  for (int i = 0; i < 100; ++i) {
    const uint32_t h = GameAudio::PlaySpeechEvent(2, 3, true, -1.0f);
    if (!h) continue;
    ++forced;
    const float v = VoiceVolume(h);
    EXPECT_GE(v, 0.5f);
    EXPECT_LE(v, 0.9f);
    Finish(h);
  }
  EXPECT_GT(unforced, 200);
  EXPECT_LT(unforced, 300);
  EXPECT_EQ(forced, 100);
  EXPECT_EQ(draws(), untouched);
}

TEST_F(GameAudioTest, NarrationsQueueWithoutDuplicatesAndStopWithTheNarrator) {
  Start();
  const uint32_t first = GameAudio::PlayNarration(0, true, true);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GameAudio::PlayNarration(0, true, true), 0u);  // speaking now: dropped
  for (int32_t s : {1, 2, 2, 3, 4, 5}) EXPECT_EQ(GameAudio::PlayNarration(s, true, true), 0u);
  EXPECT_EQ(GameAudio::NarrationQueueLength(), 4u);  // 1, 2, 3, 4: the duplicate and the fifth dropped
  EXPECT_EQ(GameAudio::PlayNarration(6, false, false), 0u);  // not queued
  EXPECT_EQ(GameAudio::NarrationQueueLength(), 4u);

  // The queue is served as each narration ends.
  Run(600);
  EXPECT_FALSE(GameAudio::IsVoicePlaying(first));
  EXPECT_EQ(GameAudio::NarrationQueueLength(), 3u);

  // Narrator off: the narration fades out over half a second, nothing new starts.
  GameAudio::EnableNarratorEvents(false);
  EXPECT_EQ(GameAudio::PlayNarration(6, true, false), 0u);
  EXPECT_TRUE(GameAudio::AnyVoiceActive());  // fading, not cut
  Run(600);
  EXPECT_FALSE(GameAudio::AnyVoiceActive());
  EXPECT_EQ(GameAudio::NarrationQueueLength(), 3u);  // kept
  GameAudio::EnableNarratorEvents(true);
  EXPECT_NE(GameAudio::PlayNarration(6, true, false), 0u);
}

TEST_F(GameAudioTest, DrainGivesUpOnAVoiceThatNeverEnds) {
  Start();
  ASSERT_NE(GameAudio::PlaySample(0, 50, 1, 1.0f, 0.0f, 0.0f), 0u);
  GameAudio::FadeOutAll();
  // Nothing services the streams: the fade never runs and the voice never ends.
  const auto start = std::chrono::steady_clock::now();
  GameAudio::Drain();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, static_cast<long>(GameAudio::kDrainLimitMs) - 100);
  EXPECT_LT(ms, static_cast<long>(GameAudio::kDrainLimitMs) + 2000);
  EXPECT_TRUE(GameAudio::AnyVoiceActive());
}

}  // namespace

namespace {

// A battle as the audio sees it: the local player's units with the types of
// their front suborders, and a map's emitter records and shared points.
class FakeBattle : public GameAudioHooks {
 public:
  int32_t LocalPlayerSlot() override { return slot; }
  bool NextPlayerUnit(int32_t player, UnitWalk& walk, int32_t& order) override {
    EXPECT_EQ(player, slot);
    auto i = reinterpret_cast<uintptr_t>(walk.cursor);
    if (walk.started) ++i;
    walk.started = true;
    walk.cursor = reinterpret_cast<void*>(i);
    ++unitsWalked;
    if (i >= orders.size()) return false;
    order = orders[i];
    return true;
  }
  bool MapSoundsEnabled() override { return mapSounds; }
  uint32_t MapSoundCount() override { return static_cast<uint32_t>(records.size()); }
  bool GetMapSound(uint32_t i, MapSoundRecord& out) override {
    if (i >= records.size()) return false;
    out = records[i];
    return true;
  }
  const Z_Vector* MapSoundPoints(uint32_t& count) override {
    count = static_cast<uint32_t>(points.size());
    return points.empty() ? nullptr : points.data();
  }
  void Trace(const char* kind, const char* what) override { traced = std::string(kind) + " " + what; }

  int32_t slot = 3;
  std::vector<int32_t> orders;
  uint32_t unitsWalked = 0;
  bool mapSounds = true;
  std::vector<MapSoundRecord> records;
  std::vector<Z_Vector> points;
  std::string traced;
};

GameAudioHooks::MapSoundRecord Record(uint32_t key, uint32_t points, int32_t effect = 414, float volume = 0.5f) {
  GameAudioHooks::MapSoundRecord r;
  r.key = key;
  r.pointCount = points;
  r.effect = effect;
  r.volume = volume;
  r.innerDistance = 10.0f;
  r.outerDistance = 50.0f;
  r.heightOffset = 2.0f;
  return r;
}

class MapSoundTest : public GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    // A river of four points, then a record whose volume is no number (its one
    // point is still its own), a bird call at one point, an empty record and
    // one whose points run past the list.
    battle_.records = {Record(7, 4), Record(8, 1, 414, kNaN), Record(9, 1, 416), Record(10, 0), Record(11, 5)};
    for (int i = 0; i < 6; ++i) battle_.points.push_back({float(i), 10.0f, 1.0f, 1.0f});
    GameAudio::InstallHooks(&battle_);
  }
  static MapSoundEmitter Emitter(uint32_t i) {
    const MapSoundEmitter* e = GameAudio::MapSoundAt(i);
    EXPECT_NE(e, nullptr);
    MapSoundEmitter copy;
    if (!e) return copy;
    copy.key = e->key;
    copy.handle = e->handle;
    copy.started = e->started;
    copy.disabled = e->disabled;
    return copy;
  }
  static std::vector<uint8_t> Save() {
    Z_ByteWriter out;
    GameAudio::SaveState(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
  }
  // The parse, then (when it took the record) the restore.
  static bool Load(const std::vector<uint8_t>& bytes, bool hasSpeechFlag) {
    Z_ByteReader in(bytes.data(), bytes.size());
    if (!GameAudio::ParseState(in, hasSpeechFlag)) return false;
    GameAudio::RestoreState();
    GameAudio::DiscardParsedState();
    return true;
  }

  FakeBattle battle_;
};

TEST_F(MapSoundTest, TheBattleThemeFollowsTheLocalPlayersFighting) {
  Start();
  ASSERT_EQ(MusicPlayer::CurrentTheme(), 1);
  // Each change of the asked-for theme is traced once.
  struct Step {
    std::vector<int32_t> orders;
    int32_t theme;
    const char* traced;
  } steps[] = {
      {{10, -1, 11, 12, 3}, 1, ""},                                      // three fighting: unchanged
      {{13, 12, 11, 10, 10, 10}, 2, "battle music the battle theme"},    // four: the battle theme
      {{10, 11, 12}, 2, ""},                                             // three: unchanged
      {{}, 1, "battle music the calm theme"},                            // no units: the calm theme
      {{-1, 9, 14}, 1, ""},                                              // none fighting, asked again
  };
  for (const Step& s : steps) {
    battle_.orders = s.orders;
    battle_.unitsWalked = 0;
    battle_.traced.clear();
    GameAudio::UpdateBattleTheme();
    EXPECT_EQ(MusicPlayer::CurrentTheme(), s.theme) << s.orders.size() << " units";
    EXPECT_EQ(battle_.traced, s.traced) << s.orders.size() << " units";
  }
  // The walk stops at the fourth fighting unit.
  battle_.orders = {10, 10, 10, 10, 10, 10};
  battle_.unitsWalked = 0;
  GameAudio::UpdateBattleTheme();
  EXPECT_EQ(battle_.unitsWalked, 4u);
  // Nothing without the automatic theme or a local player.
  battle_.orders = {};
  GameAudio::automaticMusicTheme = 0;
  GameAudio::UpdateBattleTheme();
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 2);
  GameAudio::automaticMusicTheme = 1;
  battle_.slot = -1;
  battle_.unitsWalked = 0;
  GameAudio::UpdateBattleTheme();
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 2);
  EXPECT_EQ(battle_.unitsWalked, 0u);
}

TEST_F(MapSoundTest, EmittersAreBuiltFromSoundRecordsAndBadOnesAreSkipped) {
  Start();
  GameAudio::StartMapSounds();
  ASSERT_EQ(GameAudio::MapSoundCount(), 2u);
  EXPECT_EQ(battle_.traced, "map sounds 2 emitters, 3 skipped");
  const MapSoundEmitter* river = GameAudio::MapSoundAt(0);
  const MapSoundEmitter* bird = GameAudio::MapSoundAt(1);
  EXPECT_EQ(river->key, 7u);
  ASSERT_EQ(river->pointCount, 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(river->points.get()) % 16, 0u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(river->points[i].x, float(i));
    EXPECT_EQ(river->points[i].z, 3.0f);  // raised by the height offset
  }
  EXPECT_EQ(river->effect, 414);
  EXPECT_EQ(river->innerDistance, 10.0f);
  EXPECT_EQ(river->outerDistance, 50.0f);
  // The skipped record before it kept its point: the bird has the sixth.
  EXPECT_EQ(bird->key, 9u);
  ASSERT_EQ(bird->pointCount, 1u);
  EXPECT_EQ(bird->points[0].x, 5.0f);
  EXPECT_EQ(bird->handle, 0u);  // nothing starts while the list is built
  EXPECT_FALSE(GameAudio::AnyVoiceActive());

  // A map that keeps no points at all, whatever its counts say.
  battle_.points.clear();
  GameAudio::StartMapSounds();
  EXPECT_EQ(GameAudio::MapSoundCount(), 0u);
  // The setting off: nothing is built and the save holds no emitters.
  battle_.mapSounds = false;
  GameAudio::StartMapSounds();
  EXPECT_EQ(GameAudio::MapSoundCount(), 0u);
  EXPECT_EQ(battle_.traced, "map sounds off: 0 emitters");
  EXPECT_EQ(Save(), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
}

TEST_F(MapSoundTest, EachEmitterStartsOnceUntilTheListIsBuiltAgain) {
  Start();
  GameAudio::StartMapSounds();
  GameAudio::EnableAllMapSounds(true, 3.0f);
  const uint32_t river = Emitter(0).handle;
  ASSERT_NE(river, 0u);
  ASSERT_NE(Emitter(1).handle, 0u);
  SoundVoice v;
  ASSERT_TRUE(VoicePool::GetVoice(SoundSourcePool::VoiceOf(river), v));
  EXPECT_EQ(v.fadeIn, 3.0f);
  EXPECT_EQ(v.params.points, GameAudio::MapSoundAt(0)->points.get());
  GameAudio::EnableAllMapSounds(true, 3.0f);
  EXPECT_EQ(SoundSourcePool::ActiveCount(), 2u);
  EXPECT_EQ(Emitter(0).handle, river);

  // Disabled after it started: stopped, and enabling does not bring it back.
  GameAudio::EnableMapSound(7, false, 0.0f);
  EXPECT_EQ(Emitter(0).disabled, 1);
  Run(200);
  EXPECT_FALSE(GameAudio::IsSoundPlaying(river));
  GameAudio::EnableMapSound(7, true, 0.0f);
  EXPECT_EQ(Emitter(0).disabled, 0);
  EXPECT_EQ(Emitter(0).handle, river);
  Run(200);
  EXPECT_FALSE(GameAudio::IsSoundPlaying(river));
  // An unknown key changes nothing.
  GameAudio::EnableMapSound(99, false, 0.0f);
  EXPECT_EQ(Emitter(0).disabled, 0);
  EXPECT_EQ(Emitter(1).disabled, 0);
  // A rebuilt list starts it again.
  GameAudio::StartMapSounds();
  EXPECT_EQ(Emitter(0).started, 0);
  GameAudio::EnableAllMapSounds(true, 0.0f);
  EXPECT_TRUE(GameAudio::IsSoundPlaying(Emitter(0).handle));
  // Disabled before it started: it never starts, and enabling starts it.
  GameAudio::StartMapSounds();
  GameAudio::EnableMapSound(7, false, 0.0f);
  GameAudio::EnableAllMapSounds(false, 0.0f);
  GameAudio::EnableMapSound(9, true, 0.0f);
  EXPECT_EQ(Emitter(0).started, 0);
  EXPECT_EQ(Emitter(1).started, 1);
}

// A voice still fading out when the list is freed (switched off with a fade,
// which the silencing cannot cut short) keeps being heard for a few updates:
// it must have forgotten the points by then (ASan catches any read).
TEST_F(MapSoundTest, StoppedEmittersLeaveNoVoiceWithTheirPoints) {
  Start();
  GameAudio::StartMapSounds();
  GameAudio::EnableAllMapSounds(true, 0.0f);
  Run(80);
  const uint32_t voice = SoundSourcePool::VoiceOf(Emitter(0).handle);
  ASSERT_NE(voice, 0u);
  GameAudio::EnableMapSound(7, false, 2.0f);
  Run(80);
  GameAudio::StopMapSounds();
  EXPECT_EQ(GameAudio::MapSoundCount(), 0u);
  SoundVoice v;
  ASSERT_TRUE(VoicePool::GetVoice(voice, v));
  EXPECT_EQ(v.state, SoundVoice::kStopping);
  EXPECT_EQ(v.params.points, nullptr);
  EXPECT_EQ(v.params.pointCount, 0u);
  Run(2400);
  EXPECT_FALSE(GameAudio::AnyVoiceActive());
  EXPECT_EQ(SoundSourcePool::ActiveCount(), 0u);
}

TEST_F(MapSoundTest, TheSavedStateSwitchesEmittersOffWithoutAFade) {
  Start();
  GameAudio::StartMapSounds();
  GameAudio::EnableAllMapSounds(true, 0.0f);
  GameAudio::EnableMapSound(9, false, 0.0f);
  GameAudio::speechEffectsEnabled = 0;
  const std::vector<uint8_t> saved = Save();
  EXPECT_EQ(saved, (std::vector<uint8_t>{2, 0, 0, 0, 7, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0}));

  // Into a fresh list with both playing: the bird goes off at once, an entry
  // for a key the map lacks is ignored, and the speech byte comes back.
  GameAudio::StartMapSounds();
  Run(80);  // the silenced voices end: a new bird at the same moment would be refused
  GameAudio::EnableAllMapSounds(true, 3.0f);
  const uint32_t bird = Emitter(1).handle;
  ASSERT_TRUE(GameAudio::IsSoundPlaying(bird));
  GameAudio::speechEffectsEnabled = 1;
  std::vector<uint8_t> withStranger = saved;
  withStranger[0] = 3;
  withStranger.insert(withStranger.end() - 1, {42, 0, 0, 0, 1});
  ASSERT_TRUE(Load(withStranger, true));
  EXPECT_EQ(Emitter(0).disabled, 0);
  EXPECT_EQ(Emitter(1).disabled, 1);
  EXPECT_EQ(GameAudio::speechEffectsEnabled, 0);
  Run(80);  // a 3-second fade would still be playing
  EXPECT_FALSE(GameAudio::IsSoundPlaying(bird));
  EXPECT_TRUE(GameAudio::IsSoundPlaying(Emitter(0).handle));

  // Without the speech byte the current value stays.
  GameAudio::speechEffectsEnabled = 1;
  ASSERT_TRUE(Load(std::vector<uint8_t>(saved.begin(), saved.end() - 1), false));
  EXPECT_EQ(GameAudio::speechEffectsEnabled, 1);
  // Short files: a count past the entries, an entry cut short, no speech byte.
  std::vector<uint8_t> huge = saved;
  huge[3] = 0x7F;
  EXPECT_FALSE(Load(huge, true));
  EXPECT_FALSE(Load({2, 0, 0, 0, 7, 0, 0, 0, 0, 9, 0}, true));
  EXPECT_FALSE(Load(std::vector<uint8_t>(saved.begin(), saved.end() - 1), true));
  EXPECT_FALSE(Load({1, 0}, false));
}

// A loaded battle: the block switches the bird off before anything started,
// and the battle's start leaves it silent while the river fades in.
TEST_F(MapSoundTest, ASwitchedOffEmitterStaysSilentPastALoadedBattlesStart) {
  Start();
  GameAudio::StartMapSounds();
  ASSERT_TRUE(Load({2, 0, 0, 0, 7, 0, 0, 0, 0, 9, 0, 0, 0, 1, 1}, true));
  GameAudio::StartEnabledMapSounds(3.0f);
  EXPECT_TRUE(GameAudio::IsSoundPlaying(Emitter(0).handle));
  EXPECT_EQ(Emitter(1).disabled, 1);
  EXPECT_EQ(Emitter(1).handle, 0u);
  Run(80);
  EXPECT_EQ(Emitter(1).handle, 0u);
}

TEST_F(MapSoundTest, WithSoundDisabledNoEmittersAndAnEmptySave) {
  GameAudio::enabled = 0;
  Start();
  GameAudio::StartMapSounds();
  GameAudio::EnableAllMapSounds(true, 0.0f);
  EXPECT_EQ(GameAudio::MapSoundCount(), 0u);
  EXPECT_EQ(Save(), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
  EXPECT_TRUE(Load({1, 0, 0, 0, 7, 0, 0, 0, 1, 0}, true));
  EXPECT_EQ(GameAudio::speechEffectsEnabled, 0);
}

}  // namespace
