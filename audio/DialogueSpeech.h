#pragma once

// The mission dialogue: actors, their lines and subtitles. For now it keeps only
// the dialogue volume and its mute; the lines themselves come with the dialogue.
class DialogueSpeech {
 public:
  static void Init();
  static void Shutdown();
  static void SetVolume(float volume);
  static float GetVolume();
  static void Mute(bool on);
  static bool IsMuted();
};
