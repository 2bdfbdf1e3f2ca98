// Mission dialogue over test-mode streams, a small database and a Text archive:
// actors by use count, lines with and without subtitles or recordings, subtitles
// in both panes, the dialogue volume, fades and resets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/DialogueSpeech.h"
#include "audio/GameAudio.h"
#include "audio/SoundStreamMixer.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/TextLineArea.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tests/foundation/ArchiveTestFolder.h"
#include "tests/support/DemoContentFolder.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"

namespace {

// The battle's text areas, set up without fonts (the texts are not measured).
void SetUpTextAreas() {
  TextLineArea::measureHook = nullptr;
  TextLineArea::SetUpLevelAreas();
}
// The subtitles' two areas: 0 the lower, 1 the upper cinematic text.
const TextLineArea& Subtitles(int p) {
  return TextLineArea::Area(p == 0 ? TextLineArea::kCinematicLower : TextLineArea::kCinematicUpper);
}

// Actor 3 ("Mara", orange) has the Text entry 5: keys 10, 20, 40 and 50. Actor 4
// (no name) has entry 6: key 5.
// Lines: row 0 actor 3 key 20 (WAV 0.3 s), row 1 actor 3 key 10 (Ogg), row 2 actor 3
// key 30 (no subtitle text), row 3 an actor past the list, row 4 actor 4 key 5 (10 ms),
// row 5 actor 3 key 50 with a recording the streams cannot open.
// Key 40 of actor 3 has a subtitle but no line record.
constexpr uint32_t kTextSlots = 57;
constexpr int kPlays = 1000;
constexpr int kBatch = 10;

DatabaseValue I(int32_t v) { return DatabaseValue::FromInt(v); }

class DialogueSpeechTest : public StreamTestMode {
 protected:
  void SetUp() override {
    StreamTestMode::SetUp();
    kit::KitDatabase db;
    for (int32_t a = 0; a < 3; ++a) db.AddAbsent<23>();
    auto& mara = db.Add<23>();
    mara.field3 = I(5);
    mara.field4 = 255;
    mara.field5 = 128;
    mara.field6 = 0;
    mara.field7 = I(900);
    auto& nameless = db.Add<23>();
    nameless.field3 = I(6);
    nameless.field7 = I(0);
    const int32_t lines[][2] = {{3, 20}, {3, 10}, {3, 30}, {77, 10}, {4, 5}, {3, 50}};
    for (const auto& l : lines) {
      auto& r = db.Add<9>();
      r.field1 = l[0];
      r.field2 = l[1];
    }
    for (int table : {9, 23}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }

    kit::QvxWriter w;
    for (uint32_t i = 0; i < 24; ++i) {
      std::vector<kit::TextTableEntry> texts;
      if (i == 5) texts = {{10, u"Hold the bridge."}, {20, u"They come!"}, {40, u"Quiet now."}, {50, u"Hush."}};
      if (i == 6) texts = {{5, u"Yes."}};
      if (i == DialogueSpeech::kInterfaceTextTable) texts = {{900, u"Mara"}};
      w.Add(u"", u"t" + std::u16string(1, char16_t(u'a' + i)) + u".txt", kit::BuildTextTable(texts), false);
    }
    text_ = Z_Archive::Open(Z_String(folder_.Write("Text.QVX", w.Build()).c_str()), true);
    ASSERT_NE(text_, 0u);
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(kTextSlots, text_);
    SetUpTextAreas();
  }
  void TearDown() override {
    GameAudio::Shutdown();
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    Z_Archive::Close(text_);
    Database::Instance().Clear();
    StreamTestMode::TearDown();
  }
  void Start() {
    GameAudio::Archives archives;
    archives.dialogue = dialogue_.Get();
    ASSERT_TRUE(GameAudio::Init(archives));
  }
  // Periods of 40 ms until no line plays (bounded).
  void RunOut() {
    for (int i = 0; i < 200 && DialogueSpeech::PlayingLineCount() != 0; ++i) {
      Render();
      Service();
    }
  }

