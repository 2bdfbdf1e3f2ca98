/*
 * Binds the four voice calls to DialogueSpeech through captureless lambdas in one shared table,
 * built on first use, which Reset overwrites in place, so references from Get stay valid.
 */
#include "frontend/StoryVoice.h"

#include "audio/DialogueSpeech.h"

namespace {

StoryVoice Speech() {
  StoryVoice v;
  v.load = [](int32_t bank) { return DialogueSpeech::LoadActor(bank); };
  v.unload = [](int32_t bank) { DialogueSpeech::UnloadActor(bank); };
  v.play = [](int32_t bank, uint32_t line, uint32_t& ms) {
    // Cleared first, so a failed start leaves no old length.
    ms = 0;
    DialogueSpeech::EnableSpeech(true);
    return DialogueSpeech::PlayLine(bank, line, ms, 0, false, false);
  };
  v.disable = [] {
    DialogueSpeech::Disable();
    DialogueSpeech::EnableSpeech(true);
  };
  return v;
}

}  // namespace

StoryVoice& StoryVoice::Get() {
  static StoryVoice voice = Speech();
  return voice;
}

void StoryVoice::Reset() { Get() = Speech(); }
