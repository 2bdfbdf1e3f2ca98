#include "game/ReplayHooks.h"

#include <cstdio>
#include <string>

#include "ai/AIProfileList.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "game/FileMessages.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "net/MultiplayerSession.h"
#include "save/ReplayFile.h"
#include "save/SaveGameHeader.h"

namespace {

void WriteReplayGameRecord(Z_ByteWriter& out) { GameSetup::Instance().Save(out, true); }

// A day of 200-ms turns: a recording that starts later is not one of ours.
constexpr uint32_t kMostStartTurns = 432000;

GameSetup& ReplayScratch() {
  static GameSetup scratch;
  return scratch;
}

bool ReadReplayGameRecord(Z_ByteReader& in) {
  GameSetup& scratch = ReplayScratch();
  scratch = GameSetup::Instance();
  return scratch.Load(in, true) && scratch.startTurn <= kMostStartTurns;
}

void CommitReplayGameRecord() {
  GameSetup::Instance() = ReplayScratch();
  GameSetup& setup = GameSetup::Instance();
  MultiplayerSession::gameMode = ReplayHooks::RecordedGameMode(setup);
  GameSettings::Instance().gameType = ReplayHooks::RecordedGameType(setup);
  // The playback gives the players their start (units, buildings and
  // resources) exactly when the recorded battle's loader did: a networked
  // battle always, another when its record's scripted-resources flag is
  // clear (a skirmish from the menus; a level named on the command line, a
  // tutorial or a mission leave the start to the map and its script).
  setup.commandLineRead = GameSettings::Instance().gameType >= 3 || setup.scriptedResources == 0 ? 0 : 1;
}

void AfterPlaybackOpened() {
  GameSetup& setup = GameSetup::Instance();
  // A switch of network mode opens the session afresh, which forgets the
  // start turn: the recorded one stays.
  const uint32_t startTurn = setup.startTurn;
  MultiplayerSession::SetMode(0, false);
  setup.startTurn = startTurn;
  setup.recordReplay = 0;
  // The recording began at the game's start turn: the turns before it are
  // closed here as they were in the recorded game.
  for (uint32_t t = 0; t < setup.startTurn; ++t) MultiplayerSession::EndTurn();
}

void RecordingStarted() { GameSetup::Instance().recordReplay = 0; }

// A write failed during the battle: the recording is gone, the earlier
// replay at its path stays, and the battle goes on.
void RecordingFailed(const Z_String& path) {
  trace::Line("replay", "recording failed");
  FileMessages::Show(FileMessages::kRecordFailed, path, FileMessages::kNotWritten);
}

uint32_t LocalPlayerSlot() { return static_cast<uint32_t>(PlayerManager::GetLocalPlayerIndex()); }

std::string Narrow(const Z_String& s) {
  std::string out;
  for (int32_t i = 0; i < s.GetLength(); ++i) {
    const char16_t c = s.GetWide()[i];
    out += c < 0x80 ? char(c) : '?';
  }
  return out;
}

}  // namespace

void ReplayHooks::Install() {
  ReplayFile::Services& s = ReplayFile::services;
  s.writeGameRecord = WriteReplayGameRecord;
  s.readGameRecord = ReadReplayGameRecord;
  s.commitGameRecord = CommitReplayGameRecord;
  s.afterPlaybackOpened = AfterPlaybackOpened;
  s.recordingStarted = RecordingStarted;
  s.localPlayerSlot = LocalPlayerSlot;
  s.recordingFailed = RecordingFailed;
  AIProfileList::tableWord = SaveGameHeader::Word;
}

uint32_t ReplayHooks::RecordedGameType(const GameSetup& setup) {
  int humans = 0;
  for (int i = 0; i < GameSetup::kSlotCount; ++i)
    if (setup.slots[i].kind == 3 && !setup.IsObserverSlot(i)) ++humans;
  // Two human players meet only in a networked game (a network battle with one
  // human plays as a local game); otherwise the script tells a mission from a
  // local game, as for a level named on the command line.
  if (humans >= 2) return 3;
  return setup.scriptPath.IsEmpty() ? 2 : 0;
}

