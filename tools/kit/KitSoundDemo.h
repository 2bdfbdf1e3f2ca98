#pragma once
#include <string>

namespace kit {

class QvxWriter;

// The demo set's sounds for the archive of that name ("SoundEffects",
// "SpeechFX", "Dialogue", "Music"); false for any other archive.
bool AddDemoSounds(const std::string& archive, QvxWriter& writer);

}  // namespace kit
