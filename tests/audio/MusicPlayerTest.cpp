// The music player over test-mode streams: the capture backend renders the mix,
// the fixture services the streams and moves the clock, and the player is updated
// once per period as a battle frame would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/MusicPlayer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundStream.h"
#include "audio/SoundStreamMixer.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "tests/audio/SoundTestFiles.h"
#include "tests/audio/StreamTestMode.h"
#include "tests/database/DatabaseTestFolder.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitWav.h"

namespace {

std::vector<uint8_t> Recording(float seconds, uint32_t seed) {
  return ChordWav(seconds, seed, 200.0f + 10.0f * static_cast<float>(seed));
}

// Entries of the fixture's music archive; each recording has its own length, so
// a stream's length tells which one plays.
enum Entry : int32_t {
  k5Calm,       // piece 5, theme 1, 0.30 s
  k9Calm,       // piece 9, theme 1, 0.35 s
  k12Calm,      // piece 12, theme 1, 0.40 s
  k20Calm,      // piece 20, theme 1, 30 s
  k20Fight,     // piece 20, theme 2, 30 s
  k9Corrupt,    // piece 9, theme 2: not a sound
  k12Fight,     // piece 12, theme 2, 0.45 s
  kEntryCount,  // piece 5 has no theme 2 recording
};

class MusicPlayerTest : public StreamTestMode {
 protected:
  void SetUp() override {
    StreamTestMode::SetUp();
    Up();
    SoundDevice::SeedRandomForTests(7);
    int32_t table[MusicPlayer::kPieces][MusicPlayer::kThemes];
    for (auto& piece : table) std::fill(std::begin(piece), std::end(piece), -1);
    table[5][1] = k5Calm;
    table[9][1] = k9Calm;
    table[12][1] = k12Calm;
    table[20][1] = k20Calm;
    table[20][2] = k20Fight;
    table[9][2] = k9Corrupt;
    table[12][2] = k12Fight;
    ASSERT_TRUE(MusicPlayer::Init(MusicPlayer::kThemes, &table[0][0], MusicPlayer::kPieces, archive_.Get()));
    MusicPlayer::SetThemeVolume(1, 0.8f);
    MusicPlayer::ChangeTheme(1, 0.0f);
  }
  void TearDown() override {
    MusicPlayer::Shutdown();
    StreamTestMode::TearDown();
  }

  // Periods of 40 ms: mix, service the streams, one frame of the player.
  void Run(uint32_t ms, bool update = true) {
    for (uint32_t t = 0; t < ms; t += 40) {
      Render();
      Service();
      if (update) MusicPlayer::Update();
    }
  }
  // The pieces started, in order, until count have started (bounded).
  std::vector<int32_t> Played(size_t count) {
    std::vector<int32_t> pieces;
    uint32_t last = 0;
    for (int period = 0; period < 2000 && pieces.size() < count; ++period) {
      const uint32_t current = MusicPlayer::CurrentStream();
      if (current != 0 && current != last) pieces.push_back(MusicPlayer::CurrentPiece());
      last = current;
      Run(40);
    }
    return pieces;
  }
  static float CurrentLength() { return SoundStreamMixer::GetLength(MusicPlayer::CurrentStream()); }

