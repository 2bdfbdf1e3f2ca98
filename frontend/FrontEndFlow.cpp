#include "frontend/FrontEndFlow.h"

#include "audio/GameAudio.h"

int32_t FrontEndFlow::screen = -1;
int32_t FrontEndFlow::previousScreen = -1;
uint8_t FrontEndFlow::followUp = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
void (*FrontEndFlow::quitHook)() = nullptr;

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
  for (int32_t piece : kBattlePieces) GameAudio::AddToMusicPlaylist(piece);
  GameAudio::SetMusicShuffle(false);
  GameAudio::StartMusic(1.0f, 5.0f);
}
