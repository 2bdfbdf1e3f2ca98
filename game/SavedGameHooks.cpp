#include "game/SavedGameHooks.h"

#include <cstdio>

#include "control/KeyActions.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_TextTable.h"
#include "game/Application.h"
#include "game/FileMessages.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/SaveGame.h"

namespace {

// Game modes 0..5: missions, local games from the setup slots, network games.
constexpr uint32_t kGameModeCount = 6;
// Modes from this one on are network games.
constexpr uint32_t kFirstNetworkGameMode = 3;

GameSetup& Scratch() {
  static GameSetup scratch;
  return scratch;
}
uint32_t g_scratchMode = 0;

bool WriteGameRecord(Z_ByteWriter& out) {
  GameSetup::Instance().Save(out, false);
  out.WriteU32(MultiplayerSession::gameMode);
  return true;
}

bool ReadGameRecord(Z_ByteReader& in) {
  GameSetup& scratch = Scratch();
  scratch = GameSetup::Instance();
  if (!scratch.Load(in, false)) return false;
  return in.ReadU32(g_scratchMode) && g_scratchMode < kGameModeCount;
}

void CommitGameRecord() {
  GameSetup& setup = GameSetup::Instance();
  setup = Scratch();
  // A replay name left in the setup would turn the reload into a playback.
  setup.replayPath.Clear();
  MultiplayerSession::gameMode = g_scratchMode;
}

void StartReload() { Application::Instance().SetState(kStateReloadBattle); }

void ShowMessage(uint32_t textId) {
  if (InGameInterface::IsMessageBoxAvailable()) InGameInterface::ShowMessage(static_cast<int32_t>(textId));
}

void ResumeClock() { GameClock::Instance().resumeFromSave = 1; }

// A single-player battle: the quick actions do nothing anywhere else.
bool InLocalBattle() {
  return Application::Instance().state.load() == kStateBattle && MultiplayerSession::Mode() == 0 &&
         MultiplayerSession::gameMode < kFirstNetworkGameMode;
}

Z_String& LoadingPathSlot() {
  static Z_String path;
  return path;
}

void TraceResult(const char* what, bool ok) { trace::Line(what, ok ? "done" : "failed"); }

}  // namespace

void SavedGameHooks::Install() {
  SaveGame::Services services;
  services.writeGameRecord = &WriteGameRecord;
  services.readGameRecord = &ReadGameRecord;
  services.commitGameRecord = &CommitGameRecord;
  services.startReload = &StartReload;
  services.showMessage = &ShowMessage;
  services.resumeClock = &ResumeClock;
  SaveGame::SetServices(services);
  // The quick-save and quick-load keys.
  KeyActions::hooks.quickSave = &QuickSave;
  KeyActions::hooks.quickLoad = &QuickLoad;
}

bool SavedGameHooks::QuickSavePath(Z_String& out) {
  out.Clear();
  Z_TextTable* table = Z_TextTable::Acquire(kQuickSaveNameTable);
  Z_FixedString<260> name;
  const bool named = Z_TextTable::GetText(table, SaveGame::kQuickSaveNameText, name);
  if (table) Z_TextTable::Release(table);
  return named && SaveGame::BuildSaveGamePath(name, out);
}

bool SavedGameHooks::QuickSave() {
  // Refused while saving is not allowed (a cinematic): nothing failed.
  if (!InLocalBattle() || !SaveGame::SaveLoadAllowed() || SaveGame::IsLoading()) return false;
  Z_FixedString<260> path;
  const bool named = QuickSavePath(path);
  const bool ok = named && SaveGame::Save(path, SaveGame::kFileHeaderVersion);
  TraceResult("quick save", ok);
  if (!ok) FileMessages::Show(FileMessages::kSaveFailed, path, FileMessages::kNotWritten);
  return ok;
}

bool SavedGameHooks::QuickLoad() {
  if (!InLocalBattle() || !SaveGame::SaveLoadAllowed() || SaveGame::IsLoading()) return false;
  Z_FixedString<260> path;
  const bool named = QuickSavePath(path);
  LoadingPathSlot() = path;
  const bool ok = named && SaveGame::Load(path);
  TraceResult("quick load", ok);
  if (!ok) {
    // A file that opens and still fails is damaged; the battle goes on as it was.
    Z_File probe;
    const bool opens = named && probe.Open(path);
    FileMessages::Show(FileMessages::kLoadFailed, path, opens ? FileMessages::kDamaged : FileMessages::kUnreadable);
  }
  return ok;
}

const Z_String& SavedGameHooks::LoadingPath() { return LoadingPathSlot(); }

