#pragma once

// What the game camera asks of the battle: the unit it follows, the ground's
// height, the refresh after an immediate move, the profile's rotation option.
namespace GameCameraHooks {
void Install();
}
