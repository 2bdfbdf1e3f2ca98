/*
 * Runs the front end as a state machine of numbered kinds, from the movies and the logo through
 * the menus to the start of a battle. GoTo shows a kind on top of what is there, Leave takes the
 * current one off, and Switch joins the two and keeps the menus' backdrop and music in step.
 * Changes that must wait for a fade or a screen's timeline go through a message queue, which
 * Update walks last for messages that carry a condition.
 */
#include "frontend/FrontEndFlow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/GameAudio.h"
#include "audio/Movie.h"
#include "audio/MoviePlayer.h"
#include "control/InputContextStack.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineStagingScreen.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "platform/Clock.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/FadeQuad.h"
#include "ui/ScreenQuad.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

// Hooks the host program may fill in. The code here tests each before calling it, so an empty one
// drops its step or takes a fallback.
FrontEndFlow::Services FrontEndFlow::services;
uint32_t FrontEndFlow::movieArchive = 0;
// -1 means no kind: the value at start, after LeaveAll, and when the screen on top belongs to no
// kind.
int32_t FrontEndFlow::currentKind = -1;
int32_t FrontEndFlow::previousKind = -1;
uint8_t FrontEndFlow::introWanted = 1;
// Nonzero plays kFirstMovie, zero kSecondMovie. Leaving a movie kind flips it, so successive
// movies alternate.
uint8_t FrontEndFlow::movieChoice = 1;
uint8_t FrontEndFlow::overLevel = 0;
uint8_t FrontEndFlow::screensOnly = 0;
uint32_t FrontEndFlow::idleStart = 0;
// Decides who steps the movie: Update in a window, PreDraw in full screen. StartFlowMovie also
// picks the movie's target by it, so it must not change while a movie plays.
uint8_t FrontEndFlow::fullScreenMovies = 0;
uint8_t FrontEndFlow::modeChanged = 0;
// Holds a mode to go back to only while modeChanged is set.
int32_t FrontEndFlow::savedMode = -1;
uint8_t FrontEndFlow::continuePressed = 0;
uint32_t FrontEndFlow::continueEntryTick = 0;
uint32_t FrontEndFlow::continuePressTick = 0;
// This flag and the next give the logo's phase: fading in, then neither while it is held, then
// fading out.
uint8_t FrontEndFlow::logoFadingIn = 0;
uint8_t FrontEndFlow::logoFadingOut = 0;
uint32_t FrontEndFlow::logoTick = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
uint8_t FrontEndFlow::commandLineJoin = 0;
// Keeps Advance, which is called again on later updates of the menu level, from asking for a
// second check.
uint8_t FrontEndFlow::versionCheckStarted = 0;
uint32_t FrontEndFlow::versionCheckTick = 0;
uint8_t FrontEndFlow::returnToOnline = 0;
int32_t FrontEndFlow::campaignSide = -1;
uint8_t FrontEndFlow::returnToCampaign = 0;
uint8_t FrontEndFlow::tutorialMode = 0;
uint8_t FrontEndFlow::quitRequested = 0;
void (*FrontEndFlow::quitHook)() = nullptr;
bool (*FrontEndFlow::battleMusicHook)(FrontEndFlow::BattleMusic& out) = nullptr;