  SoundArchive archive_{{Recording(0.30f, 1), Recording(0.35f, 2), Recording(0.40f, 3), Recording(30.0f, 4),
                         Recording(30.0f, 5), std::vector<uint8_t>(600, 0x5A), Recording(0.45f, 6)}};
};

TEST_F(MusicPlayerTest, PlaysThePlaylistInOrderEachAfterTheLastEnds) {
  for (int32_t piece : {5, 9, 12}) MusicPlayer::AddToPlaylist(piece);
  MusicPlayer::Start(1.0f, 0.0f);
  EXPECT_TRUE(MusicPlayer::IsPlaying());
  EXPECT_EQ(Played(7), (std::vector<int32_t>{5, 9, 12, 5, 9, 12, 5}));
}

TEST_F(MusicPlayerTest, ShufflePlaysEveryPieceOncePerPassAndReshuffles) {
  for (int32_t piece : {5, 9, 12}) MusicPlayer::AddToPlaylist(piece);
  MusicPlayer::SetShuffle(true);
  EXPECT_TRUE(MusicPlayer::IsShuffled());
  MusicPlayer::Start(1.0f, 0.0f);
  const std::vector<int32_t> played = Played(18);
  ASSERT_EQ(played.size(), 18u);
  std::vector<std::vector<int32_t>> passes;
  for (size_t p = 0; p < 6; ++p) {
    std::vector<int32_t> pass(played.begin() + 3 * p, played.begin() + 3 * p + 3);
    passes.push_back(pass);
    std::sort(pass.begin(), pass.end());
    EXPECT_EQ(pass, (std::vector<int32_t>{5, 9, 12})) << "pass " << p;
  }
  EXPECT_TRUE(std::any_of(passes.begin(), passes.end(), [&](const auto& p) { return p != passes[0]; }));
}

TEST_F(MusicPlayerTest, PlaylistKeepsOneEntryPerPieceAndRefusesBadIndices) {
  for (int32_t piece : {5, 5, 9, -1, 83, 9})
    MusicPlayer::AddToPlaylist(piece);
  EXPECT_EQ(MusicPlayer::PlaylistCount(), 2);
  EXPECT_EQ(MusicPlayer::PlaylistIndex(), 0);
  for (int32_t theme : {-1, 3}) {
    MusicPlayer::ChangeTheme(theme, 0.0f);
    MusicPlayer::SetThemeVolume(theme, 0.1f);
  }
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 1);
  EXPECT_FLOAT_EQ(MusicPlayer::GetThemeVolume(1), 0.8f);
  EXPECT_FLOAT_EQ(MusicPlayer::GetThemeVolume(2), 1.0f);
  MusicPlayer::ClearPlaylist();
  EXPECT_EQ(MusicPlayer::PlaylistCount(), 0);
  EXPECT_EQ(MusicPlayer::PlaylistIndex(), -1);
  MusicPlayer::Start(1.0f, 0.0f);  // an empty playlist starts nothing
  EXPECT_FALSE(MusicPlayer::IsPlaying());
}

TEST_F(MusicPlayerTest, NextWhileStoppedMovesTheIndexAndStartPlaysThatEntry) {
  for (int32_t piece : {5, 9, 12}) MusicPlayer::AddToPlaylist(piece);
  for (int32_t expected : {1, 2, 0, 1}) {
    MusicPlayer::Next();
    EXPECT_EQ(MusicPlayer::PlaylistIndex(), expected);
  }
  EXPECT_EQ(MusicPlayer::CurrentStream(), 0u);
  MusicPlayer::Start(1.0f, 0.0f);
  EXPECT_EQ(Played(2), (std::vector<int32_t>{9, 12}));
  // Started: Next ends the piece and the following entry plays.
  MusicPlayer::Next();
  EXPECT_EQ(Played(1), (std::vector<int32_t>{5}));
}

