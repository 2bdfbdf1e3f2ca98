/*
 * Orders player-type entries by three keys in turn, the later ones only breaking ties.
 */
#include "frontend/PlayerTypeEntry.h"

int PlayerTypeEntry::Less(const PlayerTypeEntry* a, const PlayerTypeEntry* b) {
  if (a->difficulty != b->difficulty) return a->difficulty < b->difficulty ? -1 : 1;
  if (a->anyOfDifficulty != b->anyOfDifficulty) return a->anyOfDifficulty ? 1 : -1;
  return a->label.Compare(b->label, false);
}
