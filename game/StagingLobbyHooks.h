#pragma once

// The game's side of the staging room and the settings dialog: their view of
// the game setup, the lobby's senders and the host's own map check.
namespace StagingLobbyHooks {

void Install();

}  // namespace StagingLobbyHooks
