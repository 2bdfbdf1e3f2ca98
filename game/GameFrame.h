#pragma once
#include <cstdint>

#include "foundation/Z_RateMeter.h"
#include "foundation/Z_RunningAverage.h"

class BattleLoader;

// One frame of the message loop: the frame mode, the dispatch on the
// application state and the pacing of ticks and draws inside a battle.
class GameFrame {
 public:
  // The frame modes of a front-end screen identifier (0..64, anything else neither).
  static void FrameModesForScreen(int32_t screen, uint8_t& scene, uint8_t& interface);

  static void RunFrame(BattleLoader& loader, uint32_t time);

  // An optional cap on the frames a second of the message loop (0: none, the
  // loop runs flat out; VORNS_FRAME_CAP sets it at the first frame). It holds
  // only in the steady states (front end, battle, results), never while
  // loading or starting; a tick or turn that falls due sooner ends the wait,
  // so the simulation keeps its pace and only frames between ticks go.
  static uint32_t frameCap;
  // A battle draws exactly one frame after each tick, with the tick's own
  // time, and none between ticks (VORNS_FRAME_PER_TICK sets it at the first
  // frame). The frame clock then follows game time: what frames step (the
  // clouds' scroll, the camera's eased steps, the drawn positions between
  // ticks) comes out the same in every program however loaded the machine,
  // so pictures of one tick taken by several programs can be compared.
  static uint8_t framePerTick;
  // When the last paced frame started (the clock's milliseconds).
  static uint32_t lastPacedFrame;
  // The milliseconds the loop waits before its next frame at time now (0: run it now).
  static uint32_t PacingWait(uint32_t now);

  // The frame modes follow the screen one player sees, so in a networked game
  // (game type 3 and above) they change only what is drawn: every machine must
  // run the same ticks with the same steps. These are the modes as the
  // simulation sees them.
  static bool ModesGateSimulation();
  static bool SimulationSceneMode();
  static bool SimulationInterfaceMode();

  static void FirstFrame();
  static void FrontEndFrame(BattleLoader& loader, uint32_t time);
  static void BattleFrame(BattleLoader& loader, uint32_t time);
  static void BattleFrameSingleTick(BattleLoader& loader, uint32_t time);
  static void NetworkBattleFrame(BattleLoader& loader, uint32_t time);
  static void BattleLoadingFrame(BattleLoader& loader, uint32_t time);
  static void MainMenuLoadingFrame(BattleLoader& loader, uint32_t time);
  static void StartMainMenuLoad(BattleLoader& loader);
  static void PrepareBattleFrame(BattleLoader& loader);
  static void StartBattleLoad(BattleLoader& loader);
  static void NetworkBattleStartFrame(BattleLoader& loader);
  static void ReturnToFrontEndFrame();
  static void ReloadBattleFrame(BattleLoader& loader);
  static void EndBattleFrame(BattleLoader& loader);

  static void NetworkTickAndMeters(uint32_t time);
  static void TickAndDraw(BattleLoader& loader, uint32_t time, bool draw);
  static void DrawIfDue(BattleLoader& loader, uint32_t time, bool force);
  static void MenuTickFrame(BattleLoader& loader, uint32_t time);
  static void DrawBattleFrame(BattleLoader& loader, uint32_t time);
  static void DrawInterfaceFrame(BattleLoader& loader, uint32_t time);
  static void DrawMenuFrame(uint32_t time);
  // Clears, runs the frame's draw passes inside the scene (when given), takes
  // a requested screenshot and presents (only the screenshot without a device).
  static void PresentClearedFrame(void (*drawScene)() = nullptr);
  // The eye becomes the dome's position; while the script camera is active
  // the box and the dome are drawn around it.
  static void DrawSky();
  // The sun's stencil shadows and their shade, while "Stencil Shadows" is on
  // (needs a stencil buffer).
  static void DrawSunShadows();
  // The first free "Screenshot%04d.tga" in the base folder's "Screenshots",
  // written by the rasterizer; the request is cleared in any case.
  static bool SaveScreenshot();
  // The name SaveScreenshot would use in a host folder; empty when all 10000 exist.
  static bool NextScreenshotName(const char* hostFolder, char* out, unsigned size);

  // True when the leaving a multiplayer game step applies to the session.
  static void LeaveMultiplayerGame();
  // The main-menu level goes when it is loaded (before a battle loads, or
  // at the program's end).
  static void UnloadMenuLevel();
  static uint8_t menuLevelLoaded;

  static uint8_t sceneMode;
  static uint8_t interfaceMode;
  static uint8_t drawingSuspended;
  static uint8_t ticking;
  static uint8_t inBattleDraw;
  static uint8_t endGameRequest;
  static uint8_t introCoin;
  // Set by the screenshot key; the frame takes the screenshot after drawing.
  static uint8_t ScreenshotRequested;
  static uint32_t framesDrawn;
  static uint32_t culledFrames;  // battle frames culled since the last battle load
  static uint32_t ticksRun;
  // A test aid for runs without a keyboard: the battle ticks after which a
  // screenshot is taken ("VORNS_SCREENSHOT_TICK": one tick or up to eight in
  // rising order, separated by commas; read by the first frame). The next one
  // due is screenshotTick (0 none).
  static constexpr uint32_t kMaxScreenshotTicks = 8;
  static uint32_t screenshotTicks[kMaxScreenshotTicks];
  static uint32_t screenshotTickCount;
  static uint32_t screenshotTick;
  // The variable's text as a tick list (the count; 0 for none): numbers
  // separated by commas, each above the one before, at most capacity. A list
  // not so takes none, so a mistyped setting shows as missing pictures, not
  // as pictures of the wrong moments.
  static uint32_t ParseScreenshotTicks(const char* text, uint32_t* ticks, uint32_t capacity);
  // A test aid of the same kind: the battle tick after which the battle is
  // quick-saved and quick-loaded once, as the two keys would ("VORNS_RELOAD_TICK").
  static uint32_t reloadTick;
  // A test aid: a replay plays at the replay panel's fast pace from its first
  // tick, as if its player had pressed the fast button ("VORNS_REPLAY_FAST=1").
  static uint8_t replayFast;
  // The same for the quick load alone ("VORNS_LOAD_TICK"): the battle loads
  // the quick-save file already there, as a second program loading one saved
  // game would.
  static uint32_t loadTick;
  // A test aid: 0 leaves the effect passes out of the battle frame, so a
  // screenshot shows what the effects add (they still update).
  static uint8_t effectPasses;
  // The same for the projectiles: 0 leaves their drawing out (their
  // presentation copies still move).
  static uint8_t projectilePasses;

  static Z_RateMeter networkTickRate;
  static Z_RateMeter tickRate;
  static Z_RateMeter frameRate;
  static Z_RunningAverage networkTickTime;
  static Z_RunningAverage tickTime;
  static Z_RunningAverage drawTime;
};
