/*
 * Builds, stores, repairs and copies one player's profile. The two serialisers share a field order
 * that is the file format: writing emits the newest layout whole, while reading gates later fields
 * on the header's version and fills in what older layouts lack. Reading fills the object directly
 * and does not range-check preferences, so Validate has to be run separately before the values are
 * relied on. Campaign progress lives in mission bits, carried gear bits and carried records, which
 * are reset, recorded and copied together. The changed flag is how loading and mission results ask
 * for the profile to be saved again.
 */
#include "save/PlayerProfile.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_FileSystem.h"
#include "platform/Guid.h"
#include "save/ProfileLevels.h"

uint8_t PlayerProfile::maturityDefault = 1;

namespace {

// One row per playlist. Only ten of the 32 slots are filled; SetDefaults leaves the rest at zero
// and sets both counts to 10.
constexpr uint8_t kDefaultThemes[2][10] = {{12, 13, 14, 15, 16, 23, 21, 17, 18, 19}, {0, 1, 4, 9, 2, 22, 20, 10, 3, 11}};
// Indexed by the ProfileAudioSettings constants: four switch bytes, then the master, music,
// effects and dialogue volumes. 192 reaches the audio system as 192 / 255, about 0.75.
constexpr uint8_t kDefaultAudio[8] = {0, 0, 0, 0, 255, 192, 192, 255};

// value when it lies in lowest..highest, else fallback.
int32_t InRange(int32_t value, int32_t lowest, int32_t highest, int32_t fallback) {
  return value >= lowest && value <= highest ? value : fallback;
}

bool ReadString(Z_ByteReader& in, Z_String& out) { return out.Load(in); }

}  // namespace

PlayerProfile::PlayerProfile() { missionBits.Allocate(kMissionCount); }

// Leaves the id, the names and logins, the GUID and the changed flag alone, so it can reset a
// profile's settings without changing whose it is. Progress is wiped, though, through
// ResetProgress.
void PlayerProfile::SetDefaults() {
  info.gamePrefs[0] = 1;
  info.gamePrefs[1] = 0;
  info.gamePrefs[2] = 0;
  info.gamePrefs[3] = 1;
  // Built at call time, not as a constant, because the second byte takes whatever maturityDefault
  // holds now.
  const uint8_t options[6] = {1, maturityDefault, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) info.options[i] = options[i];
  info.orderQueueOption = 0;
  info.extraOption = 1;
  info.cameraOption = 0;

  for (int32_t& v : setup.values) v = 1;
  setup.sliders[0] = setup.sliders[1] = 0.5f;
  setup.bytes[0] = 1;
  setup.bytes[1] = 1;
  setup.bytes[2] = 0;
  ProfileLevels::GetFirst(setup.lastLevel);

  // Starting from a fresh value zeroes the theme slots past the ten defaults, so no earlier list
  // shows through when the whole array is written.
  playlists = ProfileMusicPlaylists{};
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < 10; ++i) playlists.themes[list][i] = kDefaultThemes[list][i];
    playlists.counts[list] = 10;
  }
  playlists.shuffle = 0;

  keys.SetDefaults();

  display = ProfileDisplaySettings{};
  display.width = 1024;
  display.height = 768;
  display.colourDepth = 32;
  display.mode = 2;
  display.quality = 8;
  display.level = 50;
  for (uint8_t& s : display.switches) s = 1;

  for (int i = 0; i < 8; ++i) audio.values[i] = kDefaultAudio[i];

  ResetProgress();
  profileScreenByte = 0;
  unlocks[0] = unlocks[1] = 0;
}