namespace {

// ---- the queue ----

struct FlowMessage {
  uint32_t type = 0;
  // Which walk runs the message: ProcessScreenMessages takes those whose state equals its
  // argument.
  uint32_t state = 0;
  FrontEndFlow::Payload payload;
  // Cleared when the message leaves the list, so a walk that still holds the pointer skips it.
  bool queued = true;
  // Its step is running: a walk inside the step leaves it alone.
  bool running = false;
};

struct FlowQueue {
  std::vector<FlowMessage*> messages;  // the head first
  // Records taken off the queue while a walk may still hold them: freed when
  // the outermost walk ends.
  std::vector<FlowMessage*> retired;
  // Depth of walks inside one another, as when a step walks the queue itself.
  uint32_t walks = 0;
};
FlowQueue& TheQueue() {
  static FlowQueue queue;
  return queue;
}

// Takes a message off the list. With no walk running the record is deleted here, so the caller
// must not touch it afterwards.
void RetireMessage(FlowMessage* m) {
  FlowQueue& q = TheQueue();
  m->queued = false;
  std::erase(q.messages, m);
  if (q.walks > 0) q.retired.push_back(m);
  else delete m;
}

// The condition's place in each type's payload: types 0 and 2 have none.
bool HasCondition(uint32_t type, const FrontEndFlow::Payload& p) {
  // A null condition reads as none, so such a message runs at the first walk of its state.
  return type != 0 && type != 2 && p.condition != nullptr;
}

// Runs the type's step; false when it cannot run (the message stays).
bool RunMessageStep(const FlowMessage& m) {
  const FrontEndFlow::Payload& p = m.payload;
  switch (m.type) {
    case 0:
      // Counts as done even without the hook; otherwise the message would stay and be tried again
      // at each walk.
      if (FrontEndFlow::services.deleteSavedGame) FrontEndFlow::services.deleteSavedGame(p.kind);
      return true;
    case 1: FrontEndFlow::Switch(p.kind); return true;
    case 2: {
      UIScreen* screen = ScreenManager::PeekScreen(p.kind);
      // While the kind has no screen the message stays queued and is tried again at the next walk
      // of its state.
      if (!screen) return false;
      screen->PlayTimeline();
      return true;
    }
    case 3: ScreenManager::EnableAllInput(); return true;
    case 4: FrontEndFlow::Leave(); return true;
    case 5: {
      UIScreen* screen = ScreenManager::PeekScreen(p.kind);
      if (!screen) return false;
      InGameInterface::ShowScreen(screen, true);
      return true;
    }
    case 6:
      if (p.action) p.action(p.argument);
      return true;
    // FadeTo queues two more messages. The running walk goes over a copy of the list, so it does
    // not reach them.
    case 7: FrontEndFlow::FadeTo(p.kind); return true;
    case 8:
      if (p.action) p.action(p.argument);
      return true;
    default: return true;
  }
}

// ---- the movies and the overlay ----

Movie* gFlowMovie = nullptr;
ScreenQuad gMovieQuad;
ScreenQuad gOverlayQuad;
float gOverlayAlpha = 0.0f;
bool gFlowMovieEnded = false;

void ReleaseFlowMovie() {
  if (!gFlowMovie) return;
  MoviePlayer::Give(gFlowMovie);  // closes it
  gFlowMovie = nullptr;
}

// Also false after a failed start, which lets Update pass over a movie that could not be opened.
bool MovieOpen() { return gFlowMovie && gFlowMovie->IsOpen(); }

// Takes the screen size anew at each call, so the quad still covers the screen after a change of
// display mode.
void SetOverlay(float alpha) {
  gOverlayAlpha = std::clamp(alpha, 0.0f, 1.0f);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  gOverlayQuad.SetRect(0.0f, 0.0f, float(w), float(h));
  gOverlayQuad.SetColor(Z_Color(0.0f, 0.0f, 0.0f, gOverlayAlpha));
}

void FlowTrace(const char* what, const char* text) {
  if (FrontEndFlow::services.trace) FrontEndFlow::services.trace(what, text);
}

void SetAppState(int32_t state) {
  if (FrontEndFlow::services.setApplicationState) FrontEndFlow::services.setApplicationState(state);
}

// The kind whose registry screen is on top of the interface's stack.
int32_t KindOnTop() {
  UIScreen* top = UIManager::GetTopScreen();
  if (!top) return -1;
  for (int32_t kind = 0; kind < ScreenManager::kKindCount; ++kind)
    if (ScreenManager::PeekScreen(kind) == top) return kind;
  return -1;
}

// Takes a movie player and opens the chosen entry. On failure gFlowMovie stays null, MovieOpen is
// false, and the next Update advances past the movie kind.
void StartFlowMovie() {
  gFlowMovieEnded = false;
  gFlowMovie = MoviePlayer::Take();
  if (!gFlowMovie) return;
  const int32_t entry = FrontEndFlow::movieChoice ? FrontEndFlow::kFirstMovie : FrontEndFlow::kSecondMovie;
  const bool full = FrontEndFlow::fullScreenMovies != 0;
  if (!gFlowMovie->Open(entry, FrontEndFlow::movieArchive, false,
                        full ? Movie::kTargetBackBuffer : Movie::kTargetTexture)) {
    ReleaseFlowMovie();
    return;
  }
  if (full) {
    int32_t mode = -1, current = -1;
    // A new mode is set only if the hook offers one that differs from the current one. savedMode
    // and modeChanged are written only after the change has succeeded, so otherwise Leave has
    // nothing to restore.
    if (FrontEndFlow::services.movieDisplayMode &&
        FrontEndFlow::services.movieDisplayMode(gFlowMovie->width, gFlowMovie->height, mode, current) &&
        mode != current && FrontEndFlow::services.setDisplayMode && FrontEndFlow::services.setDisplayMode(mode)) {
      FrontEndFlow::savedMode = current;
      FrontEndFlow::modeChanged = 1;
    }
    return;
  }
  // In a window: the screen's full height, centred, opaque white.
  int screenWidth = 0, screenHeight = 0;
  Z_Rasterizer::GetScreenSize(screenWidth, screenHeight);
  const float height = float(screenHeight);
  // Keeps the movie's proportions: 640x480 on a 1920x1080 screen gives 1080 * 640 / 480 = 1440
  // wide, with the left edge at (1920 - 1440) / 2 = 240. A height of 0 gives width 0 and avoids
  // the division.
  const float width = gFlowMovie->height ? height * float(gFlowMovie->width) / float(gFlowMovie->height) : 0.0f;
  const float uv[4][2] = {
      {0.0f, gFlowMovie->v}, {gFlowMovie->u, gFlowMovie->v}, {0.0f, 0.0f}, {gFlowMovie->u, 0.0f}};
  gMovieQuad.texture = gFlowMovie->texture;
  gMovieQuad.SetRect((float(screenWidth) - width) * 0.5f, 0.0f, width, height, uv);
  gMovieQuad.SetColor(Z_Color(0xFFFFFFFFu));
  // The movie's first picture at once.
  if (!gFlowMovie->Step()) gFlowMovieEnded = true;
}

// Kind 61: a fade from black over 750 ms; after the press a fade to black,
// then on.
void ContinueFadeStep(uint32_t now) {
  using F = FrontEndFlow;
  FrontEndCursor::Update(now);
  if (!F::continuePressed) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps. The factor is
    // 1/750, so 375 ms after entry the overlay stands at 1 - 0.5 = 0.5.
    const uint32_t e = now - F::continueEntryTick;
    SetOverlay(e < 750 ? 1.0f - float(e) * 0.0013333333f : 0.0f);
    return;
  }
  // continuePressTick must be set together with continuePressed. Left at the 0 that GoTo stores,
  // the elapsed time would be the whole tick count and the fade would be cut short.
  const uint32_t e = now - F::continuePressTick;
  if (e > 749) {
    F::continuePressTick = 0;
    F::continuePressed = 0;
    F::Advance();
    return;
  }
  SetOverlay(float(e) * 0.0013333333f);
}

