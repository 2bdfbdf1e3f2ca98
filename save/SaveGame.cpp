#include "save/SaveGame.h"

#include <cstdio>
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
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"

namespace {

SaveGame::Services g_services;

uint32_t g_saveVersion = SaveGame::kSaveVersion;
float g_fileHeaderVersion = SaveGame::kFileHeaderVersion;
bool g_loading = false;
// Set from the start: the front end loads games before any battle ran.
bool g_allowed = true;
uint32_t g_capacities[SaveGame::kCapacityCount] = {10, 85, 64, 3, 9, 20};

// The file being loaded, whole.
std::vector<uint8_t> g_image;
std::string g_path;
std::string g_lastFailure;
// The reload aid's copy of the bytes read, and where the continuity record began.
bool g_keepBytes = false;
std::vector<uint8_t> g_loadedBytes;
uint64_t g_continuityAt = 0;
bool g_continuityRead = false;
// The check that stopped the first part.
const char* g_firstPartCheck = nullptr;

bool FirstPartFails(const char* check) {
  g_firstPartCheck = check;
  return false;
}

void ReportFailure(const char* where, uint64_t offset, const char* check) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, offset %llu: %s", where, static_cast<unsigned long long>(offset), check);
  g_lastFailure = "saved game " + g_path + ": " + text;
  std::fprintf(stderr, "vorns: %s\n", g_lastFailure.c_str());
}

void ReportBlockFailure(uint64_t offset) {
  char where[32];
  std::snprintf(where, sizeof where, "block %u", SaveGameBlocks::FailedBlock());
  ReportFailure(where, offset, SaveGameBlocks::FailedCheck());
}

void ReleaseTable() {
  delete SaveGameHeader::current;
  SaveGameHeader::current = nullptr;
}

void RestoreCapacities() {
  for (uint32_t i = 0; i < SaveGame::kCapacityCount; ++i) g_capacities[i] = SaveGame::kCapacities[i];
}

void FreeImage() {
  std::vector<uint8_t>().swap(g_image);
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
  g_firstPartCheck = "the file ends inside its first part";
  if (!in.ReadU32(magic) || !in.ReadU32(tag) || !in.ReadF32(headerVersion)) return false;
  if (magic != SaveGame::kMagic || tag != SaveGame::kTag) return FirstPartFails("no saved-game header");
  if (!in.ReadU32(version)) return false;
  if (version < 1 || version > SaveGame::kSaveVersion) return FirstPartFails("a save version outside 1..8");
  if (version >= SaveGame::kFirstVersionWithGuid && !SaveGame::CheckSaveProfile(in)) {
    if (!in.Ok()) return false;
    if (g_services.showMessage) g_services.showMessage(SaveGame::kProfileMismatchText);
    return FirstPartFails("saved under another profile");
  }
  if (!SaveGameHeader::current->Load(in)) return FirstPartFails("the version table does not read");
  if (!SaveGame::ReadSaveCapacities(in, capacities)) return false;
  g_firstPartCheck = "the game record does not read";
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
  if (!SaveGameBlocks::WriteAll(out)) return false;
  SaveGameContinuity::Write(out, 0);
  return true;
}

bool SaveGame::Save(const Z_String& path, float fileHeaderVersion) {
  if (!g_allowed || g_loading) return false;
  g_fileHeaderVersion = fileHeaderVersion;
  g_saveVersion = kSaveVersion;
  SaveGameHeader::current = new SaveGameHeader;
  // The last file's size and a little more: the body grows once, not by
  // doubling through a battle's megabytes.
  static uint64_t lastSize = 0;
  Z_ByteWriter body;
  body.Reserve(lastSize + lastSize / 8);
  bool ok = WriteSaveBody(body);
  lastSize = body.Size();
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
  return LoadImage(std::move(image), path.GetNarrow());
}

bool SaveGame::LoadImage(std::vector<uint8_t>&& image, const std::string& path) {
  if (!g_allowed || g_loading) return false;
  g_path = path;
  g_lastFailure.clear();
  Z_ByteReader in(image.data(), image.size());
  uint32_t version = 0;
  float headerVersion = 0.0f;
  uint32_t capacities[kCapacityCount] = {};
  SaveGameHeader::current = new SaveGameHeader;
  if (!ReadFirstPart(in, version, headerVersion, capacities)) {
    ReportFailure("first part", in.Tell(), g_firstPartCheck);
    ReleaseTable();
    return false;
  }
  // Every block and the continuity record, into scratch, with the file's
  // versions; nothing of the running game has changed yet.
  const uint32_t keptVersion = g_saveVersion;
  g_saveVersion = version;
  bool parsed = SaveGameBlocks::ParseAll(in, version);
  if (!parsed) ReportBlockFailure(in.Tell());
  const uint64_t continuityAt = in.Tell();
  if (parsed && !SaveGameContinuity::Parse(in)) {
    parsed = false;
    ReportFailure("continuity record", in.Tell(), SaveGameContinuity::FailedCheck());
  }
  if (!parsed) {
    g_saveVersion = keptVersion;
    SaveGameBlocks::DiscardAll();
    SaveGameContinuity::Discard();
    RestoreCapacities();
    ReleaseTable();
    return false;
  }
  // Only a whole file changes the running game.
  g_fileHeaderVersion = headerVersion;
  g_continuityAt = continuityAt;
  g_continuityRead = SaveGameContinuity::Present();
  if (g_services.commitGameRecord) g_services.commitGameRecord();
  g_image.swap(image);
  SaveGameBlocks::StartRestoring();
  g_loading = true;
  if (g_services.startReload) g_services.startReload();
  return true;
}

