#include "frontend/FrontEndFlow.h"

#include <memory>

#include "audio/GameAudio.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

int32_t FrontEndFlow::screen = -1;
int32_t FrontEndFlow::previousScreen = -1;
uint8_t FrontEndFlow::followUp = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
uint8_t FrontEndFlow::startScreenPending = 0;
void (*FrontEndFlow::quitHook)() = nullptr;
bool (*FrontEndFlow::battleMusicHook)(FrontEndFlow::BattleMusic& out) = nullptr;

namespace {

std::unique_ptr<UIScreen>& Start() {
  static std::unique_ptr<UIScreen> screen;
  return screen;
}

}  // namespace

void FrontEndFlow::FrameStep(int32_t) {
  if (!startScreenPending || !UIManager::IsScreenStackReady()) return;
  startScreenPending = 0;
  std::unique_ptr<UIScreen>& start = Start();
  if (!start) {
    start = std::make_unique<UIScreen>();
    start->SetDefinitionIndex(kStartScreenDefinition);
  }
  // The push builds it from its definition the first time.
  if (!UIManager::IsScreenShown(start.get())) UIManager::PushScreen(start.get());
}

void FrontEndFlow::ReleaseStartScreen() {
  std::unique_ptr<UIScreen>& start = Start();
  startScreenPending = 0;
  if (!start) return;
  if (UIManager::IsScreenShown(start.get())) UIManager::RemoveScreen(start.get());
  start->Release();
  start.reset();
}

UIScreen* FrontEndFlow::StartScreen() { return Start().get(); }

void FrontEndFlow::GoTo(int32_t kind) {
  if (kind < 0 || kind > 64) return;
  previousScreen = screen;
  screen = kind;
}

void FrontEndFlow::Quit() {
  if (quitHook) quitHook();
}

void FrontEndFlow::EnterMenus() {
  startScreenPending = 1;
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