// Kind 64: 750 ms in from black, 3000 ms held, 750 ms out to black, then on.
void LogoStep(uint32_t now) {
  using F = FrontEndFlow;
  // Each phase restarts logoTick at the frame that ends the one before, so e counts within the
  // phase and the whole takes at least 750 + 3000 + 750 = 4500 ms.
  const uint32_t e = now - F::logoTick;
  if (F::logoFadingIn) {
    if (e < 750) {
      SetOverlay(1.0f - float(e) * 0.0013333333f);
      return;
    }
    F::logoFadingIn = F::logoFadingOut = 0;
    F::logoTick = now;
    SetOverlay(0.0f);
    return;
  }
  if (!F::logoFadingOut) {
    if (e >= 3000) {
      F::logoFadingOut = 1;
      F::logoTick = now;
    }
    SetOverlay(0.0f);
    return;
  }
  if (e < 750) {
    SetOverlay(float(e) * 0.0013333333f);
    return;
  }
  F::logoFadingIn = F::logoFadingOut = 0;
  F::logoTick = 0;
  F::Advance();
}

bool IsMovieKind(int32_t kind) { return kind == FrontEndFlow::kIntroMovie || kind == FrontEndFlow::kAttractMovie; }

// Leaving kContinue releases the cursor, so it is asked for again here; Create keeps one that
// exists. If none can be had, the kind still shows.
void ShowAndCursor(int32_t kind, bool hidden) {
  FrontEndFlow::ShowKindScreen(kind);
  FrontEndCursor::Create();
  FrontEndCursor::SetHidden(hidden);
}

}  // namespace

// Start ticks and the times compared with them must both come from here, since the hook may count
// differently from the platform's clock.
uint32_t FrontEndFlow::Now() { return services.now ? services.now() : platform::TickCountMs(); }

float FrontEndFlow::OverlayAlpha() { return gOverlayAlpha; }

// ---------------------------------------------------------------------------
// The queue

bool FrontEndFlow::QueueScreenMessage(const Payload& payload, uint32_t type, uint32_t mode) {
  if (type > 8) return false;
  auto* m = new FlowMessage;
  m->type = type;
  m->payload = payload;
  m->state = mode;
  // kDerive sorts the message: kImmediate for type 2, kWaiting with a condition, else kPending. An
  // explicit mode is kept as given, and a condition is still tested when the message's walk comes.
  if (mode == kDerive) {
    m->state = kPending;
    if (HasCondition(type, payload)) m->state = kWaiting;
    if (type == 2) m->state = kImmediate;
  }
  FlowQueue& q = TheQueue();
  // New messages go to the head, so of two queued together for the same state the later one runs
  // first. TransitionTo, FadeTo and MenuRequestStep depend on this order.
  q.messages.insert(q.messages.begin(), m);
  return true;
}

// The one context goes to both the action and its condition. QueueActionWithArgument is for an
// argument that the condition does not receive.
void FrontEndFlow::QueueAction(Action action, Condition condition, uint32_t mode, void* context) {
  Payload p;
  p.action = action;
  p.argument = context;
  p.condition = condition;
  p.conditionContext = context;
  QueueScreenMessage(p, kRunAction, mode);
}

void FrontEndFlow::QueueActionWithArgument(Action action, void* argument, Condition condition, uint32_t mode) {
  Payload p;
  p.action = action;
  p.argument = argument;
  p.condition = condition;
  QueueScreenMessage(p, kRunActionWithArgument, mode);
}

void FrontEndFlow::QueueFadeTo(int32_t kind, Condition condition, uint32_t mode, void* conditionContext) {
  Payload p;
  p.kind = kind;
  p.condition = condition;
  p.conditionContext = conditionContext;
  QueueScreenMessage(p, kFadeToKind, mode);
}

void FrontEndFlow::QueuePlayTimeline(int32_t kind, uint32_t mode) {
  Payload p;
  p.kind = kind;
  QueueScreenMessage(p, kPlayTimeline, mode);
}

// Runs the messages of one state, head first. It goes over a copy of the list, so a step may
// queue, discard or walk again without upsetting the loop; what a step queues is not in the copy.
void FrontEndFlow::ProcessScreenMessages(uint32_t state) {
  FlowQueue& q = TheQueue();
  const std::vector<FlowMessage*> walk = q.messages;
  ++q.walks;
  for (FlowMessage* m : walk) {
    // A step before may have run or discarded it.
    if (!m->queued || m->running || m->state != state) continue;
    // Tested just before the step, so an earlier step in the same walk can still change the
    // answer.
    if (HasCondition(m->type, m->payload) && !m->payload.condition(m->payload.conditionContext)) continue;
    m->running = true;
    // The record outlives its own step even if that step clears the queue, because RetireMessage
    // only sets records aside while walks is above 0.
    const bool ran = RunMessageStep(*m);
    m->running = false;
    if (!ran) continue;
    // The step may have taken it off itself (a discard, a clear).
    if (m->queued) RetireMessage(m);
  }
  // An inner walk must not free anything: the outer walk's copy may still point to those records.
  if (--q.walks == 0) {
    for (FlowMessage* m : q.retired) delete m;
    q.retired.clear();
  }
}

void FrontEndFlow::DiscardPendingMessages() {
  // Copied because RetireMessage erases from the list. Waiting and immediate messages stay queued.
  const std::vector<FlowMessage*> all = TheQueue().messages;
  for (FlowMessage* m : all)
    if (m->state == kPending) RetireMessage(m);
}

void FrontEndFlow::ClearMessages() {
  const std::vector<FlowMessage*> all = TheQueue().messages;
  for (FlowMessage* m : all) RetireMessage(m);
}

uint32_t FrontEndFlow::QueuedCount() { return uint32_t(TheQueue().messages.size()); }

bool FrontEndFlow::MessageAt(uint32_t index, uint32_t& type, uint32_t& state) {
  const FlowQueue& q = TheQueue();
  // Index 0 is the head, the message queued last. Past the end, type and state are left untouched.
  if (index >= q.messages.size()) return false;
  type = q.messages[index]->type;
  state = q.messages[index]->state;
  return true;
}

