#pragma once
// What the dialogue and sound export families share with each other and with
// their tests.
#include <cstdint>
#include <vector>

namespace script_exports {
// Appends the bank's line to the mission log's dialogue history: the actor's
// name (empty when it has none), ": ", then the line's text (empty when
// missing).
void AppendDialogueLine(int32_t bank, uint32_t line);
// A system or music volume as the exports apply it: clamped to 0..1 (the
// caller has refused a value that is not finite).
float ClampedVolume(float volume);
// A fade time as the exports apply it: a negative one is 0.
float FadeTime(float seconds);
// The pieces MusicSetMusicPlayList appends, in order: the first always, each
// of the nine others that is not -1.
std::vector<int32_t> PlaylistPieces(const int32_t (&pieces)[10]);
}  // namespace script_exports
