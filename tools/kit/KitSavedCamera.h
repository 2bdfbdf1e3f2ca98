#pragma once
#include <cstdint>
#include <vector>

namespace kit {

struct SavedGameDesc;

// The stored timed motion: two vectors, six words and, from motion version 2
// on, a flag.
struct MotionDesc {
  float vectors[2][4] = {};
  uint32_t words[6] = {};
  uint8_t flag = 0;
};

// The game camera's record in file order, with a level start's view.
struct GameCameraDesc {
  uint8_t flags[3] = {1, 1, 0};     // enabled, scrolling allowed, changed by activation
  float target[2] = {32.0f, 32.0f};
  float distance = 34.5f, viewWidth = 29.0f, tilt = 40.0f, yaw = 0.0f, nearPlane = 1.0f, farPlane = 200.0f;
  uint8_t viewport[2] = {1, 0};     // game viewport enabled, in use
  uint8_t pendingValid[3] = {};     // target, tilt, yaw
  float pending[4] = {32.0f, 32.0f, 40.0f, 0.0f};  // target x, y, tilt, yaw
  uint8_t scrollToActive = 0;
  MotionDesc mover;                 // remaining offset; words: time left, last step; flag: running
  std::vector<float> points;        // three floats a queued scroll-to: x, y, seconds
  int64_t pointCount = -1;          // written in place of the list's size when set
  uint32_t jitterStart = 0, jitterDuration = 0;
  int32_t jitterMode = -1;
  float jitterIntensity = 0.0f;
  float jitterOffsets[5] = {};      // distance, yaw, tilt, x, y
  uint32_t follow = 0xFFFFFFFFu;
  // Follow averages (sums of x, y, z, samples); rotation and zoom steps (sums, then
  // samples); zoom alpha and its target.
  float tail[3][4] = {};
};

// The script camera's record in file order, idle.
struct ScriptCameraDesc {
  uint8_t flags[4] = {0, 0, 0, 1};  // enabled, refresh requested, path active, look along the path
  uint32_t lastUpdateTime = 0;
  float view[5][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, {}, {}};  // eye, target, up, velocities
  uint8_t lockFlags[4] = {};
  float groundOffset = 0.0f;
  uint32_t lockRemaining = 0, lockObject = 0xFFFFFFFFu;
  float lockPoint[4] = {0, 0, 0, 1};
  uint32_t path = 0xFFFFFFFFu;
  float facePoint[4] = {0, 0, 0, 1};
  int32_t faceRemaining = 0;
  float movePoint[4] = {0, 0, 0, 1};
  uint8_t followCoasting = 0;
  uint32_t followRemaining = 0, followObject = 0xFFFFFFFFu;
  // Follow offset, shake offsets (eye, target), the view saved for the shake
  // (eye, target, up), the target's smoothing (sums of x, y, z, samples).
  float seven[7][4] = {{}, {}, {}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {}};
  // Path start, path length, move left, restore left, letterbox start and
  // end, shake start, length and mode, the last transition's asked length.
  uint32_t ten[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0};
  // The eye's smoothing (sums of x, y, z, samples); view heights from, to, current
  // and the shake's intensity.
  float last[2][4] = {};
};

struct CameraBlockDesc {
  uint32_t motionVersion = 2;  // the table's word 27
  GameCameraDesc game;
  ScriptCameraDesc script;
};

void WriteMotion(std::vector<uint8_t>& out, const MotionDesc& m, uint32_t version);
// The body of block 8 (without its marker).
std::vector<uint8_t> CameraBlock(const CameraBlockDesc& d);
// Block 8 into a file, with the motion version in the version table.
void AddCameraBlock(SavedGameDesc& d, const CameraBlockDesc& camera = {});

}  // namespace kit
