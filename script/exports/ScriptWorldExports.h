#pragma once
// What the building, object and player export families share.
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

class Building;
class Z_ModelInstance;

namespace script_exports {
// The animation procedure of buildings and objects: set below setCount and
// present on the model; an explicit variant of the set starts unless that set
// and variant already play; otherwise the set starts with its chosen variant
// (a weighted draw when the set asks for one) unless it already plays.
void PlayAnimationOf(Z_ModelInstance& model, int32_t set, int32_t variant, int32_t setCount);
// The handles of the player's buildings, taken before any of them changes.
std::vector<ObjectHandle> BuildingHandlesOf(int32_t player);
// The building's visual is known to the local player (shown through the fog),
// or forgotten until seen.
void SetBuildingRevealed(Building& building, bool revealed);
// The battle's unload: the global building damage switch back on.
void ResetBuildingExports();
}  // namespace script_exports