bool FrontEndFlow::NoFadeRunning(void*) { return !FadeQuad::Global().fading; }

bool FrontEndFlow::TimelineStopped(void* screen) {
  // A null screen counts as stopped, so leaving a kind that has no screen is not held up.
  return !screen || !static_cast<UIScreen*>(screen)->IsTimelinePlaying();
}

// ---------------------------------------------------------------------------
// State changes

void FrontEndFlow::KindClass(int32_t kind, uint8_t& level, uint8_t& screens) {
  level = screens = 0;
  // At most one flag is set, and both stay 0 for a kind out of range. For example, 14 gives level
  // 1, 20 gives screens 1 and 22 gives neither.
  if (kind < 0 || kind > 64) return;
  if (kind == 7 || kind == 8 || kind == 10 || (kind >= 12 && kind <= 18) || kind == 27 || (kind >= 29 && kind <= 32) ||
      kind == 34) {
    level = 1;
    return;
  }
  if (kind == 11 || (kind >= 21 && kind <= 26) || (kind >= 49 && kind <= 60)) return;
  screens = 1;
}

void FrontEndFlow::UpdateFrameModeFlags() { KindClass(currentKind, overLevel, screensOnly); }

void FrontEndFlow::ShowKindScreen(int32_t kind) { InGameInterface::ShowScreen(ScreenManager::GetScreen(kind), true); }

// Adds a kind without leaving the old one, whose screen stays beneath; Switch is the way to
// replace it. previousKind and currentKind change before the entry work, so a screen shown here
// already finds itself current.
void FrontEndFlow::GoTo(int32_t kind) {
  if (kind < 0 || kind > 64) return;
  previousKind = currentKind;
  currentKind = kind;
  const uint32_t now = Now();
  switch (kind) {
    case kIntroMovie: StartFlowMovie(); break;
    case kAttractMovie:
      // A fade of 0 ms sets its value at once, which lifts the black left by FadeTo before the
      // movie begins.
      FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
      InGameInterface::frontEndMode = 1;
      GameAudio::StopMusic(1.0f);
      GameAudio::MuteSoundEffects(true, 0.5f);
      StartFlowMovie();
      break;
    case kMenuLevel: LoadMenuScene(); break;
    case kMainMenu:
      ShowAndCursor(kind, false);
      idleStart = now;
      // The first player makes a profile before anything else.
      if (services.profileExists && !services.profileExists()) GoTo(kNewProfile);
      break;
    case kCampaignMap: ShowKindScreen(kind); break;
    // Over a battle as well as over the menus: the menus' keys and mouse.
    case kCredits:
    case kMissionStory:
      InputContextStack::Push(InputContextStack::kMenus);
      ShowKindScreen(kind);
      break;
    case kMultiplayerMenu:
    case kNetworkGame:
    case kStagingRoom:
      // The session returns to local play first: reopening it stops the turn
      // clock the entry step starts and forgets the handler the menu's show
      // installs.
      if (kind == kMultiplayerMenu) SetNetworkMode(0);
      ShowKindScreen(kind);
      if (services.networkKindEntry) services.networkKindEntry(kind);
      break;
    case kContinue:
      ShowAndCursor(kind, false);
      continuePressTick = 0;
      continueEntryTick = now;
      continuePressed = 0;
      SetOverlay(1.0f);
      break;
    case kExitFirst:
    case kExitLast:
      ShowKindScreen(kind);
      FrontEndCursor::SetHidden(true);
      // Black at once, then clear over kFadeMs: the first call gives the second its starting
      // value.
      FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 1.0f, 0);
      FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 0.0f, kFadeMs);
      break;
    case kLogo:
      ShowKindScreen(kind);
      logoFadingIn = 1;
      logoFadingOut = 0;
      logoTick = now;
      SetOverlay(1.0f);
      break;
    default:
      if (ScreenManager::PeekScreen(kind)) ShowKindScreen(kind);
      break;
  }
  // A nested GoTo, as for a missing profile, has by now moved on to another kind and traced that
  // one, so the outer call stays silent.
  if (services.trace && currentKind == kind) {
    char text[80];
    std::snprintf(text, sizeof text, "kind %d %s", kind, ScreenManager::ClassName(kind));
    services.trace("front end", text);
  }
}

// Undoes what GoTo did for the current kind, so a kind given its own entry work there needs the
// counterpart here. Afterwards currentKind follows the interface's stack, and the kind beneath
// becomes current again.
void FrontEndFlow::Leave() {
  const int32_t kind = currentKind;
  switch (kind) {
    case kStart:
    case kMenuLevel:
    case 11:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 29: break;
    case kIntroMovie:
    case kAttractMovie:
      ReleaseFlowMovie();
      movieChoice ^= 1;
      if (modeChanged) {
        modeChanged = 0;
        if (services.setDisplayMode) services.setDisplayMode(savedMode);
      }
      // Answers the mute GoTo sets for the attract movie; the intro's entry mutes nothing.
      if (kind == kAttractMovie && services.applySoundEffectMute) services.applySoundEffectMute(0.5f);
      break;
    case kMainMenu:
      UIManager::PopScreen();
      idleStart = 0;
      break;
    case kCredits:
    case kMissionStory:
      // Matches the Push in GoTo. Without it the menus' context would stay on the stack after the
      // screen has gone.
      InputContextStack::Pop();
      UIManager::PopScreen();
      break;
    case kContinue:
      FrontEndCursor::SetHidden(true);
      FrontEndCursor::Release();
      UIManager::PopScreen();
      break;
    default:
      if (kind >= 0 && kind <= 64) UIManager::PopScreen();
      break;
  }
  previousKind = kind;
  currentKind = KindOnTop();
}

