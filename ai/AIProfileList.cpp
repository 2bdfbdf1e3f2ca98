#include "ai/AIProfileList.h"

#include <algorithm>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

uint32_t (*AIProfileList::tableWord)(uint32_t index) = nullptr;

namespace {
uint32_t TableWord(uint32_t index) { return AIProfileList::tableWord ? AIProfileList::tableWord(index) : 0; }
}  // namespace

AIProfileList& AIProfileList::Instance() {
  static AIProfileList list;
  return list;
}

void AIProfileList::Build() {
  Clear();
  AIProfile builtIn;
  builtIn.id = 0;
  builtIn.fileName = "No FileName";
  builtIn.name = Z_String("Default");
  builtIn.SetDefaults();
  Add(builtIn);
}

void AIProfileList::Clear() {
  profiles_.clear();
  headerWord = 1;
}

uint32_t AIProfileList::Add(const AIProfile& profile) {
  profiles_.push_back(profile);
  return Count() - 1;
}

void AIProfileList::Save(Z_ByteWriter& out, bool inlineVersion) const {
  if (inlineVersion) out.WriteU32(kVersion);
  out.WriteU32(headerWord);
  out.WriteU32(Count());
  for (const AIProfile& p : profiles_) p.Save(out, inlineVersion);
}

bool AIProfileList::Load(Z_ByteReader& in, bool inlineVersion) {
  uint32_t listVersion = TableWord(kProfileListWord);
  if (inlineVersion && !in.ReadU32(listVersion)) return false;
  uint32_t count = 0;
  if (!in.ReadU32(headerWord) || !in.ReadU32(count)) return false;
  profiles_.clear();
  // A profile takes at least its two empty strings (5 bytes each) and its
  // settings, or the old words: a count the bytes left cannot hold fails
  // before anything is reserved for it.
  const uint32_t profileVersion = TableWord(kProfileRecordWord);
  const uint64_t least = (inlineVersion ? 4u : 0u) + 10u + std::min(AIProfile::kFixedBytes, AIProfile::kOldWords * 4);
  if (uint64_t(count) * least > in.Remaining()) {
    in.Fail();
    return false;
  }
  profiles_.reserve(count);
  AIProfile scratch;
  for (uint32_t i = 0; i < count; ++i) {
    if (!scratch.Load(in, inlineVersion, profileVersion)) return false;
    profiles_.push_back(scratch);
  }
  return true;
}