TEST_F(MusicPlayerTest, ThemeChangeWaitsItsDelayThenCrossfadesAtTheSamePosition) {
  MusicPlayer::AddToPlaylist(20);
  MusicPlayer::Start(1.0f, 0.0f);
  Run(500);
  const uint32_t calm = MusicPlayer::CurrentStream();
  EXPECT_FLOAT_EQ(CurrentLength(), 30.0f);

  // A request for the current theme cancels a pending change.
  MusicPlayer::ChangeTheme(2, 10.0f);
  EXPECT_EQ(MusicPlayer::PendingTheme(), 2);
  Run(2000);
  MusicPlayer::ChangeTheme(1, 10.0f);
  EXPECT_EQ(MusicPlayer::PendingTheme(), -1);
  Run(11000);
  EXPECT_EQ(MusicPlayer::CurrentStream(), calm);
  EXPECT_EQ(MusicPlayer::NextStream(), 0u);

  // A second request for the pending theme does not restart its delay.
  MusicPlayer::ChangeTheme(2, 10.0f);
  Run(5000);
  MusicPlayer::ChangeTheme(2, 10.0f);
  Run(4960);
  EXPECT_EQ(MusicPlayer::NextStream(), 0u);
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 1);
  float before = 0.0f;
  for (int period = 0; period < 3 && MusicPlayer::NextStream() == 0; ++period) {
    before = SoundStreamMixer::GetPosition(calm);
    Run(40);
  }
  const uint32_t fight = MusicPlayer::NextStream();
  ASSERT_NE(fight, 0u);
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 2);
  EXPECT_EQ(MusicPlayer::PendingTheme(), -1);
  ASSERT_NE(StreamOf(calm), nullptr);
  ASSERT_NE(StreamOf(fight), nullptr);
  EXPECT_EQ(StreamOf(calm)->Fade(), SoundStream::kFadeOutToStop);
  EXPECT_EQ(StreamOf(fight)->Fade(), SoundStream::kFadeIn);
  EXPECT_NEAR(SoundStreamMixer::GetPosition(fight), before, 0.1f);
  EXPECT_GT(before, 15.0f);

  // The old recording ends after its 2 s fade; the new one goes on alone.
  Run(2200);
  EXPECT_EQ(MusicPlayer::CurrentStream(), fight);
  EXPECT_EQ(MusicPlayer::NextStream(), 0u);
  EXPECT_EQ(StreamOf(calm), nullptr);
  EXPECT_FLOAT_EQ(StreamOf(fight)->Volume(), 1.0f);
  EXPECT_TRUE(MusicPlayer::IsPlaying());
}

// A change during a crossfade: the old recording fades on to its end and the one
// fading in crossfades on, so no stream is left playing that nobody owns.
TEST_F(MusicPlayerTest, AChangeDuringACrossfadeLeavesNoStreamBehind) {
  MusicPlayer::AddToPlaylist(20);
  MusicPlayer::Start(1.0f, 0.0f);
  Run(400);
  MusicPlayer::ChangeTheme(2, 0.0f);
  Run(800);
  const uint32_t fight = MusicPlayer::NextStream();
  ASSERT_NE(fight, 0u);
  MusicPlayer::ChangeTheme(1, 0.0f);
  Run(80);
  EXPECT_EQ(MusicPlayer::CurrentStream(), fight);
  EXPECT_NE(MusicPlayer::NextStream(), 0u);
  Run(2400);
  EXPECT_EQ(SoundStreamMixer::ActiveCount(), 1u);
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 1);
  EXPECT_NEAR(CurrentLength(), 30.0f, 0.001f);
  EXPECT_TRUE(MusicPlayer::IsPlaying());
}

TEST_F(MusicPlayerTest, ThemeChangeWhileStoppedOnlySetsTheTheme) {
  MusicPlayer::AddToPlaylist(12);
  MusicPlayer::ChangeTheme(2, 10.0f);
  EXPECT_EQ(MusicPlayer::CurrentTheme(), 2);
  EXPECT_EQ(MusicPlayer::PendingTheme(), -1);
  MusicPlayer::Start(1.0f, 0.0f);
  EXPECT_NEAR(CurrentLength(), 0.45f, 0.001f);
}