void FrontEndFlow::LeaveAll() {
  // Each Leave pops at most one screen: the stack bounds the walk.
  for (uint32_t guard = UIManager::ScreenCount() + 2; currentKind != -1 && guard > 0; --guard) Leave();
  // Some kinds pop nothing and can still be current when the guard runs out, so the flow is set to
  // none regardless.
  currentKind = -1;
}

// Replaces the current kind and looks after the backdrop: it comes up on entering the class of
// kinds marked overLevel, stays between two of them and goes on leaving the class.
void FrontEndFlow::Switch(int32_t kind) {
  const int32_t old = currentKind;
  const uint8_t oldOverLevel = overLevel;
  Leave();
  uint8_t newOverLevel = 0, newScreensOnly = 0;
  KindClass(kind, newOverLevel, newScreensOnly);
  // Leave has set currentKind to whatever lies on top. The old kind is put back for the next GoTo
  // to record as previous, and for the second Leave below.
  currentKind = old;
  if (newOverLevel) {
    if (!oldOverLevel) {
      // Goes up before the new kind so as to lie beneath it. The GoTo further down then records
      // kBackdrop as the previous kind.
      GoTo(kBackdrop);
      GameAudio::ClearMusicPlaylist();
      if (GameAudio::IsInitialised()) GameAudio::AddToMusicPlaylist(kMenuTheme);
      GameAudio::StartMusic(1.0f, 1.0f);
    }
    InGameInterface::frontEndMode = 1;
  } else if (oldOverLevel) {
    // The first Leave took off the menu. This one handles the same kind again, and for a kind that
    // pops its screen that removes the backdrop beneath.
    Leave();
  }
  GoTo(kind);
  // The flags follow currentKind, which a nested GoTo may have moved on from the kind asked for.
  UpdateFrameModeFlags();
}

// Moves on from the kinds that end by themselves: intro, logo, start, menu level, main menu in
// turn, while the attract movie goes straight back to the main menu. For other kinds it does
// nothing.
void FrontEndFlow::Advance() {
  switch (currentKind) {
    case kStart: Switch(kMenuLevel); break;
    case kIntroMovie: Switch(kLogo); break;
    case kAttractMovie: Switch(kMainMenu); break;
    case kContinue: Switch(kLogo); break;
    case kLogo: Switch(kStart); break;
    case kMenuLevel:
      if (commandLineGame) {
        if (!versionCheckStarted) {
          versionCheckStarted = 1;
          versionCheckTick = Now();
          // No check to run: as a check that found no newer version.
          if (!services.startVersionCheck || !services.startVersionCheck()) OnStartupVersionCheck(5);
        }
        // While the check is out, later calls end here and the flow stays on the menu level.
        break;
      }
      if (returnToOnline && services.onlineLoggedIn && services.onlineLoggedIn()) {
        ReenterOnline();
        break;
      }
      if (returnToCampaign) {
        FrontEndCursor::Create();
        FrontEndCursor::SetHidden(false);
        Switch(tutorialMode ? kTutorials : kCampaignMap);
        // Good for one return: the next arrival on the menu level goes to the main menu again.
        returnToCampaign = 0;
        break;
      }
      Switch(kMainMenu);
      break;
    default: break;
  }
}

// Plays the current screen's timeline with input off; once it has stopped, a walk enables input
// and then switches, in that order because the input message was queued last.
void FrontEndFlow::TransitionTo(int32_t kind) {
  UIScreen* screen = ScreenManager::PeekScreen(currentKind);
  if (screen) screen->PlayTimeline();
  Payload p;
  p.kind = kind;
  p.condition = &TimelineStopped;
  p.conditionContext = screen;
  QueueScreenMessage(p, kSwitchTo, kDerive);
  QueueScreenMessage(p, kEnableInput, kDerive);
  ScreenManager::DisableAllInput();
}

// Works as TransitionTo does, but nothing replaces the screen: Leave makes the kind beneath
// current.
void FrontEndFlow::CloseCurrentScreen() {
  if (currentKind == -1) return;
  UIScreen* screen = ScreenManager::PeekScreen(currentKind);
  if (screen) screen->PlayTimeline();
  Payload p;
  p.condition = &TimelineStopped;
  p.conditionContext = screen;
  QueueScreenMessage(p, kLeaveKind, kDerive);
  QueueScreenMessage(p, kEnableInput, kDerive);
  ScreenManager::DisableAllInput();
}

// Fades to black, then switches and enables input, the switch coming first because it was queued
// last. The condition is asked again after the switch, so a fade the new kind starts, like that of
// the exit kinds, keeps input off until it is over.
void FrontEndFlow::FadeTo(int32_t kind) {
  Payload p;
  p.kind = kind;
  p.condition = &NoFadeRunning;
  QueueScreenMessage(p, kEnableInput, kDerive);
  QueueScreenMessage(p, kSwitchTo, kDerive);
  FadeQuad& fade = FadeQuad::Global();
  // The messages are already queued, but no walk comes before these two calls, so the condition
  // first sees the fade under way.
  fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, 0);
  fade.StartFade(0.0f, 0.0f, 0.0f, 1.0f, kFadeMs);
  ScreenManager::DisableAllInput();
}

void FrontEndFlow::FadeIn() {
  FadeQuad& fade = FadeQuad::Global();
  // An earlier fade is marked as over first, and the new one then begins from full black.
  fade.fading = false;
  fade.StartFade(0.0f, 0.0f, 0.0f, 1.0f, 0);
  fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, kFadeMs);
  ScreenManager::DisableAllInput();
  Payload p;
  p.condition = &NoFadeRunning;
  QueueScreenMessage(p, kEnableInput, kDerive);
}

// ---------------------------------------------------------------------------
// Per frame and input

