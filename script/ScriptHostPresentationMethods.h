/*
 * Keeps the presentation part of the script host table as macro lists, so the same entries can be
 * expanded into different code without being retyped. Each list calls the macro M once per entry
 * with a return type, a name, the parameters and the argument names. The last two are wrapped in
 * parentheses so that their commas do not split them into further macro arguments, and () stands
 * for none. ScriptHostTable.h turns every entry into a function pointer, which makes the list
 * order the memory layout that scripts are built against. Names in the argument list must match
 * the parameters in number and order.
 */
#pragma once
// The host-table entries a mission script speaks and plays through: dialogue
// lines and actors, objectives, hints, minimap markers and on-screen
// messages, then music, sound effects, unit speech and the system volumes,
// then the two dialogue portraits and the matte walls (ScriptHostMethods.h
// lists them in the table). A text is a UTF-16 pointer and length, a colour a
// packed ARGB word, a position three floats; fade times are seconds unless a
// name says milliseconds.

// Dialogue and the texts the player reads.
#define VORNS_SCRIPT_DIALOGUE_METHODS(M)                                                                      \
  M(void, DialogueEnableSpeech, (), ())                                                                       \
  M(void, DialogueDisableSpeech, (), ())                                                                      \
  M(void, DialogueEnableSubtitles, (), ())                                                                    \
  M(void, DialogueDisableSubtitles, (), ())                                                                   \
  M(void, DialogueLoadActor, (int32_t bank), (bank))                                                          \
  M(void, DialogueUnloadActor, (int32_t bank), (bank))                                                        \
  M(void, DialogueUnloadAllActors, (), ())                                                                    \
  M(uint32_t, DialoguePlayLine,                                                                               \
    (int32_t bank, uint32_t line, bool wait, uint32_t extraMs, uint32_t unit, int32_t animation,               \
     int32_t variant, bool addToHistory),                                                                     \
    (bank, line, wait, extraMs, unit, animation, variant, addToHistory))                                      \
  M(void, AddDialogueText, (uint32_t line, int32_t bank), (line, bank))                                       \
  M(void, AddDialogueString, (const char16_t* text, uint32_t length), (text, length))                         \
  M(void, AddNewMainObjective, (int32_t objective, bool announce), (objective, announce))                     \
  M(void, AddNewChildObjective, (int32_t parent, int32_t objective, bool announce), (parent, objective, announce)) \
  M(void, MarkObjectiveAsComplete, (int32_t objective), (objective))                                          \
  M(void, MarkObjectiveAsPersistantUntilComplete, (int32_t objective, bool on), (objective, on))              \
  M(void, SetObjectiveDescriptionID, (int32_t objective, int32_t description), (objective, description))      \
  M(void, SetObjectiveType, (int32_t objective, int32_t type), (objective, type))                             \
  M(void, SetObjectiveLocation, (int32_t objective, float x, float y, float z), (objective, x, y, z))         \
  M(void, SetObjectiveWaypoint, (int32_t objective, uint32_t waypoint), (objective, waypoint))                \
  M(void, SetCurrentHighlightedObjective, (int32_t objective), (objective))                                   \
  M(void, ClearEntireObjectiveList, (), ())                                                                   \
  M(void, PopObjectivesScreen, (), ())                                                                        \
  M(void, AddObjectivesText,                                                                                  \
    (const char16_t* title, uint32_t titleLength, const char16_t* text, uint32_t textLength),                 \
    (title, titleLength, text, textLength))                                                                   \
  M(void, AddObjectivesTextIds, (int32_t title, int32_t text), (title, text))                                 \
  M(void, AddHintText, (int32_t text), (text))                                                                \
  M(void, AddNewUnitHint, (int32_t type), (type))                                                             \
  M(void, AddNewBuildingHint, (int32_t type), (type))                                                         \
  M(void, AddNewUpgradeHint, (int32_t technique), (technique))                                                \
  M(void, AddNewSpellPowerHint, (int32_t spell), (spell))                                                     \
  M(void, AddNewBattleGearHint, (int32_t type), (type))                                                       \
  M(void, AddMinimapMarker, (float x, float y, float z, int32_t type), (x, y, z, type))                       \
  M(void, RemoveMinimapMarker, (float x, float y, float z, int32_t type), (x, y, z, type))                    \
  M(void, AddMinimapMarkerAtWaypoint, (uint32_t waypoint, int32_t type), (waypoint, type))                    \
  M(void, RemoveMinimapMarkerAtWaypoint, (uint32_t waypoint, int32_t type), (waypoint, type))                 \
  M(void, TextMessage, (const char16_t* text, uint32_t length), (text, length))                               \
  M(void, TextMessageColor, (const char16_t* text, uint32_t length, uint32_t colour), (text, length, colour))