// The order of these calls is the file layout and has to match Read step by step. A new field
// needs a higher kVersion, a place in both functions and a version test in Read.
void PlayerProfile::Write(Z_ByteWriter& out) const {
  Z_FileHeader(kTag, kVersion).WriteTo(out);
  out.WriteU32(id);
  info.name.Save(out);
  info.onlineName.Save(out);
  info.firstLogin.Save(out);
  // An empty string is written instead of nothing because Read expects a string at this position
  // in every version; leaving it out would shift all later fields.
  Z_String().Save(out);  // the password stays off the disk
  for (int32_t v : info.gamePrefs) out.WriteI32(v);
  out.WriteBytes(info.options, 6);
  info.thirdLogin.Save(out);
  out.WriteU8(info.orderQueueOption);
  out.WriteU8(info.extraOption);
  out.WriteU8(info.cameraOption);
  info.fileName.Save(out);

  for (int32_t v : setup.values) out.WriteI32(v);
  for (float v : setup.sliders) out.WriteF32(v);
  out.WriteBytes(setup.bytes, 3);
  setup.lastLevel.Save(out);

  // All 2 x 32 = 64 theme bytes go out whatever the counts say, which keeps this part at a fixed
  // size.
  out.WriteBytes(playlists.themes, sizeof playlists.themes);
  out.WriteU32(playlists.counts[0]);
  out.WriteU32(playlists.counts[1]);
  out.WriteU8(playlists.shuffle);

  out.WriteU16(display.width);
  out.WriteU16(display.height);
  out.WriteU8(display.colourDepth);
  out.WriteU8(display.mode);
  out.WriteU8(display.quality);
  out.WriteU8(display.level);
  out.WriteBytes(display.switches, 9);

  out.WriteBytes(audio.values, 8);
  keys.Write(out);
  missionBits.Save(out);
  carriedBits.Save(out);
  // Each record takes 36 bytes, its own version word and eight values. Read uses the same figure
  // to test the count.
  out.WriteU32(uint32_t(carriedRecords.size()));
  for (const CarriedRecord& r : carriedRecords) {
    out.WriteU32(kCarriedRecordVersion);
    for (uint32_t v : r.values) out.WriteU32(v);
  }
  out.WriteU8(profileScreenByte);
  out.WriteBytes(guid, 16);
  out.WriteBytes(unlocks, 2);
}

// Serialises into memory first, so the file receives the profile in a single write.
bool PlayerProfile::Write(Z_File& file) const {
  Z_ByteWriter out;
  Write(out);
  return file.Write(out.Data(), 1, uint32_t(out.Size()));
}

// Fields are stored as they are read, so a false result leaves the profile partly overwritten and
// the caller should not go on using it. Bytes after the last field are not looked at.
bool PlayerProfile::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kTag) || !header.VersionIn(kOldestVersion, kVersion)) return false;
  const float version = header.version;
  // Each threshold is compared as a 32-bit float, as the version is stored.
  auto since = [version](float v) { return version >= v; };

  if (!in.ReadU32(id)) return false;
  if (!ReadString(in, info.name) || !ReadString(in, info.onlineName) || !ReadString(in, info.firstLogin) ||
      !ReadString(in, info.secondLogin))
    return false;
  if (!info.secondLogin.IsEmpty()) {
    // An older build stored the password in the clear: forget it and have the
    // file written again without it.
    info.secondLogin.Clear();
    changed = 1;
  }
  for (int32_t& v : info.gamePrefs)
    if (!in.ReadI32(v)) return false;
  if (!in.ReadBytes(info.options, 6)) return false;
  // Cleared before the version test so that a 1.0 or 1.1 file does not leave an earlier login in a
  // reused object. The zeroing of the option bytes below serves the same end.
  info.thirdLogin.Clear();
  if (since(1.2f) && !ReadString(in, info.thirdLogin)) return false;
  // These fill-ins differ from SetDefaults: a file older than 1.6 gets extraOption 0, a new
  // profile gets 1.
  info.orderQueueOption = info.extraOption = info.cameraOption = 0;
  if (since(1.3f) && !in.ReadU8(info.orderQueueOption)) return false;
  if (since(1.6f) && !in.ReadU8(info.extraOption)) return false;
  if (since(1.7f) && !in.ReadU8(info.cameraOption)) return false;
  if (since(1.8f)) {
    if (!ReadString(in, info.fileName)) return false;
  } else {
    info.fileName = info.name;
  }

  for (int32_t& v : setup.values)
    if (!in.ReadI32(v)) return false;
  for (float& v : setup.sliders)
    if (!in.ReadF32(v)) return false;
  if (!in.ReadBytes(setup.bytes, 3) || !ReadString(in, setup.lastLevel)) return false;

  if (!in.ReadBytes(playlists.themes, sizeof playlists.themes) || !in.ReadU32(playlists.counts[0]) ||
      !in.ReadU32(playlists.counts[1]) || !in.ReadU8(playlists.shuffle))
    return false;

  if (!in.ReadU16(display.width) || !in.ReadU16(display.height) || !in.ReadU8(display.colourDepth) ||
      !in.ReadU8(display.mode) || !in.ReadU8(display.quality) || !in.ReadU8(display.level) ||
      !in.ReadBytes(display.switches, 9))
    return false;
  if (!in.ReadBytes(audio.values, 8)) return false;
  if (!keys.Read(in)) return false;

  if (!missionBits.Load(in) || !carriedBits.Load(in)) return false;
  // Bits that a shorter array lacks are added as set, so their missions count as completed: with
  // 20 stored bits, missions 20 to 24 read as done.
  missionBits.Resize(kMissionCount, true);
  uint32_t count = 0;
  // The count is checked against the bytes left before anything is reserved, so a damaged count
  // cannot ask for a huge allocation. 100 records need 3600 bytes.
  if (!in.ReadU32(count) || !in.CanRead(count, 4 + sizeof(CarriedRecord::values))) return false;
  carriedRecords.clear();
  carriedRecords.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t recordVersion = 0;
    CarriedRecord r;
    if (!in.ReadU32(recordVersion) || recordVersion != kCarriedRecordVersion) return false;
    for (uint32_t& v : r.values)
      if (!in.ReadU32(v)) return false;
    // Records keep their file order and are not merged by first value here, unlike in
    // StoreCarriedRecord.
    carriedRecords.push_back(r);
  }

  profileScreenByte = 0;
  if (since(1.4f) && !in.ReadU8(profileScreenByte)) return false;
  if (since(1.1f)) {
    if (!in.ReadBytes(guid, 16)) return false;
  } else {
    NewGuid();
    // Without the flag the new GUID might never be stored, and the next load of the same old file
    // would make a different one.
    changed = 1;
  }
  unlocks[0] = unlocks[1] = 0;
  if (since(1.5f) && !in.ReadBytes(unlocks, 2)) return false;
  return true;
}