void FrontEndFlow::Update() {
  ScreenManager::RegisterScreens();
  // Brought up to date before anything can switch, because Switch reads overLevel as the class of
  // the kind it leaves.
  UpdateFrameModeFlags();
  const uint32_t now = Now();
  FrontEndCursor::Update(now);
  switch (currentKind) {
    case kStart: Advance(); break;
    case kIntroMovie:
    case kAttractMovie:
      // This also covers a movie that failed to open and one that PreDraw released at its end.
      if (!MovieOpen() || gFlowMovieEnded) {
        Advance();
      } else if (!fullScreenMovies && !gFlowMovie->Step()) {
        gFlowMovieEnded = true;
        Advance();
      }
      break;
    case kMenuLevel:
      if (commandLineGame && versionCheckStarted && now - versionCheckTick > kVersionCheckWaitMs) {
        // A check that never answers: as one that found no newer version.
        FlowTrace("front end", "version check unanswered");
        // Starting the game clears commandLineGame, so the time-out cannot fire again on the next
        // update.
        OnStartupVersionCheck(5);
      } else if (!services.levelLoading || !services.levelLoading()) {
        // Called on update after update once the level is loaded, so Advance must bear repeated
        // calls while the version check is out.
        Advance();
      }
      break;
    case kMainMenu:
      FrontEndCursor::Update(now);
      if (InGameInterface::IsMessageBoxShown()) {
        idleStart = now;
      } else if (now - idleStart > kAttractIdleMs) {
        // Restarted so that the updates during the fade do not ask for a second one.
        idleStart = now;
        FadeTo(kAttractMovie);
      }
      break;
    case kCampaignMap:
    case kMultiplayerMenu:
    case kNetworkGame:
    case kStagingRoom: FrontEndCursor::Update(now); break;
    case kContinue: ContinueFadeStep(now); break;
    case kLogo: LogoStep(now); break;
    default: break;
  }
  // Comes last so that conditions see what this update did, such as a fade just begun. Pending and
  // immediate messages are not run here.
  if (QueuedCount() > 0) ProcessScreenMessages(kWaiting);
}

void FrontEndFlow::PreDraw() {
  if (!fullScreenMovies) return;
  ScreenManager::RegisterScreens();
  UpdateFrameModeFlags();
  FrontEndCursor::Update(Now());
  if (!IsMovieKind(currentKind) || !MovieOpen()) return;
  // The movie draws itself on the back buffer; at its end it goes, and the
  // next update moves on.
  if (!gFlowMovie->Step()) {
    gFlowMovieEnded = true;
    // Leave then finds no movie to release, but still restores the display mode and flips
    // movieChoice.
    ReleaseFlowMovie();
  }
}

void FrontEndFlow::Draw(int32_t pass) {
  if (pass != 0 && pass != 1) return;
  switch (currentKind) {
    case kIntroMovie:
    // No cursor over a movie. In a window its picture is queued by QueueMovieQuad.
    case kAttractMovie: break;
    case kContinue:
      ScreenQuad::Queue(&gOverlayQuad);
      FrontEndCursor::Draw();
      break;
    case kLogo: ScreenQuad::Queue(&gOverlayQuad); break;
    default: FrontEndCursor::Draw(); break;
  }
}

void FrontEndFlow::QueueMovieQuad() {
  if (IsPlayingMovie() && !fullScreenMovies) ScreenQuad::Queue(&gMovieQuad);
}

bool FrontEndFlow::IsPlayingMovie() { return IsMovieKind(currentKind) && MovieOpen(); }

void FrontEndFlow::OnUserActivity() {
  if (currentKind == kMainMenu) idleStart = Now();
}

// On the main menu a press only counts as activity; on a movie it moves on just as the movie's own
// end does.
void FrontEndFlow::OnPressSkip() {
  if (currentKind == kMainMenu) idleStart = Now();
  if (IsMovieKind(currentKind)) Advance();
}

void FrontEndFlow::OnCharSkip(uint32_t character) {
  if (currentKind == kMainMenu) idleStart = Now();
  // 32 is the space character; other characters leave the movie running.
  if (character == 32 && IsMovieKind(currentKind)) Advance();
}

// ---------------------------------------------------------------------------
// Start and end

void FrontEndFlow::Start() {
  ScreenManager::RegisterScreens();
  if (services.setStartSpeed) services.setStartSpeed(4);
  InGameInterface::inputEnabled = 1;
  // The front end takes the menus' input context, movies and all.
  InputContextStack::Reset(InputContextStack::kMenus);
  if (introWanted && !commandLineGame) {
    GoTo(kIntroMovie);
  } else {
    FadeQuad::Global().StartFade(0.0f, 0.0f, 0.0f, 0.0f, kFadeMs);
    previousKind = currentKind;
    // Set directly and not through GoTo. The next Update advances from kStart to the menu level,
    // whose entry loads the scene.
    currentKind = kStart;
    FlowTrace("front end", "kind 3 ");
  }
  // Cleared even when the movie was passed over, so a later Start goes by way of kStart.
  introWanted = 0;
}

void FrontEndFlow::Shutdown(bool releaseScreens) {
  ScreenManager::RegisterScreens();
  overLevel = screensOnly = 0;
  if (releaseScreens) {
    ScreenManager::ReleaseAll();
    LevelList::Free();
  }
  FrontEndCursor::Release();
  // (Files in the program's folder are never deleted here: the game writes
  // nothing there, so whatever matches is the user's.)
  switch (currentKind) {
    // These kinds unload the level and empty the flow, which ends with currentKind at -1.
    case 8:
    case kCampaignMap:
    case kStagingRoom:
    case 44:
    case kTutorials:
      if (services.unloadLevel) services.unloadLevel();
      LeaveAll();
      break;
    // These ask for application state 15 and leave currentKind as it is. ExitScreen's last step
    // arrives here with kExitLast.
    case kQuitConfirm:
    case kExitFirst:
    case kExitLast:
      if (services.unloadLevel) services.unloadLevel();
      SetAppState(15);
      break;
    default: break;
  }
}

