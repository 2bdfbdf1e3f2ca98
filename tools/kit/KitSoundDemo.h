#pragma once
#include <string>

namespace kit {

class QvxWriter;

// The demo set's sounds for the archive of that name ("SoundEffects",
// "SpeechFX", "Dialogue", "Music"); false for any other archive.
bool AddDemoSounds(const std::string& archive, QvxWriter& writer);

// The Text archive's entry of the interface text table, and the text id there
// of the first demo dialogue actor's display name (the second's follows).
constexpr int kDemoInterfaceTextTable = 23;
constexpr int kDemoActorNameText = 2001;

}  // namespace kit
