/*
 * Turns a listing into one string of separator-ended fields and back. Build writes the fields in a
 * fixed order and Parse reads them by position, so the two must change together. Parse splits the
 * text first, then checks the fields into a local listing and copies it to the caller as its last
 * step. FromBytes and ToBytes convert between that string and the bytes a session carries.
 */
#include "net/GameListing.h"

#include <vector>

namespace {

// Digits come out lowest first, so they are buffered and pushed in reverse: 305 is stored as 5, 0,
// 3. The loop body runs once even for 0, which gives "0" and not an empty field.
void AppendNumber(std::u16string& out, uint32_t value) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) out.push_back(char16_t(digits[--n]));
}

// Decimal digits only, at most the value's range; no sign, no spaces.
bool ReadNumber(const std::u16string& field, uint32_t max, uint32_t& out) {
  // Ten digits is the length of 4294967295. The cap also keeps the 64-bit sum from overflowing, so
  // 9999999999 is summed exactly and then refused by the comparison with max.
  if (field.empty() || field.size() > 10) return false;
  uint64_t value = 0;
  for (char16_t c : field) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + uint64_t(c - u'0');
  }
  if (value > max) return false;
  out = uint32_t(value);
  return true;
}

// A map is looked up in the levels folder by name alone: no folder, drive or
// relative step may reach outside it.
bool IsBareName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c == 0) return false;
  return true;
}

}  // namespace

std::u16string GameListing::Build() const {
  std::u16string out;
  auto number = [&](uint32_t v) {
    AppendNumber(out, v);
    out.push_back(kSeparator);
  };
  auto text = [&](const std::u16string& t) {
    out += t;
    out.push_back(kSeparator);
  };
  number(localNetwork);
  text(gameName);
  text(mapName);
  number(gameType);
  number(startingResources);
  number(fateAcquisition);
  number(alliesNearby);
  number(handicapAllowed);
  number(tournament);
  number(timeLimit);
  number(gameSpeed);
  number(passwordRequired);
  number(occupiedSlots);
  number(offeredSlots);
  number(reserved);
  text(protocol);
  return out;
}

bool GameListing::Parse(const char16_t* text, size_t length, GameListing& out) {
  if (!text) return false;
  std::vector<std::u16string> fields;
  size_t start = 0;
  // Ends at the sixteenth separator, so text behind it is ignored. A piece with no separator after
  // it is no field.
  for (size_t i = 0; i < length && fields.size() < size_t(kFieldCount); ++i) {
    if (text[i] != kSeparator) continue;
    fields.emplace_back(text + start, i - start);
    start = i + 1;
  }
  if (fields.size() != size_t(kFieldCount)) return false;
  GameListing g;
  // As a limit this refuses only what does not fit 32 bits, such as 4294967296.
  const uint32_t kAny = 0xFFFFFFFFu;
  if (!ReadNumber(fields[0], 1, g.localNetwork)) return false;
  g.gameName = fields[1].substr(0, kMaxGameName);
  g.mapName = fields[2].substr(0, kMaxMapName);
  // Tested after the cut, so the name checked is the name kept.
  if (!IsBareName(g.mapName)) return false;
  if (!ReadNumber(fields[3], kMaxGameType, g.gameType) || !ReadNumber(fields[4], kAny, g.startingResources) ||
      !ReadNumber(fields[5], kAny, g.fateAcquisition) || !ReadNumber(fields[6], 1, g.alliesNearby) ||
      !ReadNumber(fields[7], 1, g.handicapAllowed) || !ReadNumber(fields[8], 1, g.tournament) ||
      !ReadNumber(fields[9], 65535, g.timeLimit) || !ReadNumber(fields[10], kMaxGameSpeed, g.gameSpeed) ||
      !ReadNumber(fields[11], 1, g.passwordRequired) || !ReadNumber(fields[12], kMaxSlots, g.occupiedSlots) ||
      !ReadNumber(fields[13], kMaxSlots, g.offeredSlots) || !ReadNumber(fields[14], kAny, g.reserved))
    return false;
  // An unfamiliar protocol still parses; callers ask IsCurrentProtocol.
  g.protocol = fields[15].substr(0, kMaxProtocol);
  out = g;
  return true;
}

std::u16string GameListing::FromBytes(const uint8_t* bytes, size_t length) {
  std::u16string out;
  if (!bytes) return out;
  out.reserve(length / 2);
  // An odd last byte is dropped: five bytes give two units.
  for (size_t i = 0; i + 1 < length; i += 2) out.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

std::string GameListing::ToBytes(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}
