/*
 * Plays a playlist of music pieces through SoundStreamMixer on at most two tracked streams, the
 * current one and, during a crossfade, the next one. Init copies the entry table and the playlist
 * calls fill the order; Start then plays the piece at the index, and Update carries out due theme
 * changes and moves on once no stream is left. An ended stream only queues its handle; Guard turns
 * queued handles into state changes under the music lock. Until ChangeTheme has set a theme, the
 * current theme is -1, Entry finds nothing and no piece sounds.
 */
#include "audio/MusicPlayer.h"

#include <cmath>
#include <mutex>

#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int32_t kPieces = MusicPlayer::kPieces;
constexpr int32_t kThemes = MusicPlayer::kThemes;
// Ends waiting to be applied. Only the current and the next stream are ever
// running, and every operation applies the queue, so a handful is plenty; on
// overflow the oldest end goes, which can only be a stream already forgotten.
constexpr uint32_t kEndQueue = 16;

// started says that music is wanted, idle that no tracked stream is left. After Stop both are 0
// until the fade has run out, and a Start in that time has to wait for the old stream.
struct State {
  uint8_t initialised = 0;
  int32_t table[kPieces][kThemes];
  int32_t pieceCount = 0;
  int32_t themeCount = 0;
  Z_Archive* archive = nullptr;
  float themeVolume[kThemes] = {1.0f, 1.0f, 1.0f};
  int32_t playlist[kPieces];
  int32_t scratch[kPieces];
  int32_t count = 0;
  int32_t index = -1;
  // What Update adds to index once the player is idle: 1 moves on, 0 plays the piece at index as
  // it stands.
  int32_t step = 1;
  uint8_t shuffle = 0;
  int32_t currentPiece = -1;
  int32_t currentTheme = -1;
  // -1 while no change waits; requestTime and delayMs mean something only when this is set.
  int32_t pendingTheme = -1;
  uint32_t requestTime = 0;
  uint32_t delayMs = 0;
  float musicVolume = 1.0f;
  float fadeTime = 0.0f;
  float systemVolume = 1.0f;
  // The level that unmuting brings back, since systemVolume itself is 0 while muted.
  float rememberedVolume = 1.0f;
  uint8_t muted = 0;
  uint8_t started = 0;
  uint8_t stopping = 0;
  uint8_t idle = 1;
  uint32_t currentStream = 0;
  uint32_t nextStream = 0;
  // The theme of each running stream's recording: a crossfade runs two.
  int32_t currentStreamTheme = -1;
  int32_t nextStreamTheme = -1;
};

State gState;
std::mutex gMusicLock;
// Innermost lock: while it is held the code takes no other lock and calls no mixer function, so a
// stream's callback waits for no more than a short copy.
std::mutex gEndLock;
uint32_t gEnds[kEndQueue];
uint32_t gEndCount = 0;

float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

// Takes the music lock and applies the ends queued since the last operation, on
// the way in and on the way out (a stream stopped at once ends during the call).
struct MusicPlayer::Guard {
  Guard() : hold(gMusicLock) { ApplyEnds(); }
  // The body runs before the member hold is destroyed, so the queue is still applied under the
  // music lock.
  ~Guard() { ApplyEnds(); }
  Lock hold;
};

void MusicPlayer::BuildTable(int32_t (&table)[kPieces][kThemes]) {
  for (auto& piece : table) {
    for (int32_t& cell : piece) cell = -1;
  }
  // The row count is not known here: a null record ends the walk, while a row that is merely
  // absent has to be skipped, or the rows behind it would be lost.
  for (int32_t row = 0;; ++row) {
    const MusicRecord* r = GetMusicThemeRecord(row);
    if (!r) break;
    if (!r->present) continue;
    if (r->field1 < 0 || r->field1 >= kPieces || r->field2 < 0 || r->field2 >= kThemes) continue;
    table[r->field1][r->field2] = row;
  }
}

