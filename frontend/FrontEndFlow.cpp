#include "frontend/FrontEndFlow.h"

#include "audio/GameAudio.h"
#include "audio/Movie.h"
#include "audio/MoviePlayer.h"
#include "control/InputContextStack.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "platform/Clock.h"
#include "render/Z_Rasterizer.h"
#include "ui/ScreenQuad.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

Movie* gMovie = nullptr;
ScreenQuad gMovieQuad;

void ReleaseMovie() {
  if (!gMovie) return;
  MoviePlayer::Give(gMovie);  // closes it
  gMovie = nullptr;
}

}  // namespace

uint8_t FrontEndFlow::introWanted = 1;
uint8_t FrontEndFlow::movieChoice = 0;

int32_t FrontEndFlow::screen = -1;
int32_t FrontEndFlow::previousScreen = -1;
uint8_t FrontEndFlow::followUp = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
uint8_t FrontEndFlow::commandLineJoin = 0;
bool (*FrontEndFlow::commandLineStartHook)(bool) = nullptr;

bool FrontEndFlow::StartCommandLineGame() {
  if (!commandLineGame) return false;
  commandLineGame = 0;
  introWanted = 0;
  return commandLineStartHook && commandLineStartHook(commandLineJoin != 0);
}
uint8_t FrontEndFlow::startScreenPending = 0;
void (*FrontEndFlow::quitHook)() = nullptr;
bool (*FrontEndFlow::battleMusicHook)(FrontEndFlow::BattleMusic& out) = nullptr;

void FrontEndFlow::ShowMainMenu() {
  if (!startScreenPending || !UIManager::IsScreenStackReady()) return;
  startScreenPending = 0;
  ShowKindScreen(kMainMenu);
  FrontEndCursor::Create();
  FrontEndCursor::SetHidden(false);
  FrontEndCursor::Update(platform::TickCountMs());
  GoTo(kMainMenu);
  // The menus' input context is the only one while the main menu shows.
  InputContextStack::Reset(InputContextStack::kMenus);
}

void FrontEndFlow::ShowKindScreen(int32_t kind) { InGameInterface::ShowScreen(ScreenManager::GetScreen(kind), true); }

void FrontEndFlow::Draw() { FrontEndCursor::Draw(); }

void FrontEndFlow::Shutdown() {
  startScreenPending = 0;
  ScreenManager::ReleaseAll();
  FrontEndCursor::Release();
}

void FrontEndFlow::FrameStep(int32_t) {
  ScreenManager::RegisterScreens();
  FrontEndCursor::Update(platform::TickCountMs());
  if (screen == kIntroMovie || screen == kAttractMovie) {
    if (!gMovie || !gMovie->IsOpen() || !gMovie->Step()) Advance();
    return;
  }
  ShowMainMenu();
}

void FrontEndFlow::Start(uint32_t movieArchive) {
  // The front end takes the menus' input context, movies and all.
  InputContextStack::Reset(InputContextStack::kMenus);
  const bool intro = introWanted != 0;
  introWanted = 0;
  if (!intro) {
    EnterMenus();
    return;
  }
  GoTo(kIntroMovie);
  // No movie object, no such entry or one that will not open: the kind
  // advances at its first step.
  gMovie = MoviePlayer::Take();
  if (!gMovie) return;
  if (!gMovie->Open(movieChoice ? kFirstMovie : kSecondMovie, movieArchive, false, Movie::kTargetTexture)) {
    ReleaseMovie();
    return;
  }
  // In a window: the screen's full height, centred, opaque white.
  int screenWidth = 0, screenHeight = 0;
  Z_Rasterizer::GetScreenSize(screenWidth, screenHeight);
  const float height = float(screenHeight);
  const float width = gMovie->height ? height * float(gMovie->width) / float(gMovie->height) : 0.0f;
  const float uv[4][2] = {{0.0f, gMovie->v}, {gMovie->u, gMovie->v}, {0.0f, 0.0f}, {gMovie->u, 0.0f}};
  gMovieQuad.texture = gMovie->texture;
  gMovieQuad.SetRect((float(screenWidth) - width) * 0.5f, 0.0f, width, height, uv);
  gMovieQuad.SetColor(Z_Color(0xFFFFFFFFu));
  FrameStep(0);
}

void FrontEndFlow::Advance() {
  if (screen != kIntroMovie && screen != kAttractMovie) return;
  ReleaseMovie();
  movieChoice ^= 1;
  // No logo or menu screens exist yet: the front end goes back to where it
  // was and on to its menus.
  const int32_t back = previousScreen;
  previousScreen = screen;
  screen = back;
  EnterMenus();
}

void FrontEndFlow::OnPressSkip() {
  if (screen == kIntroMovie || screen == kAttractMovie) Advance();
}

void FrontEndFlow::QueueMovieQuad() {
  if (IsPlayingMovie()) ScreenQuad::Queue(&gMovieQuad);
}

bool FrontEndFlow::IsPlayingMovie() {
  return (screen == kIntroMovie || screen == kAttractMovie) && gMovie && gMovie->IsOpen();
}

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
