#pragma once
#include <cstdint>

// The game's side of the battle's results: the state that shows them once
// the end was confirmed, and what the statistics window asks of the setup,
// the clock and the shell (play again, watch the recording, the battle's end
// after the leave fade).
namespace StatisticsHooks {

void Install();
// The mission the mission script declared (-1 none): the completed-mission
// record keys on it.
extern int32_t currentMissionNumber;
// The results state's frame: the end windows built and the main window shown
// on its first frame, then the interface's screens each frame.
void ResultsFrame();
// Set when the battle leaves the results state (the next one shows afresh).
void ResetResults();

}  // namespace StatisticsHooks
