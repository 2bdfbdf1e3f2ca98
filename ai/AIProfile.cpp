#include "ai/AIProfile.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

void AIProfile::SetDefaults() {
  difficulty = 1;
  aggressiveness = tactics = scouting = harassment = 0.5f;
  usesBattleGear = usesHeroes = 1;
}

void AIProfile::Save(Z_ByteWriter& out, bool inlineVersion) const {
  if (inlineVersion) out.WriteU32(kVersion);
  fileName.Save(out);
  name.Save(out);
  out.WriteU32(id);
  out.WriteI32(difficulty);
  out.WriteF32(aggressiveness);
  out.WriteF32(tactics);
  out.WriteF32(scouting);
  out.WriteF32(harassment);
  out.WriteU8(usesBattleGear);
  out.WriteU8(usesHeroes);
}

bool AIProfile::Load(Z_ByteReader& in, bool inlineVersion, uint32_t tableVersion) {
  uint32_t version = tableVersion;
  if (inlineVersion && !in.ReadU32(version)) return false;
  // The file name is a fixed field: a longer stored name fails the record
  // before any of its text is read.
  bool narrow = false;
  uint32_t count = 0;
  if (!Z_String::ReadStoredHeader(in, narrow, count)) return false;
  if (count > 261) {
    in.Fail();
    return false;
  }
  if (!fileName.ReadStoredText(in, narrow, count) || !name.Load(in)) return false;
  if (version >= 2) {
    in.ReadU32(id);
    in.ReadI32(difficulty);
    in.ReadF32(aggressiveness);
    in.ReadF32(tactics);
    in.ReadF32(scouting);
    in.ReadF32(harassment);
    in.ReadU8(usesBattleGear);
    in.ReadU8(usesHeroes);
    // The difficulty indexes the difficulty tables and the alphas weigh the
    // computer player's choices: a record outside them fails.
    const bool finite = std::isfinite(aggressiveness) && std::isfinite(tactics) && std::isfinite(scouting) &&
                        std::isfinite(harassment);
    if (in.Ok() && (difficulty < 0 || difficulty > 3 || !finite)) in.Fail();
    return in.Ok();
  }
  // An older record's settings are not kept: it plays as the built-in
  // profile. Its id is not stored either and stays as it was.
  for (uint32_t i = 0; i < kOldWords; ++i) {
    uint32_t discarded = 0;
    in.ReadU32(discarded);
  }
  SetDefaults();
  return in.Ok();
}