bool MusicPlayer::Init(int32_t themes, const int32_t* table, int32_t pieces, Z_Archive* archive) {
  // A plain lock and not the Guard: ends still queued belong to streams of an earlier run and are
  // dropped below, not applied.
  Lock hold(gMusicLock);
  if (gState.initialised) return true;
  if (themes <= 0 || themes > kThemes || pieces <= 0 || pieces > kPieces || !table) return false;
  gState = State{};
  for (int32_t p = 0; p < kPieces; ++p) {
    for (int32_t t = 0; t < kThemes; ++t) {
      // The source rows are as wide as themes, not kThemes: with two themes, piece 5 in theme 1 is
      // read from index 5 * 2 + 1 = 11. Cells beyond the given size become -1, so Entry can check
      // against the full table.
      gState.table[p][t] = p < pieces && t < themes ? table[p * themes + t] : -1;
    }
    gState.playlist[p] = -1;
    gState.scratch[p] = -1;
  }
  gState.pieceCount = pieces;
  gState.themeCount = themes;
  gState.archive = archive;
  {
    Lock ends(gEndLock);
    gEndCount = 0;
  }
  gState.initialised = 1;
  return true;
}

void MusicPlayer::Shutdown() {
  Lock hold(gMusicLock);
  if (!gState.initialised) return;
  // The streams go first, while their handles are still known. Their callbacks may run inside
  // these calls and take the queue's lock, so that lock is taken only afterwards, to throw away
  // what they queued.
  SoundStreamMixer::Stop(gState.currentStream, 0.0f);
  SoundStreamMixer::Stop(gState.nextStream, 0.0f);
  gState = State{};
  Lock ends(gEndLock);
  gEndCount = 0;
}

bool MusicPlayer::IsInitialised() {
  Lock hold(gMusicLock);
  return gState.initialised != 0;
}

void MusicPlayer::EndCallback(uint32_t handle, void*) {
  // Runs with the stream lock held: the queue's lock only, never the music lock.
  Lock hold(gEndLock);
  if (gEndCount == kEndQueue) {
    for (uint32_t i = 1; i < kEndQueue; ++i) gEnds[i - 1] = gEnds[i];
    --gEndCount;
  }
  gEnds[gEndCount++] = handle;
}

// Copies the queue out and empties it in one step, so each end is applied once and the callback is
// not held up while the handles are worked through in the order they came.
void MusicPlayer::ApplyEnds() {
  uint32_t ends[kEndQueue];
  uint32_t n = 0;
  {
    Lock hold(gEndLock);
    n = gEndCount;
    for (uint32_t i = 0; i < n; ++i) ends[i] = gEnds[i];
    gEndCount = 0;
  }
  for (uint32_t i = 0; i < n; ++i) OnStreamEnded(ends[i]);
}

void MusicPlayer::OnStreamEnded(uint32_t handle) {
  State& s = gState;
  // 0 stands for no stream and would otherwise match an empty slot.
  if (handle == 0) return;
  // The stream fading in may end before the old one, for instance when its recording is nearly
  // over; the current stream then simply carries on.
  if (handle == s.nextStream) {
    s.nextStream = 0;
    s.nextStreamTheme = -1;
  } else if (handle == s.currentStream) {
    // The old half of a crossfade has ended and the new one moves up: with current 7 and next 9,
    // the end of 7 leaves current 9 and next 0. stopping is left alone, because StopStreams fades
    // both and the stop is complete only when the second has ended too. A handle in neither slot
    // is a forgotten stream and changes nothing.
    if (s.nextStream) {
      s.currentStream = s.nextStream;
      s.currentStreamTheme = s.nextStreamTheme;
      s.nextStream = 0;
      s.nextStreamTheme = -1;
    } else {
      s.currentStream = 0;
      s.currentStreamTheme = -1;
      s.stopping = 0;
      s.idle = 1;
    }
  }
}

int32_t MusicPlayer::Entry(int32_t piece, int32_t theme) {
  if (piece < 0 || piece >= kPieces || theme < 0 || theme >= kThemes) return -1;
  return gState.table[piece][theme];
}

