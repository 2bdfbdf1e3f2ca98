#include "save/SaveGame.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileSystem.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

SaveGame::Services g_services;

uint32_t g_saveVersion = SaveGame::kSaveVersion;
float g_fileHeaderVersion = SaveGame::kFileHeaderVersion;
bool g_loading = false;
// Set from the start: the front end loads games before any battle ran.
bool g_allowed = true;
uint32_t g_capacities[SaveGame::kCapacityCount] = {10, 85, 64, 3, 9, 20};

// The file being loaded, whole, and the loaders' reader over it.
std::vector<uint8_t> g_image;
Z_ByteReader g_reader;

void ReleaseTable() {
  delete SaveGameHeader::current;
  SaveGameHeader::current = nullptr;
}

void RestoreCapacities() {
  for (uint32_t i = 0; i < SaveGame::kCapacityCount; ++i) g_capacities[i] = SaveGame::kCapacities[i];
}

void FreeImage() {
  std::vector<uint8_t>().swap(g_image);
  g_reader = Z_ByteReader();
}

const uint8_t* CurrentGuid() {
  static const uint8_t kNone[SaveGame::kGuidBytes] = {};
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  return profile ? profile->guid : kNone;
}

bool ReadWholeFileInto(const Z_String& path, std::vector<uint8_t>& out) {
  Z_File file;
  uint64_t size = 0;
  if (!file.Open(path) || !file.GetSize(size)) return false;
  // Z_File moves at most 4 GiB at once; a saved game is far smaller.
  if (size > 0xFFFFFFFFu) return false;
  out.resize(size);
  const bool ok = size == 0 || file.Read(out.data(), 1, static_cast<uint32_t>(size));
  file.Close();
  return ok;
}

// Items 1 to 6 of the file: everything before the subsystem blocks. Reads into
// the out values and the shell's scratch record only.
bool ReadFirstPart(Z_ByteReader& in, uint32_t& version, float& headerVersion, uint32_t capacities[]) {
  uint32_t magic = 0, tag = 0;
  if (!in.ReadU32(magic) || !in.ReadU32(tag) || !in.ReadF32(headerVersion)) return false;
  if (magic != SaveGame::kMagic || tag != SaveGame::kTag) return false;
  if (!in.ReadU32(version) || version < 1 || version > SaveGame::kSaveVersion) return false;
  if (version >= SaveGame::kFirstVersionWithGuid && !SaveGame::CheckSaveProfile(in)) {
    if (in.Ok() && g_services.showMessage) g_services.showMessage(SaveGame::kProfileMismatchText);
    return false;
  }
  if (!SaveGameHeader::current->Load(in)) return false;
  if (!SaveGame::ReadSaveCapacities(in, capacities)) return false;
  // The record is read with the file's slot count; a failure puts back the
  // values of the game that runs.
  uint32_t kept[SaveGame::kCapacityCount];
  for (uint32_t i = 0; i < SaveGame::kCapacityCount; ++i) kept[i] = g_capacities[i], g_capacities[i] = capacities[i];
  if (g_services.readGameRecord && g_services.readGameRecord(in) && SaveGame::CheckSaveMarker(in)) return true;
  for (uint32_t i = 0; i < SaveGame::kCapacityCount; ++i) g_capacities[i] = kept[i];
  return false;
}

}  // namespace

void SaveGame::SetServices(const Services& services) { g_services = services; }

bool SaveGame::IsLoading() { return g_loading; }
void SaveGame::EnableSaveLoad(bool allowed) { g_allowed = allowed; }
bool SaveGame::SaveLoadAllowed() { return g_allowed; }
uint32_t SaveGame::Capacity(uint32_t index) { return index < kCapacityCount ? g_capacities[index] : 0; }
uint32_t SaveGame::SaveVersion() { return g_saveVersion; }
float SaveGame::FileHeaderVersion() { return g_fileHeaderVersion; }

void SaveGame::WriteSaveMarker(Z_ByteWriter& out) { out.WriteU64(out.Size()); }

bool SaveGame::CheckSaveMarker(Z_ByteReader& in) {
  const uint64_t at = in.Tell();
  uint64_t stored = 0;
  return in.ReadU64(stored) && stored == at;
}