// Reads from the current position to the end. Testing at > size first keeps the subtraction from
// wrapping, and the 4 MiB limit keeps the length within the 32-bit cast.
bool PlayerProfile::Read(Z_File& file) {
  uint64_t size = 0, at = 0;
  if (!file.GetSize(size) || !file.Tell(at) || at > size || size - at > kMaxFileSize) return false;
  std::vector<uint8_t> bytes(size - at);
  if (!file.Read(bytes.data(), 1, uint32_t(bytes.size()))) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Read(in);
}

// Repairs continue after a failed check, so a false result can still come with changed fields. The
// changed flag is not set for repairs.
bool PlayerProfile::Validate() {
  info.gamePrefs[0] = InRange(info.gamePrefs[0], 0, 2, 1);
  info.gamePrefs[1] = InRange(info.gamePrefs[1], 0, 9, 0);
  info.gamePrefs[2] = InRange(info.gamePrefs[2], 0, 4, 0);
  info.gamePrefs[3] = InRange(info.gamePrefs[3], 0, 2, 0);
  setup.values[0] = InRange(setup.values[0], 0, 4, 1);
  setup.values[1] = InRange(setup.values[1], 0, 2, 1);
  setup.values[2] = InRange(setup.values[2], 0, 2, 1);
  setup.values[3] = InRange(setup.values[3], 0, 2, 0);
  for (float& s : setup.sliders) {
    // A NaN would pass through a clamp; it takes the default instead.
    if (std::isnan(s)) s = 0.5f;
    else s = s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
  }
  if (display.mode > 2) display.mode = 1;
  if (display.quality < 1 || display.quality > 8) display.quality = 8;

  bool ok = true;
  // A count of 40 is cut to 32; a count of 600 is left as it is and fails the profile.
  for (uint32_t& count : playlists.counts) {
    if (count >= ProfileMusicPlaylists::kDamagedCount) ok = false;
    else if (count > ProfileMusicPlaylists::kCapacity) count = ProfileMusicPlaylists::kCapacity;
  }
  // The file name is the one that reaches the disk (the profile file,
  // replays); without one the display name does. A display name that cannot
  // be a file name is stored under the GUID text, and the saves folder,
  // which takes the display name, refuses it by itself.
  if (info.name.IsEmpty()) ok = false;
  // The display name is tested only when the file name is empty; otherwise an unsuitable display
  // name passes if the file name is good.
  if (info.fileName.IsEmpty() ? !IsBareFileName(info.name) : !IsBareFileName(info.fileName)) ok = false;
  return ok;
}