const std::string& SaveGame::LastLoadFailure() { return g_lastFailure; }

bool SaveGame::ReadSavedBlock(uint32_t block, bool& restored) {
  restored = false;
  if (!g_loading) return false;
  if (SaveGameBlocks::RestoreNext(block, restored)) return true;
  uint64_t start = 0, end = 0;
  SaveGameBlocks::Range(block, start, end);
  ReportBlockFailure(start);
  return false;
}

bool SaveGame::EndSavedGameLoad() {
  const bool ok = SaveGameContinuity::Restore();
  if (!ok) ReportFailure("continuity record", g_continuityAt, SaveGameContinuity::FailedCheck());
  // The reload aid compares with the bytes read before the first tick.
  if (ok && g_keepBytes) g_loadedBytes.swap(g_image);
  g_keepBytes = false;
  CloseSavedGame();
  if (ok && g_services.resumeClock) g_services.resumeClock();
  return ok;
}

void SaveGame::CloseSavedGame() {
  g_loading = false;
  SaveGameBlocks::DiscardAll();
  SaveGameContinuity::Discard();
  FreeImage();
  ReleaseTable();
  RestoreCapacities();
}

void SaveGame::KeepLoadedBytes() { g_keepBytes = true; }

bool SaveGame::HoldsLoadedBytes() { return !g_loadedBytes.empty(); }

namespace {

// The first offset at which written differs from the loaded bytes at start,
// or none when they are the same (a length that differs differs at the end of
// the shorter).
// written holds the bytes from its own offset from on (what comes before it is
// padding, so that records holding their file offsets are written as in the file).
bool FirstDifference(const Z_ByteWriter& written, uint64_t start, uint64_t end, uint64_t& at, uint64_t from = 0) {
  const uint64_t loaded = end - start;
  const uint64_t size = written.Size() - from;
  const uint64_t common = size < loaded ? size : loaded;
  for (uint64_t i = 0; i < common; ++i)
    if (written.Data()[from + i] != g_loadedBytes[start + i]) {
      at = start + i;
      return true;
    }
  at = start + common;
  return size != loaded;
}

void Compared(void (*line)(const char*), const char* what, bool differs, uint64_t at) {
  char text[96];
  if (differs) std::snprintf(text, sizeof text, "%s differs at offset %llu", what, static_cast<unsigned long long>(at));
  else std::snprintf(text, sizeof text, "%s same", what);
  line(text);
}

}  // namespace

void SaveGame::CompareLoadedBlocks(void (*line)(const char* text)) {
  if (g_loadedBytes.empty()) return;
  for (uint32_t position = 0; position < SaveGameBlocks::kCount; ++position) {
    const SaveGameBlocks::Entry* e = SaveGameBlocks::At(position);
    uint64_t start = 0, end = 0;
    if (!e->writer) {
      // Not kept in saved games yet: a load builds it fresh.
      char text[40];
      std::snprintf(text, sizeof text, "block %u not kept", e->block);
      line(text);
      continue;
    }
    if (!SaveGameBlocks::Range(e->block, start, end) || end > g_loadedBytes.size()) continue;
    // Written at the offset the block had in the file: its markers hold offsets.
    Z_ByteWriter out;
    out.WriteZeros(start);
    uint64_t at = 0;
    const bool differs = !e->writer(out) || FirstDifference(out, start, end, at, start);
    char what[24];
    std::snprintf(what, sizeof what, "block %u", e->block);
    Compared(line, what, differs, at);
  }
  if (g_continuityRead && g_continuityAt <= g_loadedBytes.size()) {
    Z_ByteWriter out;
    SaveGameContinuity::Write(out, g_continuityAt);
    uint64_t at = 0;
    // The offset is read only once the comparison has set it.
    const bool differs = FirstDifference(out, g_continuityAt, g_loadedBytes.size(), at);
    Compared(line, "continuity record", differs, at);
  }
  std::vector<uint8_t>().swap(g_loadedBytes);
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
