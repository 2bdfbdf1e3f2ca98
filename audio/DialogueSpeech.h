#pragma once
#include <cstdint>

class Z_Archive;
class Z_String;

// Mission dialogue: 41 actors, each with a text table of subtitles and a display
// name, and their lines, whose recordings play as streams from the dialogue
// archive at the dialogue volume while the subtitle shows in the message panes.
// Main thread only, except OnLineEnded, which the stream layer calls while it
// holds its own lock: that lock always comes before the dialogue lock, and no
// stream call is made while the dialogue lock is held.
class DialogueSpeech {
 public:
  static constexpr int32_t kActors = 41;
  static constexpr int32_t kLines = 1080;
  static constexpr uint32_t kInterfaceTextTable = 23;
  static constexpr int32_t kLinePriority = 100;
  static constexpr uint32_t kResetWaitMs = 2000;  // Reset gives up waiting for the streams after this

  // Reads the stored volume and mute and indexes the line records; lines play from
  // the given archive.
  static void Init(Z_Archive* dialogue = nullptr);
  static void Shutdown();
  // Stops every line, waits (bounded) for their streams to end and unloads every actor.
  static void Reset();

  static bool LoadActor(int32_t actor);
  static void UnloadActor(int32_t actor);
  static void UnloadAllActors();
  static bool IsActorLoaded(int32_t actor);
  // The loaded actor's display name (empty when it has none) and the text of
  // one of its lines; false for an actor not loaded or a line without text.
  static void ActorName(int32_t actor, Z_String& out);
  static bool LineText(int32_t actor, uint32_t key, Z_String& out);
  static uint32_t UseCount(int32_t actor);

  // Shows the subtitle (when asked) and plays the recording; outMs is the line's
  // length. False when the subtitle text or the recording was wanted and missing.
  static bool PlayLine(int32_t actor, uint32_t key, uint32_t& outMs, uint32_t extraMs, bool withName,
                       bool showSubtitle);
  // Seconds; 0 for an unknown line or a recording that cannot be opened.
  static float GetLineLength(int32_t actor, uint32_t key);
  // Clears speech and fades every playing line out over half a second.
  static void Disable();
  static bool AnyLinePlaying();
  static uint32_t PlayingLineCount();

  static void EnableSpeech(bool on) { speechEnabled_ = on ? 1 : 0; }
  static void EnableSubtitles(bool on) { subtitlesEnabled_ = on ? 1 : 0; }
  static bool SpeechEnabled() { return speechEnabled_ != 0; }
  static bool SubtitlesEnabled() { return subtitlesEnabled_ != 0; }

  static void SetVolume(float volume);
  static float GetVolume() { return volume_; }
  static void Mute(bool on);
  static bool IsMuted() { return muted_ != 0; }

  // The stream layer's end callback; data names a playing-line record.
  static void OnLineEnded(uint32_t handle, void* data);

 private:
  static bool ShowSubtitle(int32_t actor, uint32_t key, uint32_t durationMs, bool withName);
  static bool PlayLineAudio(int32_t actor, uint32_t key);
  static int32_t FindLineRow(int32_t actor, uint32_t key);

  static uint8_t speechEnabled_;
  static uint8_t subtitlesEnabled_;
  static uint8_t muted_;
  static float volume_;
  static float rememberedVolume_;
};