// Music, sound effects, unit speech and the four system volumes.
#define VORNS_SCRIPT_SOUND_METHODS(M)                                                                         \
  M(void, MusicSetMusicPlayList,                                                                              \
    (bool playlist, int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,        \
     int32_t p7, int32_t p8, int32_t p9),                                                                     \
    (playlist, p0, p1, p2, p3, p4, p5, p6, p7, p8, p9))                                                       \
  M(void, MusicClearPlaylist, (), ())                                                                         \
  M(void, MusicAddToPlaylist, (int32_t piece), (piece))                                                       \
  M(void, MusicSetPlaylistNext, (), ())                                                                       \
  M(void, MusicStartMusic, (), ())                                                                            \
  M(void, MusicStopMusic, (), ())                                                                             \
  M(void, MusicPauseMusic, (float fade), (fade))                                                              \
  M(void, MusicUnpauseMusic, (float fade), (fade))                                                            \
  M(void, MusicLockToTheme, (int32_t theme, bool immediate), (theme, immediate))                              \
  M(void, MusicUnlockFromTheme, (), ())                                                                       \
  M(void, MusicPlayMusic, (int32_t piece, int32_t theme, float volume, float fade, bool unused),              \
    (piece, theme, volume, fade, unused))                                                                     \
  M(void, MusicSetVolume, (float volume, float fade), (volume, fade))                                         \
  M(void, MusicSetThemeVolume, (int32_t theme, float volume), (theme, volume))                                \
  M(uint32_t, SoundPlaySound, (int32_t sound, float volume, float fadeIn), (sound, volume, fadeIn))           \
  M(void, SoundStopSound, (uint32_t sound, float fade), (sound, fade))                                        \
  M(void, SoundStopAllSounds, (float fade), (fade))                                                           \
  M(void, SoundPlaySpeechFXEvent, (int32_t event, int32_t unitType, bool force, float volume),                \
    (event, unitType, force, volume))                                                                         \
  M(void, SoundPlaySpeechFXEventPos, (int32_t event, uint32_t unit, bool force, float volume),                \
    (event, unit, force, volume))                                                                             \
  M(void, SoundEnableSpeechFX, (bool on), (on))                                                               \
  M(void, SoundEnableNarratorEvents, (bool on), (on))                                                         \
  M(void, SoundSetMasterSystemVolume, (float volume, float fade), (volume, fade))                             \
  M(void, SoundSetSoundEffectSystemVolume, (float volume, float fade), (volume, fade))                        \
  M(void, SoundSetDialogueSystemVolume, (float volume), (volume))                                             \
  M(void, SoundSetMusicSystemVolume, (float volume, float fade), (volume, fade))                              \
  M(float, SoundGetMasterSystemVolume, (), ())                                                                \
  M(float, SoundGetSoundEffectSystemVolume, (), ())                                                           \
  M(float, SoundGetDialogueSystemVolume, (), ())                                                              \
  M(float, SoundGetMusicSystemVolume, (), ())

// The two dialogue portraits (right, left) and the matte walls. A portrait's
// actor is a sound bank (its name plate; -1 none) and a unit handle (the
// face shown; 0xFFFFFFFF none). Fade times and the optional waits after them
// are milliseconds; a wait runs on the game's clock.
#define VORNS_SCRIPT_PORTRAIT_METHODS(M)                                                                      \
  M(void, DialogueEnableRightPortrait, (bool on), (on))                                                       \
  M(void, DialogueEnableLeftPortrait, (bool on), (on))                                                        \
  M(void, DialogueSetRightPortraitActor, (int32_t bank, uint32_t unit), (bank, unit))                         \
  M(void, DialogueSetLeftPortraitActor, (int32_t bank, uint32_t unit), (bank, unit))                          \
  M(void, DialogueSetRightPortraitColor, (uint32_t colour), (colour))                                         \
  M(void, DialogueSetLeftPortraitColor, (uint32_t colour), (colour))                                          \
  M(void, DialogueSetRightPortraitBackgroundAlpha, (float alpha), (alpha))                                    \
  M(void, DialogueSetLeftPortraitBackgroundAlpha, (float alpha), (alpha))                                     \
  M(void, DialogueSetRightPortraitUnitAlpha, (float alpha), (alpha))                                          \
  M(void, DialogueSetLeftPortraitUnitAlpha, (float alpha), (alpha))                                           \
  M(void, DialogueFadeRightPortraitBackgroundToAlpha, (uint32_t ms, float alpha, bool wait, uint32_t waitMs), \
    (ms, alpha, wait, waitMs))                                                                                \
  M(void, DialogueFadeLeftPortraitBackgroundToAlpha, (uint32_t ms, float alpha, bool wait, uint32_t waitMs),  \
    (ms, alpha, wait, waitMs))                                                                                \
  M(void, DialogueFadeRightPortraitUnitToAlpha, (uint32_t ms, float alpha, bool wait, uint32_t waitMs),       \
    (ms, alpha, wait, waitMs))                                                                                \
  M(void, DialogueFadeLeftPortraitUnitToAlpha, (uint32_t ms, float alpha, bool wait, uint32_t waitMs),        \
    (ms, alpha, wait, waitMs))                                                                                \
  M(void, AddMatteBox, (int32_t texture, float textureLength, float inset, float topHeight, float bottomHeight), \
    (texture, textureLength, inset, topHeight, bottomHeight))                                                 \
  M(void, ClearMatteBoxes, (), ())

// Joins the three lists so that one M covers them all. Nothing is put between entries, so M must
// bring its own semicolon or comma. The order here is part of the table's layout: one entry added
// among the sound methods moves every portrait method up by one pointer, and a script built before
// that would call the wrong function through its old offsets. The size check does not catch this,
// because a larger table is accepted, so a change of order, signature or position needs a new
// VORNS_SCRIPT_HOST_VERSION.
#define VORNS_SCRIPT_PRESENTATION_METHODS(M) \
  VORNS_SCRIPT_DIALOGUE_METHODS(M)           \
  VORNS_SCRIPT_SOUND_METHODS(M)              \
  VORNS_SCRIPT_PORTRAIT_METHODS(M)
