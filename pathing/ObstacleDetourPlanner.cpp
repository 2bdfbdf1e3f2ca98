#include "pathing/ObstacleDetourPlanner.h"

bool ObstacleDetourPlanner::ObstacleStillStands(int32_t, int32_t, uint32_t) { return false; }
bool ObstacleDetourPlanner::FindFirstObstacle(const Z_Vector&, const Z_Vector&) { return false; }
bool ObstacleDetourPlanner::IsSegmentFree(const Z_Vector&, const Z_Vector&) { return true; }
float ObstacleDetourPlanner::DetourLength(const Z_Vector&, const Z_Vector&) { return 0.0f; }
bool ObstacleDetourPlanner::ReRoute(const Z_Vector&, Path&) { return false; }