uint32_t ReplayHooks::RecordedGameMode(const GameSetup& setup) { return RecordedGameType(setup) >= 3 ? 2u : 0u; }

bool ReplayHooks::OpenNamedReplay() {
  const Z_String name(GameSetup::Instance().replayPath);
  Z_String path;
  if (!ReplayFile::FindReplayFile(name, path)) {
    trace::Line("replay", ("not found: " + Narrow(name)).c_str());
    FileMessages::Show(FileMessages::kPlayFailed, name, FileMessages::kUnreadable);
    return false;
  }
  const bool opened = ReplayFile::Instance().OpenForPlayback(path);
  trace::Line("replay", ((opened ? "playing " : "cannot play ") + Narrow(path)).c_str());
  if (!opened) {
    const int32_t header = ReplayFile::CheckReplayFileHeader(path);
    FileMessages::Show(FileMessages::kPlayFailed, path,
                       header == 1 ? FileMessages::kOtherVersion : FileMessages::kDamaged);
  }
  return opened;
}

void ReplayHooks::AtBattleLoad(bool battleState) {
  GameSetup& setup = GameSetup::Instance();
  ReplayFile& replay = ReplayFile::Instance();
  setup.recordReplay = battleState ? 1 : 0;
  if (!setup.replayPath.IsEmpty()) {
    // The first frame opened it already; a load that did not come through it
    // opens it here.
    if (!replay.IsPlaying()) OpenNamedReplay();
    return;
  }
  if (!setup.recordReplay || replay.IsPlaying()) return;
  // The record says whether this battle's loader gives the players their
  // start, for the playback to do the same.
  setup.scriptedResources = setup.commandLineRead ? 1 : 0;
  Z_String path;
  const bool started = ReplayFile::BuildReplayFilePath(path) && replay.StartRecording(path);
  trace::Line("replay", ((started ? "recording to " : "cannot record to ") + Narrow(path)).c_str());
  if (!started) FileMessages::Show(FileMessages::kRecordFailed, path, FileMessages::kNotWritten);
}

void ReplayHooks::RecoverLeftoverRecordings() {
  const ReplayFile::Leftovers left = ReplayFile::FinishLeftoverRecordings();
  for (const std::string& name : left.finishedNames)
    trace::Line("replay", ("kept the unfinished recording " + name).c_str());
  if (left.removed != 0)
    trace::Line("replay", ("removed " + std::to_string(left.removed) + " leftover temporary files").c_str());
}

void ReplayHooks::TraceTurn(int32_t turn) {
  if (!trace::Enabled()) return;
  std::string line = std::to_string(turn) + " sync";
  for (int32_t s = 0; s < MultiplayerSession::kMaxPlayers; ++s) {
    if (!(MultiplayerSession::lastTurnSlots & (1u << s))) continue;
    char word[24];
    std::snprintf(word, sizeof word, " %d:%08x", s, MultiplayerSession::lastTurnSyncWords[s]);
    line += word;
  }
  trace::Line("turn", line.c_str());
  // A player's group-movement option (a game command) shows in the turn
  // that changed it, so two machines' traces can be compared turn by turn.
  static bool primed = false;
  static uint8_t seen[PlayerManager::kPlayerCount] = {};
  for (int32_t p = 0; p < PlayerManager::kPlayerCount; ++p) {
    const uint8_t now = PlayerManager::players[p].groupMovementOption;
    if (primed && now != seen[p]) {
      char what[64];
      std::snprintf(what, sizeof what, "turn %d: player %d group movement %d", turn, p, int(now));
      trace::Line("players", what);
    }
    seen[p] = now;
  }
  primed = true;
}
