/*
 * Keeps the generators as statics of this file and hands out references, so one caller's draw
 * moves the sequence for the next.
 */
#include "scene/SynchronisedRandoms.h"

namespace {

Z_Random gGeneral;
Z_Random gPurpose[SynchronisedRandoms::kPurposeCount];

}  // namespace

void SynchronisedRandoms::Seed(uint32_t seed) {
  gGeneral.Seed(seed);
  for (Z_Random& r : gPurpose) r.Seed(seed);
}

Z_Random& SynchronisedRandoms::General() { return gGeneral; }

Z_Random* SynchronisedRandoms::PurposeAt(int n) {
  return n >= 0 && n < kPurposeCount ? &gPurpose[n] : nullptr;
}