void FrontEndFlow::Quit() {
  if (quitHook) quitHook();
}

// ---------------------------------------------------------------------------
// Battle start and return

void FrontEndFlow::LoadMenuScene() {
  if (services.prepareMenuScene) services.prepareMenuScene();
  SetAppState(4);
}

// Hands a local battle over in a fixed order: session to local play, game prepared, front end
// taken down, then the new application state. A null level or script is passed on as empty text.
void FrontEndFlow::StartLocalGame(const char* level, const char* script, int32_t side) {
  overLevel = screensOnly = 0;
  SetNetworkMode(0);
  // The computer player takes side 1 against side 2, else side 2.
  if (services.prepareLocalGame)
    services.prepareLocalGame(level ? level : "", script ? script : "", side, side == 2 ? 1 : 2);
  // The front end goes before the battle's interface comes.
  Shutdown(true);
  InGameInterface::inputEnabled = 0;
  GameAudio::MuteSoundEffects(false, 0.0f);
  SetAppState(6);
}

bool FrontEndFlow::SetNetworkMode(int32_t mode, bool begin) {
  // Nothing is reopened when the mode is already set, and begin then has no effect.
  if (MultiplayerSession::Mode() == mode) return true;
  return MultiplayerSession::SetMode(mode, false, begin);
}

namespace {
// The session's answer to the start-up check; a late answer, after the wait
// gave up or the game started, changes nothing.
void OnStartupSessionEvent(int32_t kind, int32_t, int32_t, void*) {
  // commandLineGame is cleared once the game starts or is turned away, which is how a late answer
  // is recognised. Kinds outside 5 to 7 leave the handler in place.
  if (kind < 5 || kind > 7 || !FrontEndFlow::commandLineGame) return;
  // Removed before the result is acted on, since screens opened from there may install a handler
  // of their own.
  MultiplayerSession::ClearEventHandler();
  char line[48];
  std::snprintf(line, sizeof line, "version check answered %d", int(kind));
  FlowTrace("front end", line);
  FrontEndFlow::OnStartupVersionCheck(kind);
}
}  // namespace

bool FrontEndFlow::StartStartupVersionCheck() {
  // In place before the check starts, so an answer that comes at once is not lost.
  MultiplayerSession::SetEventHandler(&OnStartupSessionEvent, nullptr);
  if (MultiplayerSession::CheckVersion()) return true;
  MultiplayerSession::ClearEventHandler();
  return false;
}

void FrontEndFlow::TakeHostProfileSettings() {
  // Works on a copy, so fields not named here keep their values, as do the three choices when
  // there is no current profile. The time limit is derived in either case.
  NetworkGameSetup setup = NetworkGameSetup::Get();
  if (const PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
    setup.gameType = uint32_t(p->setup.values[ProfileSetupPrefs::kGameType]);
    setup.fateAcquisition = uint32_t(p->setup.values[ProfileSetupPrefs::kFate]);
    setup.startingResources = uint32_t(p->setup.values[ProfileSetupPrefs::kResources]);
  }
  setup.timeLimitMinutes = setup.gameType == kTimedGameType ? kHostTimeLimitMinutes : NetworkGameSetup::kNoTimeLimit;
  NetworkGameSetup::Set(setup);
}

void FrontEndFlow::OnStartupVersionCheck(int32_t result) {
  // On 6 or 7 the request is dropped for the main menu. A value outside 5 to 7 changes nothing,
  // which leaves the wait to Update's time-out.
  if (result == 5) StartCommandLineNetworkGame();
  else if (result == 6 || result == 7) {
    commandLineGame = 0;
    Switch(kMainMenu);
  }
}

void FrontEndFlow::StartCommandLineNetworkGame() {
  // Read before the flags are cleared. Clearing them this early keeps Update and Advance from
  // starting the game a second time.
  const bool join = commandLineJoin != 0;
  commandLineGame = 0;
  commandLineJoin = 0;
  InGameInterface::FadeConsoleOut();
  FrontEndCursor::Create();
  FrontEndCursor::SetHidden(false);
  // A missing hook counts as a failed start.
  const bool started = services.startCommandLineGame && services.startCommandLineGame(join);
  if (!started) {
    // No session (no free port): the menus, as without the command line.
    FlowTrace("front end", "command-line game not started");
    Switch(kMainMenu);
    return;
  }
  // The menus' level, loaded as a battle, left the interface deaf: the
  // network screens take the player's clicks.
  InGameInterface::inputEnabled = 1;
  if (!join) {
    Switch(kStagingRoom);
    return;
  }
  // The browser comes up and joins the command line's address at once.
  Switch(kNetworkGame);
  NetworkGameScreen::commandLineStart = 1;
  if (NetworkGameScreen* browser = NetworkGameScreen::Instance()) browser->CommandLineStart();
}

void FrontEndFlow::ReenterOnline() {
  FrontEndCursor::SetHidden(false);
  ScreenManager::DisableAllInput();
  // The battle's players leave the slots; the hub opens on its lobby.
  if (LeaveOnlinePlay::services.resetSlots) LeaveOnlinePlay::services.resetSlots();
  SetAppState(2);
  MultiplayerSession::gameMode = OnlineStagingScreen::kInternetGame;
  SetNetworkMode(2, false);
  // After the reopen, which forgets requests made before it.
  MultiplayerSession::RequestInGame(false);
  // Set before the Switch, which is what shows the hub.
  OnlineHubScreen::showLobby = 1;
  Switch(kOnlineHub);
}

bool FrontEndFlow::IsMusicStopped(void*) { return !GameAudio::IsMusicPlaying(); }

