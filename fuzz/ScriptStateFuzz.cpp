// Any bytes given as the mission scripts' saved state load or fail cleanly
// into one loaded script whose Load callback reads a word of its own. The
// first byte picks the block's version (0 to 3). A state that loads saves
// again, and that form loads and saves again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptGroupTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptSaveStream.h"
#include "script/ScriptScheduler.h"

namespace {

uint32_t g_data = 0;

bool SaveData(ScriptInterfaceRef*, uint32_t stream) {
  Z_ByteWriter* out = ScriptSaveStream::Writer(stream);
  if (out) out->WriteU32(g_data);
  return out != nullptr;
}

bool LoadData(ScriptInterfaceRef*, uint32_t stream) {
  Z_ByteReader* in = ScriptSaveStream::Reader(stream);
  return in && in->ReadU32(g_data);
}

// A restored battle: no calls, the state as at start, the script loaded
// without Setup.
void Restore() {
  ScriptManager::Reset();
  ScriptScheduler::Reset();
  ScriptManager::ClearLevelData();
  ScriptGroupTable::Instance().ResetToProgramStart();
  BattleScriptInterface* s = ScriptManager::AppendOwnScript();
  s->SetSaveFunction(&SaveData);
  s->SetLoadFunction(&LoadData);
}

bool Load(const uint8_t* data, size_t size, uint32_t version) {
  Restore();
  Z_ByteReader in(data, size);
  return ScriptManager::LoadState(in, version) && in.AtEnd();
}

std::vector<uint8_t> Saved() {
  Z_ByteWriter out;
  if (!ScriptManager::SaveState(out)) std::abort();
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = ScriptManager::Init() && ScriptScheduler::Init();
  if (!ready) std::abort();
  if (size == 0) return 0;
  if (!Load(data + 1, size - 1, data[0] % 4)) return 0;
  const std::vector<uint8_t> first = Saved();
  if (!Load(first.data(), first.size(), ScriptManager::kStateVersion)) std::abort();
  if (Saved() != first) std::abort();
  return 0;
}
