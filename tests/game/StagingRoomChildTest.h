// A child game of a network game started from the command line, which waits
// in the staging room until its player clicks: the host's Start once the other
// player is ready, the client's Ready. The clicks go through the one input
// driver.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/FrontEndFlow.h"
#include "frontend/ScreenManager.h"
#include "frontend/StagingRoomScreen.h"
#include "game/Application.h"
#include "game/GameFrame.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/MainMenuChildTest.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace childgame {

class StagingRoomChildTest : public MainMenuChildTest {
 public:
  static constexpr int kWidth = kMenuWidth, kHeight = kMenuHeight;

 protected:
  // A click at a point given as fractions of the screen, in window pixels of
  // the screen mode the program runs in.
  void ClickAt(float fx, float fy) {
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int x = int(fx * float(view.width)), y = int(fy * float(view.height));
    Move(x, y);
    Deliver();
    Click(x, y);
    Frames(2);
  }
  // The staging room while it is the flow's screen and shown.
  static StagingRoomScreen* Room() {
    StagingRoomScreen* room = StagingRoomScreen::Instance();
    if (!room || !UIManager::IsScreenShown(room) || FrontEndFlow::CurrentKind() != StagingRoomScreen::kKind)
      return nullptr;
    return room;
  }
  // The room takes input and shows the local player in row 0, the other in row 1.
  static bool BothRows(int32_t local, int32_t other) {
    StagingRoomScreen* room = Room();
    return room && room->IsInputEnabled() && room->FindRow(local) == 0 && room->FindRow(other) == 1;
  }
  static bool InBattle() { return Application::Instance().state == kStateBattle; }
  void ClickControl(UIScreen* screen, int32_t id) {
    UIWidget* w = screen->GetControlById(id);
    ASSERT_NE(w, nullptr) << id;
    // Window pixels of the screen mode the program runs in (a program
    // started without a mode of the test's own keeps its default one).
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    const int x = int((w->position.x + w->width * 0.5f) * float(view.width));
    const int y = int((w->position.y + w->height * 0.5f) * float(view.height));
    Move(x, y);
    Deliver();
    Click(x, y);
    Frames(3);
  }
  // The host: once the client's row is there and Start is on, Start.
  ::testing::AssertionResult ClickStart(int boundMs = 240000) {
    if (!RunUntil([] { return BothRows(0, 1); }, boundMs)) return ::testing::AssertionFailure() << "the client's row";
    if (!RunUntil([] { return Room() && !Room()->ReadyButton()->disabled; }, boundMs))
      return ::testing::AssertionFailure() << "Start stayed off";
    ClickControl(Room(), StagingRoomScreen::kReadyStart);
    return ::testing::AssertionSuccess();
  }
  // The client: once its row and the host's are there and the map is here, Ready.
  ::testing::AssertionResult ClickReady(int boundMs = 240000) {
    if (!RunUntil([] { return BothRows(1, 0); }, boundMs)) return ::testing::AssertionFailure() << "the rows";
    if (!RunUntil([] { return Room() && !Room()->ReadyButton()->disabled; }, boundMs))
      return ::testing::AssertionFailure() << "Ready stayed off";
    ClickControl(Room(), StagingRoomScreen::kReadyStart);
    if (!RunUntil([] { return Room() && Room()->LocalRecord() && Room()->LocalRecord()->ready; }, boundMs))
      return ::testing::AssertionFailure() << "not ready";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace childgame
