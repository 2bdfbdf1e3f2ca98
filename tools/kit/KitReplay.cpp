/*
 * Builds replay files as bytes and saves them, including a short demo replay. The record helpers
 * each return one record's payload without its length; BuildReplay appends the end record, adds up
 * the sizes, then writes the header, game record, profiles and length-prefixed records. The sum
 * has to come first because the header stores it ahead of the records.
 */
#include "tools/kit/KitReplay.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitModelFiles.h"

namespace kit {

namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  Z_ByteWriter out;
  for (uint32_t w : words) out.WriteU32(w);
  return out.Bytes();
}

}  // namespace

std::vector<uint8_t> ReplayTurnRecord(const std::vector<uint8_t>& commands, uint32_t syncWord) {
  Z_ByteWriter out;
  for (uint8_t b : commands) out.WriteU8(b);
  out.WriteU32(syncWord);
  return out.Bytes();
}

std::vector<uint8_t> ReplayDroppedRecord(uint32_t slot) { return Words({100, 2, slot}); }
std::vector<uint8_t> ReplayEndRecord() { return Words({100, 3}); }
std::vector<uint8_t> ReplaySpecialRecord(uint32_t kind) { return Words({100, kind}); }

std::vector<uint8_t> BuildReplay(const ReplayDesc& d) {
  std::vector<std::vector<uint8_t>> records = d.records;
  // Added to a local copy before the sum, so the end record counts towards the total and the
  // caller's description stays unchanged.
  if (d.endRecord) records.push_back(ReplayEndRecord());
  uint32_t total = 0;
  // The 4 is each record's length word. The demo's 40 empty turns take 8 bytes each and the end
  // record 12, giving 332.
  for (const auto& r : records) total += uint32_t(r.size()) + 4;
  Z_ByteWriter out;
  out.WriteU32(d.magic);
  out.WriteF32(d.version);
  out.WriteU32(d.localSlot);
  out.WriteI32(-1);
  out.WriteU32(0);
  out.WriteU32(0);
  // Zero asks for the computed sum, so a stored total of zero cannot be forced this way.
  out.WriteU32(d.byteTotal ? d.byteTotal : total);
  WriteGameRecord(out, d.record, true);
  out.WriteU32(d.listVersion);
  out.WriteU32(d.headerWord);
  out.WriteU32(uint32_t(d.profiles.size()));
  for (const ReplayProfileDesc& p : d.profiles) {
    out.WriteU32(p.version);
    WriteEngineString(out, p.fileName);
    WriteEngineString(out, p.name);
    if (p.version >= 2) {
      out.WriteU32(p.id);
      out.WriteI32(p.difficulty);
      for (float a : p.alphas) out.WriteF32(a);
      out.WriteU8(p.usesBattleGear);
      out.WriteU8(p.usesHeroes);
    } else {
      for (uint32_t w : p.oldWords) out.WriteU32(w);
    }
  }
  for (const auto& r : records) {
    out.WriteU32(uint32_t(r.size()));
    for (uint8_t b : r) out.WriteU8(b);
  }
  return out.Bytes();
}

bool WriteReplay(const std::string& path, const ReplayDesc& d, std::string& error) {
  const std::vector<uint8_t> bytes = BuildReplay(d);
  std::error_code ec;
  const std::filesystem::path p(path);
  // The error code is not examined: if the folder could not be made, the file fails to open and
  // the write below reports it.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteDemoReplays(const std::string& folder, std::string& error) {
  ReplayDesc d;
  for (uint32_t turn = 0; turn < kDemoReplayTurns; ++turn) d.records.push_back(ReplayTurnRecord({}, 0));
  return WriteReplay((std::filesystem::path(folder) / kDemoReplayFile).string(), d, error);
}

}  // namespace kit
