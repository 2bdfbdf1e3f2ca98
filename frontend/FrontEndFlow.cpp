#include "frontend/FrontEndFlow.h"

#include "audio/GameAudio.h"

int32_t FrontEndFlow::screen = -1;
int32_t FrontEndFlow::previousScreen = -1;
uint8_t FrontEndFlow::followUp = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
void (*FrontEndFlow::quitHook)() = nullptr;
bool (*FrontEndFlow::battleMusicHook)(FrontEndFlow::BattleMusic& out) = nullptr;

void FrontEndFlow::FrameStep(int32_t) {}

void FrontEndFlow::GoTo(int32_t kind) {
  if (kind < 0 || kind > 64) return;
  previousScreen = screen;
  screen = kind;
}

void FrontEndFlow::Quit() {
  if (quitHook) quitHook();
}

void FrontEndFlow::EnterMenus() {
  GameAudio::ClearMusicPlaylist();
  GameAudio::AddToMusicPlaylist(kMenuPiece);
  GameAudio::StartMusic(1.0f, 1.0f);
}

void FrontEndFlow::StartBattleMusic(bool missionScript) {
  if (missionScript) return;
  GameAudio::ClearMusicPlaylist();
  BattleMusic chosen;
  if (battleMusicHook && battleMusicHook(chosen) && chosen.count > 0) {
    for (uint32_t i = 0; i < chosen.count && i < 32; ++i) GameAudio::AddToMusicPlaylist(chosen.themes[i]);
    GameAudio::SetMusicShuffle(chosen.shuffle);
    GameAudio::StartMusic(chosen.volume, 5.0f);
    return;
  }
  for (int32_t piece : kBattlePieces) GameAudio::AddToMusicPlaylist(piece);
  GameAudio::SetMusicShuffle(false);
  GameAudio::StartMusic(1.0f, 5.0f);
}