TEST_F(MusicPlayerTest, VolumesFollowMuteAndSystemVolumeAlsoDuringACrossfade) {
  MusicPlayer::AddToPlaylist(20);
  MusicPlayer::Start(0.5f, 0.0f);
  const uint32_t calm = MusicPlayer::CurrentStream();
  EXPECT_FLOAT_EQ(StreamOf(calm)->Volume(), 0.5f * 0.8f);

  MusicPlayer::Mute(true, 0.0f);
  EXPECT_FLOAT_EQ(StreamOf(calm)->Volume(), 0.0f);
  MusicPlayer::SetSystemVolume(0.4f, 0.0f);
  EXPECT_FLOAT_EQ(StreamOf(calm)->Volume(), 0.0f);  // remembered only
  EXPECT_FLOAT_EQ(MusicPlayer::GetSystemVolume(), 0.4f);
  MusicPlayer::Mute(false, 0.0f);
  EXPECT_FLOAT_EQ(StreamOf(calm)->Volume(), 0.5f * 0.8f * 0.4f);

  // In the middle of the crossfade each stream levels with its own recording's theme.
  MusicPlayer::ChangeTheme(2, 0.0f);
  Run(1000);
  const uint32_t fight = MusicPlayer::NextStream();
  ASSERT_NE(fight, 0u);
  MusicPlayer::Mute(true, 0.0f);
  MusicPlayer::SetSystemVolume(0.6f, 0.0f);
  MusicPlayer::Mute(false, 0.0f);
  MusicPlayer::SetVolume(0.5f, 0.0f);
  Run(1500);
  ASSERT_EQ(MusicPlayer::CurrentStream(), fight);
  EXPECT_FLOAT_EQ(StreamOf(fight)->Volume(), 0.5f * 1.0f * 0.6f);

  // The music volume ramps the running stream and becomes its base volume.
  MusicPlayer::SetVolume(0.25f, 0.0f);
  EXPECT_FLOAT_EQ(StreamOf(fight)->Volume(), 0.25f * 1.0f * 0.6f);
  MusicPlayer::SetSystemVolume(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(StreamOf(fight)->Volume(), 0.25f);
}

TEST_F(MusicPlayerTest, StopReportsNotPlayingAtOnceAndIdleOnceTheStreamsEndWithoutUpdates) {
  for (int32_t piece : {20, 5}) MusicPlayer::AddToPlaylist(piece);
  EXPECT_FALSE(MusicPlayer::Stop(1.0f));  // idle
  MusicPlayer::Start(1.0f, 0.0f);
  Run(200);
  EXPECT_TRUE(MusicPlayer::Stop(1.5f));
  EXPECT_FALSE(MusicPlayer::IsPlaying());
  EXPECT_FALSE(MusicPlayer::IsIdle());
  EXPECT_TRUE(MusicPlayer::Stop(1.5f));  // already stopping
  Run(1700, false);
  EXPECT_TRUE(MusicPlayer::IsIdle());
  EXPECT_EQ(MusicPlayer::CurrentStream(), 0u);
  // Pieces do not move on while stopped.
  Run(400);
  EXPECT_EQ(MusicPlayer::CurrentStream(), 0u);
}

TEST_F(MusicPlayerTest, MissingAndCorruptRecordingsAreSkipped) {
  // In theme 2 piece 5 has no recording and piece 9's cannot be read.
  for (int32_t piece : {5, 9, 12}) MusicPlayer::AddToPlaylist(piece);
  MusicPlayer::ChangeTheme(2, 0.0f);
  MusicPlayer::Start(1.0f, 0.0f);
  EXPECT_TRUE(MusicPlayer::IsIdle());
  EXPECT_EQ(MusicPlayer::CurrentStream(), 0u);
  Run(80);
  EXPECT_EQ(MusicPlayer::CurrentPiece(), 12);
  EXPECT_TRUE(MusicPlayer::IsPlaying());
  EXPECT_NEAR(CurrentLength(), 0.45f, 0.001f);
}

// The table comes from the music records: the row is the archive entry; later
// rows win; absent rows and rows naming no valid piece or theme are skipped.
TEST(MusicPlayerTable, BuiltFromTheMusicRecords) {
  DatabaseTestFolder folder("music");
  kit::KitDatabase db;
  struct Row {
    int32_t piece, theme;
  };
  const Row rows[] = {{17, 1}, {0, 0}, {0, 1}, {83, 0}, {0, 3}, {-1, 1}, {0, 1}, {82, 2}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    if (i == 1) {
      db.AddAbsent<8>();
      continue;
    }
    auto& r = db.Add<8>();
    r.field1 = rows[i].piece;
    r.field2 = rows[i].theme;
  }
  std::string error;
  ASSERT_TRUE(db.Write((folder.Path() / "Database").string(), error)) << error;
  ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  int32_t table[MusicPlayer::kPieces][MusicPlayer::kThemes];
  MusicPlayer::BuildTable(table);
  ClearDatabase();
  int32_t set = 0;
  for (const auto& piece : table) set += static_cast<int32_t>(std::count_if(
                                               std::begin(piece), std::end(piece), [](int32_t e) { return e != -1; }));
  EXPECT_EQ(set, 3);
  EXPECT_EQ(table[17][1], 0);
  EXPECT_EQ(table[0][1], 6);
  EXPECT_EQ(table[82][2], 7);
}

}  // namespace
