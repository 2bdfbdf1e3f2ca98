#pragma once
#include <cstdint>

class Z_Archive;

// The music: a playlist of pieces played one after another, in order or
// shuffled, each in the recording of the current theme (0 scripted, 1 calm,
// 2 battle). A theme change crossfades over two seconds into the other recording
// at the same relative position.
//
// Locks: the music lock guards the player and is taken before the stream lock.
// The streams' end callback never takes it: it only appends the ended handle to
// a small queue under a lock of its own, and every operation applies the queued
// ends under the music lock first. So the battle loader's worker thread sees a
// piece end without waiting for a frame, and no thread waits on another's lock in
// the opposite order.
class MusicPlayer {
 public:
  static constexpr int32_t kPieces = 83;
  static constexpr int32_t kThemes = 3;
  static constexpr int32_t kPriority = 100;
  static constexpr float kCrossfadeSeconds = 2.0f;

  // The archive entry of each piece in each theme, -1 where there is none, from
  // the music records (the row is the entry): later rows overwrite earlier ones;
  // rows that are absent or name a piece or theme out of range are skipped.
  static void BuildTable(int32_t (&table)[kPieces][kThemes]);

  // Copies the table (pieces x themes entries, at most 83 x 3); the archive must
  // outlive the player. Nothing when already up; false on a bad size.
  static bool Init(int32_t themes, const int32_t* table, int32_t pieces, Z_Archive* archive);
  // Stops the streams at once and forgets everything.
  static void Shutdown();
  static bool IsInitialised();

  static void Start(float volume, float fade);
  static bool Stop(float fade);
  static bool Pause(float fade);
  static bool Unpause(float fade);
  // Refuses a theme outside 0..2.
  static void ChangeTheme(int32_t theme, float delaySeconds);
  static void SetVolume(float volume, float fade);
  // The caller clamps; refuses a theme outside 0..2. Playing streams keep their level.
  static void SetThemeVolume(int32_t theme, float volume);
  static float GetThemeVolume(int32_t theme);
  static void SetSystemVolume(float volume, float fade);
  static float GetSystemVolume();
  static void Mute(bool on, float fade);
  static bool IsMuted();

  static void ClearPlaylist();
  // Refuses a piece outside 0..82; nothing when it is already listed.
  static void AddToPlaylist(int32_t piece);
  static void Next();
  static void SetShuffle(bool on);
  static bool IsShuffled();

  // Started and a stream running.
  static bool IsPlaying();
  // No stream running.
  static bool IsIdle();
  // Once per frame: a pending theme change whose delay has passed, and the next
  // piece once the last one has ended.
  static void Update();

  // Views for tests and the facade.
  static int32_t CurrentTheme();
  static int32_t PendingTheme();
  static int32_t CurrentPiece();
  static int32_t PlaylistCount();
  static int32_t PlaylistIndex();
  static int32_t PlaylistAt(int32_t i);
  static uint32_t CurrentStream();
  static uint32_t NextStream();

 private:
  struct Guard;
  // Call under the music lock.
  static void ApplyEnds();
  static void OnStreamEnded(uint32_t handle);
  static bool PlayCurrent(float fadeIn, float start);
  static void ChangeThemeNow(int32_t theme);
  static void StopStreams(float fade);
  static void Shuffle();
  // Ramps a running stream to its base volume x its theme's volume x the system volume.
  static void Level(uint32_t handle, int32_t theme, float fade);
  static int32_t Entry(int32_t piece, int32_t theme);
  static void EndCallback(uint32_t handle, void* data);
};