  ArchiveTestFolder folder_;
  Z_Archive::Handle text_ = 0;
  SoundArchive dialogue_{{ChordWav(0.3f, 1, 400.0f), SoundData("ogg_44100_mono.ogg"), ChordWav(0.2f, 2, 500.0f),
                          ChordWav(0.2f, 3, 600.0f), ChordWav(0.01f, 4, 700.0f), {'n', 'o', 'p', 'e'}}};
};

TEST_F(DialogueSpeechTest, ActorsLoadByUseCountAndRefuseIndicesOutsideTheActors) {
  Start();
  ASSERT_TRUE(DialogueSpeech::LoadActor(3));
  ASSERT_TRUE(DialogueSpeech::LoadActor(3));
  EXPECT_EQ(Z_TextTable::UseCount(5), 1u);  // one table for both uses
  DialogueSpeech::UnloadActor(3);
  EXPECT_TRUE(DialogueSpeech::IsActorLoaded(3));
  EXPECT_EQ(Z_TextTable::UseCount(5), 1u);
  DialogueSpeech::UnloadActor(3);
  EXPECT_FALSE(DialogueSpeech::IsActorLoaded(3));
  EXPECT_EQ(Z_TextTable::UseCount(5), 0u);
  DialogueSpeech::UnloadActor(3);  // not loaded: nothing

  for (int32_t a : {-1, 41, 0, 40}) EXPECT_FALSE(DialogueSpeech::LoadActor(a)) << a;  // outside, absent, no record
  uint32_t ms = 7;
  EXPECT_FALSE(DialogueSpeech::PlayLine(-1, 10, ms, 0, true, true));
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(DialogueSpeech::GetLineLength(-1, 10), 0.0f);
  DialogueSpeech::UnloadActor(-1);
  EXPECT_FALSE(DialogueSpeech::IsActorLoaded(-1));
}

TEST_F(DialogueSpeechTest, LineLengthsComeFromTheRecordings) {
  Start();
  EXPECT_NEAR(DialogueSpeech::GetLineLength(3, 20), 0.3f, 0.001f);
  EXPECT_NEAR(DialogueSpeech::GetLineLength(3, 10), SoundStreamMixer::GetEntryLength(1, dialogue_.Get()), 1e-6f);
  EXPECT_GT(DialogueSpeech::GetLineLength(3, 10), 0.0f);
  EXPECT_EQ(DialogueSpeech::GetLineLength(3, 40), 0.0f);  // no line record
  EXPECT_EQ(DialogueSpeech::GetLineLength(4, 20), 0.0f);  // another actor's key
  EXPECT_EQ(DialogueSpeech::GetLineLength(3, 50), 0.0f);  // recording cannot be opened
}

// A machine with sound switched off measures every line as one with sound:
// the scripts wait for these lengths, so every machine must resume alike.
TEST_F(DialogueSpeechTest, ASilentMachineMeasuresLinesLikeOneWithSound) {
  uint32_t loud[2] = {}, silent[2] = {};
  for (int pass = 0; pass < 2; ++pass) {
    GameAudio::enabled = pass == 0 ? 1 : 0;
    Start();
    ASSERT_TRUE(DialogueSpeech::LoadActor(3));
    uint32_t* out = pass == 0 ? loud : silent;
    DialogueSpeech::PlayLine(3, 20, out[0], 0, true, true);
    DialogueSpeech::PlayLine(3, 10, out[1], 0, true, true);
    GameAudio::Shutdown();
  }
  GameAudio::enabled = 1;
  EXPECT_EQ(loud[0], 300u);
  EXPECT_GT(loud[1], 0u);
  EXPECT_EQ(silent[0], loud[0]);
  EXPECT_EQ(silent[1], loud[1]);
}

TEST_F(DialogueSpeechTest, SpeechAndSubtitleSwitches) {
  Start();
  ASSERT_TRUE(DialogueSpeech::LoadActor(3));
  uint32_t ms = 0;
  // Both off: the text decides, nothing shows or plays.
  EXPECT_TRUE(DialogueSpeech::PlayLine(3, 20, ms, 0, true, true));
  EXPECT_EQ(ms, 300u);
  EXPECT_FALSE(DialogueSpeech::PlayLine(3, 30, ms, 0, true, true));
  EXPECT_TRUE(Subtitles(0).IsEmpty());
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 0u);

