/*
 * Packs lobby messages into little-endian bytes and reads them back. A Writer starts with the kind
 * and appends fields, while a Reader moves a position over bytes it does not own. Nothing in the
 * bytes names a field, so each writer and its reader must keep the same order and widths. The
 * message readers fill a local struct and copy it out last, so a failed read leaves the caller's
 * value alone. Join information is the one record here without a leading kind.
 */
#include "net/LobbyMessages.h"

#include "net/NetWire.h"

namespace lobby {

// Entries count the kind and the fixed fields, not the text. The start message has 14: 2 for the
// kind and three u32. A changed layout needs its entry changed too.
int32_t MinimumLength(uint32_t kind) {
  // Kinds whose layout has fixed fields before a text need those fields: a
  // shorter message would be read as zeros.
  static const int8_t kMinimum[kHighestKind + 1] = {
      4,  4,  2,  2,  2,  2,  2,  2,  2,  5,   // 0..9
      4,  14, 4,  4,  5,  4,  6,  7,  6,  6,   // 10..19
      6,  10, 4,  2,  4,  4,  4,  -1, -1, -1,  // 20..29
      4,  4,  3,  3,  3,  3,  25, -1, 4,  8,   // 30..39
      21, 9,  6,  -1,                          // 40..43 (43: the whole 108 bytes)
  };
  if (kind > kHighestKind) return -1;
  // Answered before the lookup, because the table's own entry for this kind is -1.
  if (kind == kWholeSetup) return int32_t(kWholeSetupSize);
  return kMinimum[kind];
}

bool Reader::U8(uint8_t& v) {
  if (pos_ >= length_) return false;
  v = data_[pos_++];
  return true;
}

bool Reader::U16(uint16_t& v) {
  // The position is compared first so that the unsigned subtraction cannot wrap. With one byte
  // left the read fails and the position stays.
  if (pos_ > length_ || length_ - pos_ < 2) return false;
  v = GetLe16(data_ + pos_);
  pos_ += 2;
  return true;
}

bool Reader::I16(int16_t& v) {
  uint16_t u = 0;
  if (!U16(u)) return false;
  // 0xFFFF comes back as -1.
  v = int16_t(u);
  return true;
}

bool Reader::U32(uint32_t& v) {
  if (pos_ > length_ || length_ - pos_ < 4) return false;
  // Low half first: the bytes 78 56 34 12 give 0x12345678.
  v = uint32_t(GetLe16(data_ + pos_)) | uint32_t(GetLe16(data_ + pos_ + 2)) << 16;
  pos_ += 4;
  return true;
}

std::u16string Reader::Text(uint32_t units) {
  std::u16string out;
  while (pos_ <= length_ && length_ - pos_ >= 2) {
    const char16_t c = char16_t(GetLe16(data_ + pos_));
    pos_ += 2;
    if (c == 0) break;
    // Characters beyond the cut are still consumed, so the position ends up behind the terminator.
    // With units 4, "hello" gives "hel".
    if (out.size() + 1 < units) out.push_back(c);
  }
  return out;
}

Writer& Writer::U8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

Writer& Writer::U16(uint16_t v) {
  bytes_.push_back(uint8_t(v));
  bytes_.push_back(uint8_t(v >> 8));
  return *this;
}

Writer& Writer::U32(uint32_t v) {
  AppendLe32(bytes_, v);
  return *this;
}

Writer& Writer::Text(const std::u16string& text, uint32_t units) {
  // The bound leaves room for the 0 unit: units 4 writes at most three characters and the 0, eight
  // bytes.
  for (size_t i = 0; i < text.size() && i + 1 < units; ++i) U16(text[i]);
  return U16(0);
}

Writer& Writer::FixedText(const std::u16string& text, uint32_t units) {
  // The last unit is 0 even for a text that is too long; units 4 with "hi" writes h, i, 0, 0.
  for (uint32_t i = 0; i < units; ++i) U16(i + 1 < units && i < text.size() ? text[i] : 0);
  return *this;
}

std::vector<uint8_t> WriteJoinInfo(const JoinInfo& info) {
  // Filled without a Writer, whose constructor would put a kind in front.
  std::vector<uint8_t> b;
  AppendLe32(b, info.ready);
  AppendLe32(b, uint32_t(info.colour));
  for (uint16_t v : {info.team, info.handicap, info.side}) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  // The name as a stored string: narrow flag 0, count = length + 1 (0 when empty), units.
  b.push_back(0);
  // "Bob" has count 4 and takes 8 bytes, for a record of 27 bytes in all.
  const uint32_t count = info.name.empty() ? 0 : uint32_t(info.name.size() + 1);
  AppendLe32(b, count);
  for (char16_t c : info.name) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  if (count) b.insert(b.end(), {0, 0});
  return b;
}

bool ReadJoinInfo(const uint8_t* data, uint32_t length, JoinInfo& out) {
  Reader r(data, length);
  JoinInfo in;
  uint32_t colour = 0, count = 0;
  uint8_t narrow = 0;
  if (!r.U32(in.ready) || !r.U32(colour) || !r.U16(in.team) || !r.U16(in.handicap) || !r.U16(in.side) ||
      !r.U8(narrow) || !r.U32(count) || narrow != 0)
    return false;
  in.colour = int32_t(colour);
  // Doubled in 64 bits: in 32 bits a count of 0x80000001 would wrap to 2 and pass the length
  // check.
  const uint64_t need = uint64_t(count) * 2;
  if (need > length - r.Position()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t c = 0;
    // The result needs no test, as the check above has made sure that all count units are there.
    r.U16(c);
    // The first 0 unit ends the name, even when count promises more.
    if (c == 0) break;
    in.name.push_back(char16_t(c));
  }
  out = in;
  return true;
}

// The fields must add up to kWholeSetupSize: 20 bytes up to handicapAllowed, 8 for the map's crc
// and size, and 80 for the 40 name units make 108.
std::vector<uint8_t> WriteWholeSetup(const WholeSetup& s) {
  Writer w(kWholeSetup);
  w.U16(s.gameSpeed).U16(s.gameType).U16(s.slotCount).U16(s.fateAcquisition).U16(s.startingResources);
  w.U16(uint16_t(s.timeLimit)).U16(s.tournament).U8(s.optionA).U8(s.alliesNearby).U8(s.optionB);
  w.U8(s.handicapAllowed).U32(s.mapCrc).U32(s.mapSize).FixedText(s.mapName, kMapNameUnits);
  return w.Bytes();
}

bool ReadWholeSetup(const uint8_t* data, uint32_t length, WholeSetup& out) {
  // This one check covers every fixed read below, which is why their results are not tested.
  if (length < kWholeSetupSize) return false;
  // Bounded to the setup's own size, so a map name without a terminator cannot run on into bytes
  // behind it.
  Reader r(data, kWholeSetupSize);
  uint16_t kind = 0;
  WholeSetup s;
  r.U16(kind);
  r.U16(s.gameSpeed);
  r.U16(s.gameType);
  r.U16(s.slotCount);
  r.U16(s.fateAcquisition);
  r.U16(s.startingResources);
  r.I16(s.timeLimit);
  r.U16(s.tournament);
  r.U8(s.optionA);
  r.U8(s.alliesNearby);
  r.U8(s.optionB);
  r.U8(s.handicapAllowed);
  r.U32(s.mapCrc);
  r.U32(s.mapSize);
  s.mapName = r.Text(kMapNameUnits);
  if (kind != kWholeSetup) return false;
  out = s;
  return true;
}

// The fixed part is 21 bytes: the kind, seven u16, one u8 and one u32. MinimumLength holds the
// same number.
std::vector<uint8_t> WriteSlotDescription(const SlotDescription& d) {
  Writer w(kSlotDescription);
  w.U16(d.slot).U16(d.team).U16(d.colour).U16(d.handicap).U16(d.ready).U16(d.type).U16(d.side);
  w.U8(d.randomSide).U32(d.groupMovement).Text(d.name, kDescriptionNameUnits);
  return w.Bytes();
}

bool ReadSlotDescription(const uint8_t* data, uint32_t length, SlotDescription& out) {
  Reader r(data, length);
  // Stepped over but not compared: the caller must have chosen this reader by the kind.
  uint16_t kind = 0;
  SlotDescription d;
  if (!r.U16(kind) || !r.U16(d.slot) || !r.U16(d.team) || !r.U16(d.colour) || !r.U16(d.handicap) ||
      !r.U16(d.ready) || !r.U16(d.type) || !r.U16(d.side) || !r.U8(d.randomSide) || !r.U32(d.groupMovement))
    return false;
  // A message that ends here still reads, with an empty name.
  d.name = r.Text(kDescriptionNameUnits);
  out = d;
  return true;
}

std::vector<uint8_t> WriteComputerPlayer(const ComputerPlayer& c) {
  // The fixed part is 25 bytes: three u16, four u32 and three u8, as in MinimumLength.
  Writer w(kComputerPlayer);
  w.U16(c.slot).U16(c.profile);
  for (uint32_t v : c.values) w.U32(v);
  w.U8(c.byteA).U8(c.byteB).U8(c.flag).Text(c.name, kComputerNameUnits);
  return w.Bytes();
}

bool ReadComputerPlayer(const uint8_t* data, uint32_t length, ComputerPlayer& out) {
  Reader r(data, length);
  uint16_t kind = 0;
  ComputerPlayer c;
  if (!r.U16(kind) || !r.U16(c.slot) || !r.U16(c.profile)) return false;
  for (uint32_t& v : c.values)
    if (!r.U32(v)) return false;
  if (!r.U8(c.byteA) || !r.U8(c.byteB) || !r.U8(c.flag)) return false;
  c.name = r.Text(kComputerNameUnits);
  out = c;
  return true;
}

std::vector<uint8_t> WriteMap(uint32_t crc, uint32_t size, const std::u16string& name) {
  return Writer(kMap).U32(crc).U32(size).Text(name, kMapNameUnits).Bytes();
}

std::vector<uint8_t> WriteSetupCheck(uint8_t flag, uint16_t slot, uint32_t crc) {
  return Writer(kSetupCheck).U8(flag).U16(slot).U32(crc).Bytes();
}

std::vector<uint8_t> WriteStart(uint32_t startTurn, uint32_t seed) {
  // The middle u32 is written as 0 and must stay, since the seed is placed behind it.
  return Writer(kStart).U32(startTurn).U32(0).U32(seed).Bytes();
}

// These give 4, 6 and 3 bytes. A kind sent with one of them needs a MinimumLength no greater than
// that.
std::vector<uint8_t> WriteWord(uint16_t kind, uint16_t value) { return Writer(kind).U16(value).Bytes(); }
std::vector<uint8_t> WritePair(uint16_t kind, uint16_t a, uint16_t b) { return Writer(kind).U16(a).U16(b).Bytes(); }
std::vector<uint8_t> WriteByte(uint16_t kind, uint8_t value) { return Writer(kind).U8(value).Bytes(); }
// Takes at most 2 + 2 * units bytes, so 202 for kChatUnits; units must keep that within
// kMaxMessage.
std::vector<uint8_t> WriteText(uint16_t kind, const std::u16string& text, uint32_t units) {
  return Writer(kind).Text(text, units).Bytes();
}

}  // namespace lobby
