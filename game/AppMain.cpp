#include "game/AppMain.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/GameAudio.h"
#include "control/ImeFilter.h"
#include "control/Z_Input.h"
#include "foundation/CrashHandler.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/VideoSettings.h"
#include "frontend/FrontEndFlow.h"
#include "net/MultiplayerSession.h"
#include "platform/AppWindow.h"
#include "platform/SingleInstance.h"
#include "render/Z_Rasterizer.h"

namespace {

BattleLoader gLoader;
constexpr uint32_t kSpaceKey = 0x39;  // the key numbers are set-1 scan codes

void QuitFromFrontEnd() { Application::Instance().SetState(kStateQuit); }

void StopBattleLoader(BattleLoader& loader) {
  if (BattleLoader::loading.load()) loader.Stop();
}

void Dispatch(const platform::AppMessage& m) {
  using Kind = platform::AppMessageKind;
  ImeFilter::TrackVirtualKey(m);
  // A click or Space skips a front-end movie, and any input keeps the main
  // menu from its attract movie; the input still gets it.
  if (m.kind == Kind::MouseDown) FrontEndFlow::OnPressSkip();
  else if (m.kind == Kind::KeyDown && !m.repeat) FrontEndFlow::OnCharSkip(m.key == kSpaceKey ? 32 : 0);
  else if (m.kind == Kind::MouseMove) FrontEndFlow::OnUserActivity();
  // The text-input filter first, then the input object; what both let
  // through is the window's own.
  if (!ImeFilter::FilterMessage(m) || !Z_Input::FilterMessage(m)) return;
  switch (m.kind) {
    case Kind::Close: OnClose(); break;
    case Kind::Activate:
      OnActivateApp(true);
      if (Z_Input::IsActive()) trace::Line("input", "activated");
      break;
    case Kind::Deactivate:
      OnActivateApp(false);
      trace::Line("input", "deactivated");
      break;
    default: break;
  }
}

}  // namespace

void OnClose() {
  GameAudio::FadeOutAll();
  GameAudio::Drain();
  MultiplayerSession::Disconnect();
  int32_t state = Application::Instance().state;
  // The battle's end (its story, credits and results) still holds the battle.
  if (state == kStateBattle || state == kStateNetworkBattle || state == kStateEndGame || state == kStateBattleResults)
    UnloadBattle();
  Application::Instance().SetState(kStateQuit);
  StopBattleLoader(gLoader);
  // A load the window's closing cut short (its waits give up) is taken down
  // like a failed one.
  if (state == kStateBattleLoading) {
    gLoader.Stop();
    UnloadBattle();
  }
}

void OnActivateApp(bool activated) {
  Application::Instance().OnActivate(activated);
  Application::activationChanged = 1;
}

void PumpMessage() {
  platform::AppMessage message;
  bool got = Application::Instance().active ? platform::AppWindow::PeekMessage(message)
                                            : platform::AppWindow::WaitMessage(message);
  if (got) {
    Dispatch(message);
    return;
  }
  if (const uint32_t wait = GameFrame::PacingWait(GameClock::TickCount()); wait > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  const uint32_t now = GameClock::TickCount();
  GameFrame::lastPacedFrame = now;
  GameFrame::RunFrame(gLoader, now);
}

int RunApplication(int argc, char** argv) {
  platform::SingleInstance instance;
  if (!instance.Acquire("Kestrovar Mutex")) {
    trace::Line("exit", "another instance is running");
    return 0;
  }
  ProgramCommandLine().Set(argc, argv);
  InstallCrashHandler(u"Vorns", u"1.01.0011");
  platform::AppWindow::InstallCloseSignals();

  int screenWidth, screenHeight;
  platform::AppWindow::GetScreenSize(screenWidth, screenHeight);
  int32_t mode = 3;
  uint32_t format = 23;
  VideoSettings::Instance().ReadIni(IniFilePath(), mode, format);
  int width = 1024, height = 768;
  Z_Rasterizer::GetModeSize(mode, width, height);
  void* window = platform::AppWindow::Create("Kestrovar", width, height);
  if (!window) {
    trace::Line("exit", "no window");
    return 0;
  }
  platform::AppWindow::ShowCursor(false);
  platform::AppWindow::SetScreenSaverEnabled(false);
  FrontEndFlow::quitHook = &QuitFromFrontEnd;
  // The window starts active and in the foreground; focus events may follow.
  Application& app = Application::Instance();
  app.window = window;
  app.hasFocus = 1;
  app.active = 1;
  app.foreground = 1;

  if (RunStartUp(window)) {
    while (Application::Instance().state != kStateQuit) PumpMessage();
  }
  // A finished load may leave its worker idling until the next loading frame.
  gLoader.Stop();
  if (trace::Enabled()) {
    char counts[96];
    std::snprintf(counts, sizeof counts, "frames %u ticks %u turns %u", GameFrame::framesDrawn, GameFrame::ticksRun,
                  MultiplayerSession::executedTurns);
    trace::Line("ran", counts);
  }
  RunShutDown();

  platform::AppWindow::SetScreenSaverEnabled(true);
  platform::AppWindow::ShowCursor(true);
  platform::AppWindow::Destroy();
  instance.Release();
  // "Exiting...\n" goes to the debugger output when the engine core ends.
  return 0;
}
