/*
 * Serialises a profile description into the "PLRP" byte layout and writes the demo's player folder
 * from it. BuildProfile emits the fields strictly in file order with no offsets or tags, so
 * adding, dropping or moving one write shifts all that follows. The version gates decide which
 * fields exist, and they are not in ascending order: the tail tests 1.4, then 1.1, then 1.5.
 * WriteDemoProfiles builds two descriptions, passes them through BuildProfile and finishes with
 * the small file that names the current player.
 */
#include "tools/kit/KitProfile.h"

#include <bit>
#include <filesystem>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

// The bit-array form: the set count (of the bits below bitCount), the bit count, the words.
void WriteBits(Z_ByteWriter& w, uint32_t bitCount, const std::vector<uint32_t>& words) {
  uint32_t set = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint64_t first = uint64_t(i) * 32;
    if (first >= bitCount) break;
    const uint64_t bits = bitCount - first;
    // A shift by 32 is undefined in C++, so full words take the constant. With bitCount 40, word 1
    // has 8 bits left and the mask 0xFF.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    set += uint32_t(std::popcount(words[i] & mask));
  }
  w.WriteU32(set);
  w.WriteU32(bitCount);
  // The words go out whole and unmasked, including any beyond bitCount; only the set count ignores
  // the excess.
  for (uint32_t word : words) w.WriteU32(word);
}

}  // namespace

std::vector<uint8_t> BuildProfile(const ProfileDesc& d) {
  Z_ByteWriter w;
  auto since = [&d](float v) { return d.version >= v; };
  WriteFileHeader(w, "PLRP", d.version);
  w.WriteU32(d.id);
  for (const std::u16string* s : {&d.name, &d.onlineName, &d.firstLogin, &d.secondLogin}) WriteEngineString(w, *s);
  for (int32_t v : d.gamePrefs) w.WriteI32(v);
  w.WriteBytes(d.options, 6);
  if (since(1.2f)) WriteEngineString(w, d.thirdLogin);
  if (since(1.3f)) w.WriteU8(d.orderQueueOption);
  if (since(1.6f)) w.WriteU8(d.extraOption);
  if (since(1.7f)) w.WriteU8(d.cameraOption);
  if (since(1.8f)) WriteEngineString(w, d.fileName);
  for (int32_t v : d.setupValues) w.WriteI32(v);
  for (float v : d.sliders) w.WriteF32(v);
  w.WriteBytes(d.setupBytes, 3);
  WriteEngineString(w, d.lastLevel);
  for (const std::vector<uint8_t>& list : d.themes) {
    uint8_t padded[32] = {};
    // Themes past the 32nd are cut off here, but the counts below are not adjusted to match.
    for (size_t i = 0; i < list.size() && i < 32; ++i) padded[i] = list[i];
    w.WriteBytes(padded, 32);
  }
  w.WriteU32(d.counts[0]);
  w.WriteU32(d.counts[1]);
  w.WriteU8(d.shuffle);
  w.WriteU16(d.width);
  w.WriteU16(d.height);
  w.WriteBytes(d.displayBytes, 13);
  w.WriteBytes(d.audio, 8);
  // A negative override means the real size. Zero or more replaces only the stored count; the keys
  // that follow are still written in full.
  w.WriteU32(d.keyCountOverride >= 0 ? uint32_t(d.keyCountOverride) : uint32_t(d.keys.size()));
  for (const auto& k : d.keys)
    for (uint32_t v : k) w.WriteU32(v);
  WriteBits(w, d.missionBitCount, d.missionWords);
  WriteBits(w, d.carriedBitCount, d.carriedWords);
  w.WriteU32(d.carriedCountOverride >= 0 ? uint32_t(d.carriedCountOverride) : uint32_t(d.carriedRecords.size()));
  for (const auto& r : d.carriedRecords) {
    w.WriteU32(d.carriedRecordVersion);
    for (uint32_t v : r) w.WriteU32(v);
  }
  if (since(1.4f)) w.WriteU8(d.profileScreenByte);
  if (since(1.1f)) w.WriteBytes(d.guid, 16);
  if (since(1.5f)) w.WriteBytes(d.unlocks, 2);
  return w.Bytes();
}

std::vector<uint8_t> BuildCurrentProfileFile(const std::u16string& name) {
  Z_ByteWriter w;
  WriteEngineString(w, name);
  return w.Bytes();
}

bool WriteDemoProfiles(const std::string& folder, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(folder) / "PlayerProfiles";
  // With an error code the call reports failure instead of throwing, and a folder that already
  // exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  ProfileDesc demo;
  demo.lastLevel = u"Demo.ksv";
  // The demo's music table has the three battle pieces only.
  for (int list = 0; list < 2; ++list) {
    demo.themes[list] = {0, 1, 2};
    demo.counts[list] = 3;
  }
  // A second player, so the options can switch between profiles and delete one.
  ProfileDesc guest = demo;
  guest.id = 2;
  guest.name = guest.fileName = u"Guest";
  // The copy would otherwise share the demo's guid; its last byte goes from 0x77 to 0x78.
  guest.guid[15] = 0x78;
  // The chain stops at the first failure, so profiles.dat is written only after both profiles
  // exist.
  return WriteBytes((dir / "profileDemo.kvf").string(), BuildProfile(demo), error) &&
         WriteBytes((dir / "profileGuest.kvf").string(), BuildProfile(guest), error) &&
         WriteBytes((dir / "profiles.dat").string(), BuildCurrentProfileFile(u"Demo"), error);
}

}  // namespace kit
