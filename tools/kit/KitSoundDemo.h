#pragma once
#include <string>

namespace kit {

class QvxWriter;

// The demo set's sounds for the archive of that name ("SoundEffects",
// "SpeechFX", "Dialogue", "Music"); false for any other archive.
bool AddDemoSounds(const std::string& archive, QvxWriter& writer);

// The front end's continue sound (sound effect 276) and its sample, the
// SoundEffects archive's entry 13.
constexpr int kDemoContinueSound = 276;
constexpr int kDemoContinueSample = 13;

// The demo menu piece (Music entry 0): links of 6 seconds, one after another.
constexpr unsigned kMenuPieceLinks = 120;
constexpr float kMenuPieceLinkSeconds = 6.0f;

// The Text archive's entry of the interface text table, and the text id there
// of the first demo dialogue actor's display name (the second's follows).
constexpr int kDemoInterfaceTextTable = 23;
constexpr int kDemoActorNameText = 2001;

}  // namespace kit
