#pragma once
#include <cstdint>

#include "game/World.h"

class CameraPath;
class CameraPathList;

// The level's camera-path records made into the script camera's paths: the
// record's name, settings and timing curve, its named points in file order,
// the curves built through them.
namespace LevelCameraPaths {
// One record; false, the path cleared, when the record has no name.
bool Build(const World& world, const World::CameraPath& record, CameraPath& out);
// Every named record of the world's table appended to the list; answers how many.
uint32_t Fill(const World& world, CameraPathList& list);
}  // namespace LevelCameraPaths