// Starts the current piece in the current theme's recording and files the handle in the first free
// slot. False when the table has no entry or the mixer gives no handle; the slots and idle are
// then as before.
bool MusicPlayer::PlayCurrent(float fadeIn, float start) {
  State& s = gState;
  const int32_t entry = Entry(s.currentPiece, s.currentTheme);
  if (entry == -1) return false;
  SoundPlayParams params;
  params.priority = kPriority;
  // Not looped, because the end of the recording is what moves the playlist on.
  params.loop = 0;
  params.volume = s.musicVolume * s.systemVolume * s.themeVolume[s.currentTheme];
  // Kept apart from the product above so that Level can later work out the volume again with other
  // theme and system volumes.
  params.baseVolume = s.musicVolume;
  // The stream may end before its handle is stored below. That end is not lost: it waits in the
  // queue and is applied at the earliest when the Guard is released.
  const uint32_t handle =
      SoundStreamMixer::PlayEntry(params, entry, s.archive, &MusicPlayer::EndCallback, nullptr, fadeIn, start);
  // A recording that cannot be started leaves the player idle, so that the next
  // update moves on instead of waiting for an end that never comes.
  if (handle == 0) return false;
  s.idle = 0;
  if (s.currentStream == 0) {
    s.currentStream = handle;
    s.currentStreamTheme = s.currentTheme;
  } else {
    s.nextStream = handle;
    s.nextStreamTheme = s.currentTheme;
  }
  return true;
}

// Fades the current stream out and starts the same piece in the other theme at the same fraction
// of its length. With no entry for that theme the old stream still fades out, and Update goes on
// to the next piece after its end.
void MusicPlayer::ChangeThemeNow(int32_t theme) {
  State& s = gState;
  if (s.nextStream) {
    // A crossfade is still running: its old stream is already fading out to its
    // end and is forgotten; the stream fading in is the one the new crossfade
    // starts from. Otherwise the new stream would take its place and it would
    // play on with nobody to stop it.
    s.currentStream = s.nextStream;
    s.currentStreamTheme = s.nextStreamTheme;
    s.nextStream = 0;
    s.nextStreamTheme = -1;
  }
  float position = 0.0f;
  float length = 0.0f;
  if (s.currentStream) {
    // Both values are read before the stop, while the stream is certain to be running its old
    // course.
    position = SoundStreamMixer::GetPosition(s.currentStream);
    length = SoundStreamMixer::GetLength(s.currentStream);
    SoundStreamMixer::Stop(s.currentStream, kCrossfadeSeconds);
  }
  s.currentTheme = theme;
  // At 30 of 120 the fraction is 0.25, so a recording of length 80 starts at 20. With no stream or
  // no known length it starts at the beginning.
  const float fraction = length > 0.0f ? position / length : 0.0f;
  const int32_t entry = Entry(s.currentPiece, theme);
  if (entry != -1) {
    PlayCurrent(kCrossfadeSeconds, fraction * SoundStreamMixer::GetEntryLength(entry, s.archive));
  }
}

void MusicPlayer::StopStreams(float fade) {
  gState.stopping = 1;
  SoundStreamMixer::Stop(gState.currentStream, fade);
  SoundStreamMixer::Stop(gState.nextStream, fade);
}

// Pieces are 0 or above, so -1 can mark a slot of scratch as taken; a draw that hits one is
// repeated. From 4, 7, 9 the draws 2, 2, 0, 1 give 9, 4, 7. The inner loop ends because at least
// one slot is free in each round.
void MusicPlayer::Shuffle() {
  State& s = gState;
  for (int32_t i = 0; i < s.count; ++i) s.scratch[i] = s.playlist[i];
  for (int32_t i = 0; i < s.count; ++i) {
    uint32_t k = SoundRandomBelow(static_cast<uint32_t>(s.count));
    while (s.scratch[k] == -1) k = SoundRandomBelow(static_cast<uint32_t>(s.count));
    s.playlist[i] = s.scratch[k];
    s.scratch[k] = -1;
  }
}

void MusicPlayer::Level(uint32_t handle, int32_t theme, float fade) {
  if (handle == 0 || theme < 0 || theme >= kThemes) return;
  const float volume = SoundStreamMixer::GetBaseVolume(handle) * gState.themeVolume[theme] * gState.systemVolume;
  SoundStreamMixer::SetVolume(handle, volume, fade);
}

void MusicPlayer::Start(float volume, float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised || s.started || s.count == 0) return;
  s.musicVolume = Clamp01(volume);
  s.fadeTime = fade;
  s.started = 1;
  // An earlier Stop is still fading out. Now that started is set, Update begins the next piece
  // when that stream has ended.
  if (!s.idle) return;
  if (s.index < 0 || s.index >= s.count) s.index = 0;
  s.currentPiece = s.playlist[s.index];
  s.step = 1;
  PlayCurrent(fade, 0.0f);
}

