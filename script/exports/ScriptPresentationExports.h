#pragma once
// What the dialogue, sound and portrait export families share with each other and with
// their tests.
#include <cstdint>
#include <string>
#include <vector>

namespace script_exports {
// Appends the bank's line to the mission log's dialogue history: the actor's
// name (empty when it has none), ": ", then the line's text (empty when
// missing).
void AppendDialogueLine(int32_t bank, uint32_t line);
// A system or music volume as the exports apply it: clamped to 0..1 (the
// caller has refused a value that is not finite).
float ClampedVolume(float volume);
// The volumes a cinematic's sound mix asks for, from the current master,
// effects, dialogue and music volumes: the level master x (music + effects +
// dialogue) times each factor, below 0 (or not a number) 0, above its limit
// the limit. Order: effects, dialogue, music.
struct CinematicMix {
  float effects, dialogue, music;
};
CinematicMix CinematicMixTargets(float master, float effects, float dialogue, float music, float effectsFactor,
                                 float dialogueFactor, float musicFactor, float effectsLimit, float dialogueLimit,
                                 float musicLimit);
// A fade time as the exports apply it: a negative one is 0.
float FadeTime(float seconds);
// The pieces MusicSetMusicPlayList appends, in order: the first always, each
// of the nine others that is not -1.
std::vector<int32_t> PlaylistPieces(const int32_t (&pieces)[10]);
// A portrait's name plate: the bank's name text from the interface text
// table when its record names one above 0, loaded or not; empty for bank -1,
// a missing record or a bank without a name text.
std::u16string PortraitName(int32_t bank);
}  // namespace script_exports