bool SaveGame::CheckSaveProfile(Z_ByteReader& in) {
  uint8_t guid[kGuidBytes];
  return in.ReadBytes(guid, kGuidBytes) && std::memcmp(guid, CurrentGuid(), kGuidBytes) == 0;
}

bool SaveGame::ReadSaveCapacities(Z_ByteReader& in, uint32_t out[kCapacityCount]) {
  for (uint32_t i = 0; i < kCapacityCount; ++i)
    if (!in.ReadU32(out[i])) return false;
  return true;
}

bool SaveGame::WriteSaveBody(Z_ByteWriter& out) {
  out.WriteU32(kMagic);
  out.WriteU32(kTag);
  out.WriteF32(g_fileHeaderVersion);
  out.WriteU32(kSaveVersion);
  out.WriteBytes(CurrentGuid(), kGuidBytes);
  SaveGameHeader::current->Save(out);
  for (uint32_t c : kCapacities) out.WriteU32(c);
  if (!g_services.writeGameRecord || !g_services.writeGameRecord(out)) return false;
  WriteSaveMarker(out);
  return SaveGameBlocks::WriteAll(out);
}

bool SaveGame::Save(const Z_String& path, float fileHeaderVersion) {
  if (!g_allowed || g_loading) return false;
  g_fileHeaderVersion = fileHeaderVersion;
  g_saveVersion = kSaveVersion;
  SaveGameHeader::current = new SaveGameHeader;
  Z_ByteWriter body;
  bool ok = WriteSaveBody(body);
  ReleaseTable();
  if (!ok || body.Size() > 0xFFFFFFFFu) return false;
  // The file takes the place of an earlier one only once every byte is written.
  Z_File file;
  if (!file.Create(path)) return false;
  if (!file.Write(body.Data(), 1, static_cast<uint32_t>(body.Size()))) {
    file.Discard();
    return false;
  }
  return file.Close();
}

bool SaveGame::Load(const Z_String& path) {
  if (!g_allowed || g_loading) return false;
  std::vector<uint8_t> image;
  if (!ReadWholeFileInto(path, image)) return false;
  return LoadImage(std::move(image));
}

bool SaveGame::LoadImage(std::vector<uint8_t>&& image) {
  if (!g_allowed || g_loading) return false;
  Z_ByteReader in(image.data(), image.size());
  uint32_t version = 0;
  float headerVersion = 0.0f;
  uint32_t capacities[kCapacityCount] = {};
  SaveGameHeader::current = new SaveGameHeader;
  if (!ReadFirstPart(in, version, headerVersion, capacities)) {
    ReleaseTable();
    return false;
  }
  // Only a whole first part changes the running game.
  g_saveVersion = version;
  g_fileHeaderVersion = headerVersion;
  if (g_services.commitGameRecord) g_services.commitGameRecord();
  const uint64_t at = in.Tell();
  g_image.swap(image);
  g_reader = Z_ByteReader(g_image.data(), g_image.size());
  g_reader.Seek(at);
  SaveGameBlocks::StartReading();
  g_loading = true;
  if (g_services.startReload) g_services.startReload();
  return true;
}

bool SaveGame::ReadSavedBlock(uint32_t block, bool& restored) {
  restored = false;
  if (!g_loading) return false;
  return SaveGameBlocks::ReadNext(g_reader, block, g_saveVersion, restored);
}

void SaveGame::EndSavedGameLoad() {
  CloseSavedGame();
  if (g_services.resumeClock) g_services.resumeClock();
}

void SaveGame::CloseSavedGame() {
  g_loading = false;
  FreeImage();
  ReleaseTable();
  RestoreCapacities();
}

bool SaveGame::BuildSaveGamePath(const Z_String& name, Z_String& out) {
  out.Clear();
  const PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  if (!profile || !IsBareFileName(profile->info.name) || !IsBareFileName(name)) return false;
  Z_String path((platform::BaseFolder() + "Saves\\").c_str());
  path.Append(profile->info.name);
  path.AppendWide(u"\\");
  path.Append(name);
  out = path;
  return true;
}
