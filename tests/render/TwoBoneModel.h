#pragma once
// A two-bone kit model shared by the posing and skinning tests: a root that
// walks 2 units along x per cycle and an arm one unit above it that turns
// 90 degrees about z over the cycle; an idle animation that stands at z = 5
// with the arm at rest; a turn in place of the root by 90 degrees about z.
#include <map>
#include <string>
#include <vector>

#include "render/Z_ResourceSource.h"
#include "tools/kit/KitModelFiles.h"

namespace twobone {

// Files from memory, keyed by path.
class MemorySource : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    auto it = paths.find(path);
    if (it == paths.end()) return false;
    out = it->second;
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t, std::vector<uint8_t>&) override { return false; }
  std::map<std::u16string, std::vector<uint8_t>> paths;
};

constexpr float kHalf = 0.70710677f;  // cos 45 degrees = sin 45 degrees

inline kit::SkeletonDesc Skeleton() {
  kit::SkeletonDesc d;
  kit::BoneDesc root;
  root.name = u"root";
  kit::BoneDesc arm;
  arm.name = u"arm";
  arm.parent = 0;
  arm.rest = {0, 1, 0, 1};
  d.bones = {root, arm};

  kit::SkeletonAnimationDesc walk;
  walk.name = u"walk";
  walk.duration = 1.0f;
  kit::BoneTrackDesc rootTrack;
  rootTrack.times = {0.0f, 1.0f};
  rootTrack.positions = {{0, 0, 0, 1}, {2, 0, 0, 1}};
  kit::BoneTrackDesc armTrack;
  armTrack.times = {0.0f, 1.0f};
  armTrack.rotations = {{1, 0, 0, 0}, {kHalf, 0, 0, kHalf}};  // 0 -> 90 degrees about z
  walk.tracks = {rootTrack, armTrack};

  kit::SkeletonAnimationDesc idle;
  idle.name = u"idle";
  idle.duration = 2.0f;
  kit::BoneTrackDesc stand;
  stand.times = {0.0f, 1.0f};
  stand.positions = {{0, 0, 5, 1}, {0, 0, 5, 1}};
  idle.tracks = {stand, kit::BoneTrackDesc{}};  // the arm has no keys
  kit::SkeletonAnimationDesc turn;  // the root turns 90 degrees about z per cycle
  turn.name = u"turn";
  turn.duration = 1.0f;
  kit::BoneTrackDesc turning;
  turning.times = {0.0f, 1.0f};
  turning.rotations = {{1, 0, 0, 0}, {kHalf, 0, 0, kHalf}};
  turn.tracks = {turning, kit::BoneTrackDesc{}};
  d.animations = {walk, idle, turn};
  return d;
}

}  // namespace twobone
