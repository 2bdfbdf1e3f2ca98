/*
 * Reads lists of actions and carries a single one out on a screen's timeline or through the sound
 * system.
 */
#include "ui/ScreenAction.h"

#include "foundation/Z_ByteReader.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIScreen.h"
#include "ui/UISound.h"

bool ScreenAction::ReadList(Z_ByteReader& in, Z_ValueList<ScreenAction>& list) {
  uint32_t count = 0;
  if (!in.ReadU32(count) || !in.CanRead(count, kStoredSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    ScreenAction a;
    if (!in.ReadU32(a.type) || !in.ReadU32(a.key) || !in.ReadU32(a.arg)) return false;
    // A failure part way leaves the actions already appended in the list.
    if (!list.AddTail(a)) return false;
  }
  return true;
}

void ScreenAction::Run(UIScreen& screen) const {
  switch (type) {
    case 0: {
      ScreenDefinition* d = screen.GetDefinition();
      // The search moves the definition's track cursor, so it disturbs a walk with Next in
      // progress.
      const TimedEntry* e = d ? d->FindTimedEntry(key) : nullptr;
      if (e) screen.SetTimelinePosition(e->time);
      break;
    }
    case 1: screen.StopTimeline(); break;
    case 2: UISound::PlaySound(int32_t(arg), -1.0f, 0); break;
    case 3: UISound::StopAllSounds(0.0f); break;
    default: break;
  }
}