// The array's own size is tested as well as kMissionCount, because Assign takes over the other
// profile's bit count, which may be smaller. Missions outside either limit read as not done.
bool PlayerProfile::IsProgressBitSet(int32_t mission) const {
  if (mission < 0 || uint32_t(mission) >= kMissionCount || uint32_t(mission) >= missionBits.BitCount()) return false;
  return missionBits.Test(uint32_t(mission));
}

// The early return comes before any change, so winning a recorded mission again leaves its gear,
// records and changed flag untouched.
bool PlayerProfile::RecordCompletedMission(int32_t mission, const Z_BitArray& carriedGear,
                                           const std::vector<CarriedRecord>& heroes) {
  if (mission < 0 || uint32_t(mission) >= kMissionCount || IsProgressBitSet(mission)) return false;
  // Added bits are clear here, the opposite of Read, as growing the array must not complete other
  // missions.
  if (missionBits.BitCount() < kMissionCount) missionBits.Resize(kMissionCount, false);
  missionBits.Set(uint32_t(mission), true);
  // The gear replaces the earlier set, while hero records are merged one by one, so heroes absent
  // from this mission keep their old record.
  SetCarriedBits(carriedGear);
  for (const CarriedRecord& r : heroes) StoreCarriedRecord(r);
  changed = 1;
  return true;
}

void PlayerProfile::ResetProgress() {
  missionBits.Allocate(kMissionCount);
  missionBits.ClearAll();
  carriedBits.Release();
  carriedRecords.clear();
}

// The self-test matters: the bit arrays are cleared before they are copied, which would wipe the
// source. The GUID, id and changed flag are copied too, so the copy has the same identity.
void PlayerProfile::Assign(const PlayerProfile& other) {
  if (&other == this) return;
  id = other.id;
  info = other.info;
  setup = other.setup;
  playlists = other.playlists;
  keys.CopyFrom(other.keys);
  display = other.display;
  audio = other.audio;
  changed = other.changed;
  for (int i = 0; i < 16; ++i) guid[i] = other.guid[i];
  missionBits.Allocate(other.missionBits.BitCount());
  missionBits.ClearAll();
  missionBits.CopyBits(other.missionBits);
  SetCarriedBits(other.carriedBits);
  carriedRecords = other.carriedRecords;
  profileScreenByte = other.profileScreenByte;
  unlocks[0] = other.unlocks[0];
  unlocks[1] = other.unlocks[1];
}

PlayerProfile* PlayerProfile::CopyFrom(const PlayerProfile& other) {
  PlayerProfile* copy = new PlayerProfile();
  copy->Assign(other);
  return copy;
}

void PlayerProfile::Destroy(PlayerProfile* copy) { delete copy; }

void PlayerProfile::GetCarriedBits(Z_BitArray& out) const {
  out.Allocate(carriedBits.BitCount());
  out.ClearAll();
  out.CopyBits(carriedBits);
}

// The argument must not be carriedBits itself, since that is cleared before the copy.
void PlayerProfile::SetCarriedBits(const Z_BitArray& bits) {
  carriedBits.Allocate(bits.BitCount());
  carriedBits.ClearAll();
  carriedBits.CopyBits(bits);
}

void PlayerProfile::StoreCarriedRecord(const CarriedRecord& record) {
  for (CarriedRecord& r : carriedRecords) {
    if (r.values[0] == record.values[0]) {
      r = record;
      return;
    }
  }
  carriedRecords.push_back(record);
}

// The first three groups are numbers stored lowest byte first, the rest are printed in byte order.
// Bytes 78 56 34 12 at the start print as 12345678.
void PlayerProfile::FormatGuid(Z_String& out) const {
  const uint32_t data1 = uint32_t(guid[0]) | uint32_t(guid[1]) << 8 | uint32_t(guid[2]) << 16 | uint32_t(guid[3]) << 24;
  const uint32_t data2 = uint32_t(guid[4]) | uint32_t(guid[5]) << 8;
  const uint32_t data3 = uint32_t(guid[6]) | uint32_t(guid[7]) << 8;
  out.Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, guid[8], guid[9], guid[10],
             guid[11], guid[12], guid[13], guid[14], guid[15]);
}

// Does not set changed; a caller that wants the new GUID kept has to do so, as Read does.
void PlayerProfile::NewGuid() { platform::CreateGuid(guid); }