// True while a stream is still running out. A second call during the fade keeps the first fade's
// length.
bool MusicPlayer::Stop(float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised) return false;
  s.started = 0;
  if (s.idle) return false;
  if (s.stopping) return true;
  StopStreams(fade);
  return true;
}

bool MusicPlayer::Pause(float fade) {
  Guard g;
  State& s = gState;
  // A paused stream has not ended, so idle stays 0 and Update does not skip to the next piece.
  if (!s.initialised || !s.started || s.idle) return false;
  SoundStreamMixer::Pause(s.currentStream, fade);
  SoundStreamMixer::Pause(s.nextStream, fade);
  return true;
}

bool MusicPlayer::Unpause(float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised || !s.started || s.idle) return false;
  SoundStreamMixer::Resume(s.currentStream, fade);
  SoundStreamMixer::Resume(s.nextStream, fade);
  return true;
}

void MusicPlayer::ChangeTheme(int32_t theme, float delaySeconds) {
  Guard g;
  State& s = gState;
  if (!s.initialised || theme < 0 || theme >= kThemes) return;
  // Nothing is playing that could be faded, so the theme counts at once and the delay is ignored;
  // the next piece to start uses it.
  if (!s.started || s.currentStream == 0) {
    s.currentTheme = theme;
    s.pendingTheme = -1;
    return;
  }
  if (s.pendingTheme != -1) {
    // Asking for the theme that is already playing withdraws the waiting change.
    if (theme == s.currentTheme) {
      s.pendingTheme = -1;
      return;
    }
    // A repeated request keeps its first time; restarting the delay on each call could put the
    // change off for good.
    if (theme == s.pendingTheme) return;
  } else if (theme == s.currentTheme) {
    return;
  }
  s.pendingTheme = theme;
  s.requestTime = SoundStreamMixer::Now();
  const float ms = delaySeconds * 1000.0f;
  // 1.5 seconds become 1500. Negative and NaN delays become 0, and huge ones are capped, because
  // converting a float beyond the range of uint32_t is undefined.
  s.delayMs = ms > 0.0f ? (ms < 4.0e9f ? static_cast<uint32_t>(ms) : 4000000000u) : 0u;
}

void MusicPlayer::SetVolume(float volume, float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised || !s.started || s.idle) return;
  s.musicVolume = Clamp01(volume);
  // The base volumes come first, since Level reads them back from the mixer.
  for (uint32_t handle : {s.currentStream, s.nextStream}) {
    if (handle) SoundStreamMixer::SetBaseVolume(handle, s.musicVolume);
  }
  Level(s.currentStream, s.currentStreamTheme, fade);
  Level(s.nextStream, s.nextStreamTheme, fade);
}

void MusicPlayer::SetThemeVolume(int32_t theme, float volume) {
  Guard g;
  if (!gState.initialised || theme < 0 || theme >= kThemes) return;
  gState.themeVolume[theme] = std::isnan(volume) ? 0.0f : volume;
}

float MusicPlayer::GetThemeVolume(int32_t theme) {
  Guard g;
  if (!gState.initialised || theme < 0 || theme >= kThemes) return 0.0f;
  return gState.themeVolume[theme];
}

void MusicPlayer::SetSystemVolume(float volume, float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised) return;
  volume = Clamp01(volume);
  if (s.muted) {
    // Only noted for later: the streams must stay silent until Mute(false) puts this value in
    // place.
    s.rememberedVolume = volume;
    return;
  }
  s.systemVolume = volume;
  Level(s.currentStream, s.currentStreamTheme, fade);
  Level(s.nextStream, s.nextStreamTheme, fade);
}

float MusicPlayer::GetSystemVolume() {
  Guard g;
  return gState.muted ? gState.rememberedVolume : gState.systemVolume;
}

void MusicPlayer::Mute(bool on, float fade) {
  Guard g;
  State& s = gState;
  if (!s.initialised || (s.muted != 0) == on) return;
  if (on) {
    s.rememberedVolume = s.systemVolume;
    // Pieces started while muted are silent as well, because PlayCurrent multiplies by this 0.
    s.systemVolume = 0.0f;
    Level(s.currentStream, s.currentStreamTheme, fade);
    Level(s.nextStream, s.nextStreamTheme, fade);
    s.muted = 1;
  } else {
    s.muted = 0;
    s.systemVolume = s.rememberedVolume;
    Level(s.currentStream, s.currentStreamTheme, fade);
    Level(s.nextStream, s.nextStreamTheme, fade);
  }
}