  // Subtitles only.
  DialogueSpeech::EnableSubtitles(true);
  EXPECT_TRUE(DialogueSpeech::PlayLine(3, 20, ms, 250, true, true));
  EXPECT_EQ(ms, 300u);
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 0u);
  // Both cinematic text areas show it.
  for (int p = 0; p < 2; ++p) {
    const TextLineArea& m = Subtitles(p);
    ASSERT_EQ(m.ShownCount(), 1u) << p;
    EXPECT_EQ(m.ShownText(0), u"Mara: They come!");
    EXPECT_EQ(m.ShownHold(0), 550u);
    EXPECT_EQ(m.ShownColour(0).argb, 0xFFFF8000u);
  }
  // Without the name; a huge extra wait clamps instead of wrapping.
  EXPECT_TRUE(DialogueSpeech::PlayLine(3, 20, ms, 0xFFFFFFF0u, false, true));
  EXPECT_EQ(Subtitles(1).ShownText(Subtitles(1).ShownCount() - 1), u"They come!");
  EXPECT_EQ(Subtitles(1).ShownHold(Subtitles(1).ShownCount() - 1), 0x7FFFFFFFu);

  // Speech on: a line without text plays but reports false; a subtitle without a
  // line shows but has no length and no sound.
  DialogueSpeech::EnableSpeech(true);
  EXPECT_FALSE(DialogueSpeech::PlayLine(3, 30, ms, 0, true, true));
  EXPECT_EQ(ms, 200u);
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 1u);
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 1u);
  EXPECT_FALSE(DialogueSpeech::PlayLine(3, 40, ms, 0, true, true));
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(Subtitles(0).ShownText(Subtitles(0).ShownCount() - 1), u"Mara: Quiet now.");
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 1u);
  RunOut();
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 0u);
  EXPECT_FALSE(DialogueSpeech::AnyLinePlaying());
}

TEST_F(DialogueSpeechTest, LinesThatCannotStartLeaveNoRecords) {
  Start();
  ASSERT_TRUE(DialogueSpeech::LoadActor(3));
  DialogueSpeech::EnableSpeech(true);
  uint32_t ms = 0;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(DialogueSpeech::PlayLine(3, 50, ms, 0, true, false));
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 0u);
  EXPECT_TRUE(DialogueSpeech::PlayLine(3, 20, ms, 0, true, false));  // records are still there to take
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 1u);
}

TEST_F(DialogueSpeechTest, MuteKeepsTheVolumeSetMeanwhile) {
  Start();
  DialogueSpeech::Mute(true);
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.0f);
  DialogueSpeech::SetVolume(0.3f);
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.0f);
  DialogueSpeech::Mute(false);
  EXPECT_EQ(DialogueSpeech::GetVolume(), 0.3f);
  DialogueSpeech::SetVolume(7.0f);
  EXPECT_EQ(DialogueSpeech::GetVolume(), 1.0f);
}

TEST_F(DialogueSpeechTest, DisableFadesEveryLineAndResetUnloadsEveryActor) {
  Start();
  ASSERT_TRUE(DialogueSpeech::LoadActor(3));
  ASSERT_TRUE(DialogueSpeech::LoadActor(4));
  DialogueSpeech::EnableSpeech(true);
  uint32_t ms = 0;
  ASSERT_TRUE(DialogueSpeech::PlayLine(3, 10, ms, 0, true, false));
  ASSERT_TRUE(DialogueSpeech::PlayLine(3, 20, ms, 0, true, false));
  DialogueSpeech::Disable();
  EXPECT_FALSE(DialogueSpeech::SpeechEnabled());
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 2u);  // fading, not gone
  for (int i = 0; i < 10; ++i) {  // 400 ms: still within the half-second fade
    Render();
    Service();
  }
  EXPECT_TRUE(DialogueSpeech::AnyLinePlaying());
  for (int i = 0; i < 4; ++i) {
    Render();
    Service();
  }
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 0u);

  DialogueSpeech::EnableSpeech(true);
  DialogueSpeech::EnableSubtitles(true);
  ASSERT_TRUE(DialogueSpeech::PlayLine(3, 10, ms, 0, true, false));
  const auto start = std::chrono::steady_clock::now();
  DialogueSpeech::Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DialogueSpeech::kResetWaitMs + 500));
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 0u);
  EXPECT_FALSE(DialogueSpeech::AnyLinePlaying());
  EXPECT_FALSE(DialogueSpeech::IsActorLoaded(3));
  EXPECT_FALSE(DialogueSpeech::IsActorLoaded(4));
  EXPECT_EQ(Z_TextTable::UseCount(5), 0u);
  EXPECT_FALSE(DialogueSpeech::SpeechEnabled());
  EXPECT_FALSE(DialogueSpeech::SubtitlesEnabled());
}