void FrontEndFlow::StartBattleMusic(bool missionScript) {
  // A mission's script chooses its own music.
  if (missionScript) return;
  GameAudio::ClearMusicPlaylist();
  BattleMusic chosen;
  // The hook may choose the themes. With no hook, a refusal or a count of 0, the fixed
  // kBattlePieces play unshuffled.
  if (battleMusicHook && battleMusicHook(chosen) && chosen.count > 0) {
    // At most 32 entries are read whatever count says, and a theme outside 0 to kLastTheme, such
    // as -1, is passed over.
    for (uint32_t i = 0; i < chosen.count && i < 32; ++i)
      if (chosen.themes[i] >= 0 && chosen.themes[i] <= kLastTheme) GameAudio::AddToMusicPlaylist(chosen.themes[i]);
    GameAudio::SetMusicShuffle(chosen.shuffle);
    GameAudio::StartMusic(chosen.volume, 5.0f);
    return;
  }
  for (int32_t piece : kBattlePieces) GameAudio::AddToMusicPlaylist(piece);
  GameAudio::SetMusicShuffle(false);
  GameAudio::StartMusic(1.0f, 5.0f);
}

// Fills the box before showing it, and GoTo lays it over the current kind, which stays on the
// stack beneath. If the kind's screen is of another class nothing is shown and onClose is not
// called.
void FrontEndFlow::ShowFrontEndMessage(int32_t textId, int32_t titleTextId, Action onClose, void* context) {
  OnlineMessageScreen* box = dynamic_cast<OnlineMessageScreen*>(ScreenManager::GetScreen(kFrontEndMessage));
  if (!box) return;
  box->SetText(textId);
  box->SetTitle(titleTextId);
  box->SetCallback(onClose, context);
  // Queued rather than played here, so the timeline starts at a kImmediate walk, once GoTo has
  // shown the box.
  QueuePlayTimeline(kFrontEndMessage, kImmediate);
  GoTo(kFrontEndMessage);
}

// Takes finished text for the body, with the title still given by id.
void FrontEndFlow::ShowFrontEndMessage(const Z_String& text, int32_t titleTextId, Action onClose, void* context) {
  OnlineMessageScreen* box = dynamic_cast<OnlineMessageScreen*>(ScreenManager::GetScreen(kFrontEndMessage));
  if (!box) return;
  box->SetReadyText(text);
  box->SetTitle(titleTextId);
  box->SetCallback(onClose, context);
  QueuePlayTimeline(kFrontEndMessage, kImmediate);
  GoTo(kFrontEndMessage);
}

// The reverse case: the body by id and the title as finished text.
void FrontEndFlow::ShowFrontEndMessageText(int32_t textId, const Z_String& title, Action onClose, void* context) {
  OnlineMessageScreen* box = dynamic_cast<OnlineMessageScreen*>(ScreenManager::GetScreen(kFrontEndMessage));
  if (!box) return;
  box->SetText(textId);
  box->SetTitleText(title);
  box->SetCallback(onClose, context);
  QueuePlayTimeline(kFrontEndMessage, kImmediate);
  GoTo(kFrontEndMessage);
}

// ---------------------------------------------------------------------------
// The HUD's menu requests

bool FrontEndFlow::ChatPanelNotSliding(void*) { return !services.chatPanelSliding || !services.chatPanelSliding(); }

bool FrontEndFlow::ChatPanelHidden(void*) {
  UIScreen* panel = ScreenManager::PeekScreen(55);
  // A panel still sliding out does not count as hidden, so callers wait for the end of the slide.
  // No panel at all does count.
  return ChatPanelNotSliding() && (!panel || !UIManager::IsScreenShown(panel) || panel->IsHidden());
}

void FrontEndFlow::EnableInterface(void*) { InGameInterface::inputEnabled = 1; }

namespace {

// The step the HUD queues, with the opening it asked for as its argument.
void MenuRequestStep(void* opening) {
  using F = FrontEndFlow;
  // Undoes the cast in RequestMenuFromHud: the argument is a function's address carried as a void
  // pointer.
  const auto open = reinterpret_cast<F::Action>(opening);
  if (F::services.tooltipStep) F::services.tooltipStep();
  if (F::ChatPanelHidden()) {
    // Nothing holds the opening back, yet it goes through the queue and so runs after this step,
    // at a kImmediate walk.
    F::QueueAction(open, nullptr, F::kImmediate);
    InGameInterface::inputEnabled = 1;
    return;
  }
  if (F::services.slideChatPanelOut) F::services.slideChatPanelOut();
  F::QueueAction(open, &F::ChatPanelHidden, F::kDerive);
  // Queued last and so run first: once the panel is hidden, interface input is back on before the
  // menu opens.
  F::QueueAction(&F::EnableInterface, &F::ChatPanelHidden, F::kDerive);
}

// Uses GoTo and not Switch, so what is on the stack stays beneath. The menus' input context is
// pushed here because GoTo pushes one only for the credits and the mission story.
void OpenInGameKind(int32_t kind) {
  if (FrontEndFlow::services.clearCameraInput) FrontEndFlow::services.clearCameraInput();
  FrontEndFlow::GoTo(kind);
  InGameInterface::consoleShown = 0;
  InputContextStack::Push(InputContextStack::kMenus);
}

}  // namespace

// Holds the request until the chat panel is at rest, whichever way it was sliding. MenuRequestStep
// then sees whether it is open and has to slide out first.
void FrontEndFlow::RequestMenuFromHud(Action opening) {
  QueueActionWithArgument(&MenuRequestStep, reinterpret_cast<void*>(opening), &ChatPanelNotSliding, kDerive);
}

void FrontEndFlow::OpenGameMenuFromHud(void*) { OpenInGameKind(kGameMenu); }

void FrontEndFlow::OpenMissionLogFromHud(void*) {
  // Once quitQuested is no longer the case matters little here: with quitRequested set the log
  // stays shut, while the game menu has no such test.
  if (quitRequested) return;
  OpenInGameKind(kMissionLog);
}
