/*
 * Starts a local battle in a fixed order: the installed writer must accept the setup first, and
 * only then does the front end shut down and the battle's interface, sound and application state
 * take over.
 */
#include "frontend/LocalGameSetup.h"

#include "audio/GameAudio.h"
#include "frontend/FrontEndFlow.h"
#include "hud/InGameInterface.h"
#include "units/Unit.h"

bool (*LocalGameSetup::apply)(const LocalGameSetup& setup) = nullptr;

bool LocalGameSetup::Start(const LocalGameSetup& setup) {
  if (!apply) return false;
  FrontEndFlow::overLevel = FrontEndFlow::screensOnly = 0;
  FrontEndFlow::SetNetworkMode(0);
  if (!apply(setup)) return false;
  Unit::SetDamageEnabled(true);
  // The front end goes before the battle's interface comes.
  FrontEndFlow::Shutdown(true);
  InGameInterface::Reset();
  InGameInterface::inputEnabled = 0;
  GameAudio::MuteSoundEffects(false, 0.0f);
  if (FrontEndFlow::services.setApplicationState) FrontEndFlow::services.setApplicationState(6);
  return true;
}