// The real timer thread: a 10 ms line may end before PlayLine has stored its
// handle or after; either way its record is freed exactly once.
class DialogueSpeechTimerTest : public DialogueSpeechTest {
 protected:
  void SetUp() override {
    DialogueSpeechTest::SetUp();
    SoundStreamMixer::runTimer = true;
    SoundStreamMixer::tickSource = nullptr;
    SoundDevice::backend = platform::SndBackend::Sdl;  // the dummy driver plays in real time
  }
};

TEST_F(DialogueSpeechTimerTest, ShortLinesEndingOnTheTimerFreeTheirRecordOnce) {
  Start();
  ASSERT_TRUE(DialogueSpeech::LoadActor(4));
  DialogueSpeech::EnableSpeech(true);
  // Batches of lines at once, so the run stays short: 16 mono streams can play.
  for (int i = 0; i < kPlays; i += kBatch) {
    for (int k = 0; k < kBatch; ++k) {
      uint32_t ms = 0;
      ASSERT_TRUE(DialogueSpeech::PlayLine(4, 5, ms, 0, true, false)) << i + k;
    }
    EXPECT_LE(DialogueSpeech::PlayingLineCount(), static_cast<uint32_t>(kBatch));
    // The timer thread plays in real time: a loaded machine may take seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DialogueSpeech::PlayingLineCount() != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(DialogueSpeech::PlayingLineCount(), 0u) << i;
  }
}

// The demo set's two actors speak their lines from the demo archives.
class DemoDialogueTest : public StreamTestMode {};

TEST_F(DemoDialogueTest, DemoActorsSpeakTheirLines) {
  DatabaseTestFolder folder("dialogue");
  std::string error;
  ASSERT_TRUE(kit::WriteDemoDatabase(folder.Path().string(), error)) << error;
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  const Z_Archive::Handle text = Z_Archive::Open(Z_String(democontent::DemoArchive("Text").c_str()), true);
  ASSERT_NE(text, 0u);
  Z_TextTable::PreparePool();
  Z_TextTable::InitCache(kTextSlots, text);
  Z_Archive dialogue;
  ASSERT_TRUE(dialogue.Load(Z_String(democontent::DemoArchive("Dialogue").c_str()), true));
  GameAudio::Archives archives;
  archives.dialogue = &dialogue;
  ASSERT_TRUE(GameAudio::Init(archives));
  SetUpTextAreas();

  ASSERT_TRUE(DialogueSpeech::LoadActor(0));
  ASSERT_TRUE(DialogueSpeech::LoadActor(1));
  DialogueSpeech::EnableSpeech(true);
  DialogueSpeech::EnableSubtitles(true);
  uint32_t ms = 0;
  EXPECT_TRUE(DialogueSpeech::PlayLine(1, 1, ms, 0, true, true));
  EXPECT_EQ(ms, 2000u);  // row 2 of the archive
  // The speaker's display name from the interface text table leads the subtitle.
  EXPECT_EQ(Subtitles(0).ShownText(Subtitles(0).ShownCount() - 1), u"Elder Maeve: Then we march at dawn.");
  EXPECT_FALSE(DialogueSpeech::PlayLine(0, 2, ms, 0, false, true));  // plays, but has no subtitle
  EXPECT_FALSE(DialogueSpeech::PlayLine(1, 3, ms, 0, false, true));  // shows, but has no recording
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 2u);

  GameAudio::Shutdown();
  EXPECT_EQ(DialogueSpeech::PlayingLineCount(), 0u);
  Z_TextTable::FreeCache();
  Z_TextTable::PreparePool();
  Z_Archive::Close(text);
  dialogue.Reset();
  ClearDatabase();
}

}  // namespace
