#include "ai/AIProfileList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FileSystem.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

uint32_t (*AIProfileList::tableWord)(uint32_t index) = nullptr;

namespace {
uint32_t TableWord(uint32_t index) { return AIProfileList::tableWord ? AIProfileList::tableWord(index) : 0; }

constexpr const char* kSection = "AIPlayerSettings";

// A whole number in base 10 at the start of the text (an optional sign, then
// digits; anything after them is ignored); 0 when there is none. Values past
// 32 bits saturate.
int32_t ParseInteger(const char* text) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A plain decimal number at the start of the text (sign, digits, a point and
// an exponent), read without the locale; 0 when there is none, for the names
// of infinities and non-numbers, hexadecimal text and values out of range.
double ParseDecimal(const char* text) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const bool digitFirst = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
  if (!digitFirst) return 0.0;
  // "0x.." stops at the x: a hexadecimal value reads its leading 0.
  double value = 0.0;
  const char* end = p + std::char_traits<char>::length(p);
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

std::string Setting(const std::string& file, const char* key, const char* fallback, uint32_t size) {
  char buffer[256];
  platform::IniGetString(file, kSection, key, fallback, buffer, std::min<uint32_t>(size, sizeof buffer));
  return buffer;
}

// A 0..100 percentage of the file as a 0..1 weight.
float Alpha(const std::string& file, const char* key) {
  const double percent = std::clamp(ParseDecimal(Setting(file, key, "50", 32).c_str()), 0.0, 100.0);
  return static_cast<float>(percent * 0.01);
}

void CollectProfileFile(const Z_String& path, void* context, bool isFolder) {
  if (!isFolder) static_cast<AIProfileList*>(context)->ReadProfileFile(path);
}

}  // namespace

AIProfileList& AIProfileList::Instance() {
  static AIProfileList list;
  return list;
}

bool AIProfileList::Build() {
  Clear();
  AIProfile builtIn;
  builtIn.id = 0;
  builtIn.fileName = "No FileName";
  builtIn.name = Z_String("Default");
  builtIn.SetDefaults();
  Add(builtIn);
  // Read from the folder by its full path: the current folder stays as it is.
  std::string folder = platform::BaseFolder() + "AIPlayers";
  if (!platform::IsFolder(folder)) return true;
  folder += '/';
  FindFilesInFolder(Z_String("*.rai"), Z_String(folder.c_str()), CollectProfileFile, this, kFindFiles);
  return true;
}

void AIProfileList::ReadProfileFile(const Z_String& path) {
  const std::string file = platform::ResolvePath(path.GetNarrow());
  AIProfile p;
  p.id = Count();
  const int32_t slash = std::max(path.FindCharReverse(u'\\'), path.FindCharReverse(u'/'));
  Z_String bare(path);
  if (slash >= 0) bare.Substring(slash + 1, bare.GetLength() - slash - 1);
  p.fileName = bare;
  p.name = Z_String(Setting(file, "Name", "Bad Filename", 256).c_str());
  p.difficulty = std::clamp(ParseInteger(Setting(file, "Difficulty", "1", 32).c_str()), 0, 3);
  p.aggressiveness = Alpha(file, "Aggressiveness");
  p.tactics = Alpha(file, "Tactics");
  p.scouting = Alpha(file, "Scouting");
  p.harassment = Alpha(file, "Harassment");
  p.usesBattleGear = ParseInteger(Setting(file, "UsesSpecialAbilities", "1", 32).c_str()) != 0;
  p.usesHeroes = ParseInteger(Setting(file, "UsesHeroes", "1", 32).c_str()) != 0;
  Add(p);
}

uint32_t AIProfileList::AddProfile(const Z_String& name, int32_t difficulty, float aggressiveness, float tactics,
                                   float scouting, float harassment, bool usesSpecialAbilities, bool usesHeroes) {
  AIProfile p;
  p.id = Count();
  p.fileName = "";
  p.name = name;
  p.difficulty = difficulty;
  p.aggressiveness = aggressiveness;
  p.tactics = tactics;
  p.scouting = scouting;
  p.harassment = harassment;
  p.usesBattleGear = usesSpecialAbilities ? 1 : 0;
  p.usesHeroes = usesHeroes ? 1 : 0;
  return Add(p);
}

uint32_t AIProfileList::FindOrAddProfile(const Z_String& name, int32_t difficulty, const float (&alphas)[4],
                                         bool usesSpecialAbilities, bool usesHeroes) {
  float a[4];
  for (int i = 0; i < 4; ++i) a[i] = std::isfinite(alphas[i]) ? std::clamp(alphas[i], 0.0f, 1.0f) : 0.0f;
  const int32_t d = std::clamp(difficulty, 0, 3);
  const uint8_t special = usesSpecialAbilities ? 1 : 0, heroes = usesHeroes ? 1 : 0;
  for (uint32_t i = 0; i < Count(); ++i) {
    const AIProfile& p = profiles_[i];
    if (p.difficulty == d && p.aggressiveness == a[0] && p.tactics == a[1] && p.scouting == a[2] &&
        p.harassment == a[3] && p.usesBattleGear == special && p.usesHeroes == heroes)
      return i;
  }
  return AddProfile(name, d, a[0], a[1], a[2], a[3], usesSpecialAbilities, usesHeroes);
}

void AIProfileList::SetDefaultDifficulty(int32_t level) {
  if (level >= 0 && level <= 2 && !profiles_.empty()) profiles_[0].difficulty = level;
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