bool MusicPlayer::IsMuted() {
  Guard g;
  return gState.muted != 0;
}

void MusicPlayer::ClearPlaylist() {
  Guard g;
  State& s = gState;
  if (!s.initialised) return;
  for (int32_t i = 0; i < s.count; ++i) s.playlist[i] = -1;
  s.count = 0;
  s.index = -1;
}

void MusicPlayer::AddToPlaylist(int32_t piece) {
  Guard g;
  State& s = gState;
  if (!s.initialised || piece < 0 || piece >= kPieces || s.count == kPieces) return;
  for (int32_t i = 0; i < s.count; ++i) {
    // Each piece is listed once, so the list cannot outgrow its kPieces slots.
    if (s.playlist[i] == piece) return;
  }
  s.playlist[s.count++] = piece;
  if (s.index == -1) s.index = 0;
}

void MusicPlayer::Next() {
  Guard g;
  State& s = gState;
  if (!s.initialised || s.count == 0) return;
  if (s.started) {
    // Only the fade-out begins here; Update moves the index when the streams have ended, so the
    // old piece is not cut off.
    if (!s.stopping) StopStreams(s.fadeTime);
    s.step = 1;
    return;
  }
  // Not started, so the index itself moves and a later Start plays from there; from the last piece
  // it wraps to 0.
  s.index = s.index + 1 >= s.count ? 0 : s.index + 1;
  s.step = 0;
}

void MusicPlayer::SetShuffle(bool on) {
  Guard g;
  if (!gState.initialised) return;
  gState.shuffle = on ? 1 : 0;
  // Switching on again while already on draws a new order; switching off keeps the present one.
  // The index and the running piece are not touched.
  if (on) Shuffle();
}

bool MusicPlayer::IsShuffled() {
  Guard g;
  return gState.shuffle != 0;
}

// The queries take the Guard too, so an end is seen here without waiting for an Update.
bool MusicPlayer::IsPlaying() {
  Guard g;
  return gState.initialised && gState.started && !gState.idle;
}

bool MusicPlayer::IsIdle() {
  Guard g;
  return gState.idle != 0;
}

void MusicPlayer::Update() {
  Guard g;
  State& s = gState;
  if (!s.initialised || !s.started) return;
  // The unsigned difference stays right when the clock wraps past 0. The comparison is strict, so
  // even a delay of 0 waits for the clock to move on.
  if (s.pendingTheme != -1 && SoundStreamMixer::Now() - s.requestTime > s.delayMs) {
    const int32_t theme = s.pendingTheme;
    s.pendingTheme = -1;
    ChangeThemeNow(theme);
  }
  if (s.count > 0 && s.idle) {
    s.index += s.step;
    // With three pieces, index 2 steps to 3 and wraps to 0; in shuffle mode each new pass gets a
    // new order.
    if (s.index >= s.count) {
      s.index = 0;
      if (s.shuffle) Shuffle();
    } else if (s.index < 0) {
      s.index = s.count - 1;
    }
    s.currentPiece = s.playlist[s.index];
    PlayCurrent(s.fadeTime, 0.0f);
  }
}

int32_t MusicPlayer::CurrentTheme() {
  Guard g;
  return gState.currentTheme;
}
int32_t MusicPlayer::PendingTheme() {
  Guard g;
  return gState.pendingTheme;
}
int32_t MusicPlayer::CurrentPiece() {
  Guard g;
  return gState.currentPiece;
}
int32_t MusicPlayer::PlaylistCount() {
  Guard g;
  return gState.count;
}
int32_t MusicPlayer::PlaylistIndex() {
  Guard g;
  return gState.index;
}
int32_t MusicPlayer::PlaylistAt(int32_t i) {
  Guard g;
  return i >= 0 && i < gState.count ? gState.playlist[i] : -1;
}
uint32_t MusicPlayer::CurrentStream() {
  Guard g;
  return gState.currentStream;
}
uint32_t MusicPlayer::NextStream() {
  Guard g;
  return gState.nextStream;
}
