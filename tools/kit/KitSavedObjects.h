#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/kit/KitSceneObject.h"

namespace kit {

struct SavedGameDesc;

// The stored form of an animated model's instance (version 2; version 1 has
// no update time): seven flags, the animation clocks and set, three bit
// arrays (bit counts and set bits) and the instance's rotation (w, x, y, z),
// translation and scale.
struct ModelInstanceStateDesc {
  uint32_t version = 2;
  std::array<uint8_t, 7> flags = {1, 0, 0, 1, 0, 1, 0};
  float previousPosition = 0;
  uint32_t animationTime = 0, updateTime = 0;
  int32_t set = 0, variant = 0;
  float speed = 1, position = 0;
  uint8_t playing = 1, paused = 0;
  std::array<uint32_t, 3> maskBits = {0, 0, 0};
  std::array<float, 4> rotation = {1, 0, 0, 0}, translation = {0, 0, 0, 1}, scale = {1, 1, 1, 1};
};
void WriteModelInstanceState(Z_ByteWriter& out, const ModelInstanceStateDesc& d);

// One visual object of block 11: its handle, then the record of the given
// version (1 lacks the colour word). Floats are written as given.
struct VisualObjectDesc {
  uint32_t handle = 0x00A00000u;  // kind 5, slot 0
  SceneObjectRecordDesc scene;    // its handle is the visual's unless set
  bool sceneHandleSet = false;
  int32_t type = 0;
  uint32_t object = 0xFFFFFFFFu;
  int32_t owner = 9, modelId = -1;
  ModelInstanceStateDesc model;
  std::array<uint32_t, 3> decals = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  std::array<uint8_t, 3> bytes = {1, 0, 0};    // shown, hidden from start, fading in
  std::array<float, 2> fade = {1.0f, 0.0f};    // fade alpha, tint level
  uint32_t fadeStart = 0;
  std::array<uint8_t, 2> bytes2 = {0, 0};      // marker for effects, highlight
  uint32_t colour = 0xFFFCFCFCu;               // from version 2
  uint32_t flashColour = 0xFFFFFFFFu, flashCount = 0, flashPeriod = 0, flashStart = 0;
  float flashIntensity = 1.0f, flashMinimum = 1.0f;
  std::array<uint8_t, 2> sway = {0, 0};
  // With the flag set, as many pairs (two quaternions w, x, y, z each) as the
  // sixth capacity value; the ones not given are identity.
  uint8_t pairsFlag = 0;
  std::vector<std::array<float, 8>> pairs;
  uint32_t pairCount = 20;
  uint8_t finalByte = 0;
};

// One object of block 11: its handle, then the record of the given version
// (1 lacks the words and byte of 2, the word of 4 and the gear of 3).
struct ObjectDesc {
  uint32_t handle = 0x00400000u;  // kind 2, slot 0
  ObjectBaseRecordDesc base;      // its scene handle is the object's unless set
  bool sceneHandleSet = false;
  int32_t type = 0;
  int32_t owner = 9;
  uint32_t creationTime = 0, lastUpdateTime = 0;
  float health = 10.0f;
  int32_t healthLevel = 3;
  std::array<uint8_t, 5> bytes = {0, 0, 0, 0, 0};  // destroyed, destroyable, invincible, used, corrupted
  uint8_t hasModel = 0;
  int32_t modelId = -1;
  ModelInstanceStateDesc model;
  uint32_t tintColour = 0xFFFCFCFCu;
  uint32_t visual = 0xFFFFFFFFu;
  std::array<uint32_t, 5> words2 = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};  // from 2
  uint8_t collapsePending = 0;                                                    // from 2
  uint32_t fadeStepTime = 0;                                                      // from 4
  std::vector<int32_t> destroyableBy;
  std::array<float, 4> previousPosition = {0, 0, 0, 1}, previousRotation = {0, 0, 0, 1};
  std::array<float, 2> crossFade = {0, 0};
  uint8_t nearFadeTriggered = 0;
  float tintLevel = 0;
  uint32_t destroyTime = 0, restoreStart = 0;
  std::array<uint8_t, 3> fadeBytes = {0, 0, 0};
  uint8_t lifetimeSuspended = 0, claimed = 0;
  int32_t claimer = -1;
  std::array<int32_t, 8> innateGear = {};
  uint8_t innateCount = 0;
  int32_t firstInnate = -1;
  float resource = 0;
  uint32_t firstInnateUse = 0;
  uint32_t owningBuilding = 0xFFFFFFFFu;
  std::vector<int32_t> techniques;
  std::vector<int32_t> gear;  // from 3
  int32_t activeGear = -1;    // from 3
  struct WorkSlot {
    float x = 0, y = 0, z = 0, w = 1;
    uint32_t occupant = 0xFFFFFFFFu;
  };
  std::vector<WorkSlot> workSlots;
  std::vector<int32_t> gearInstances;
  std::vector<uint8_t> known = std::vector<uint8_t>(10), sighted = std::vector<uint8_t>(10);
  float seeThroughAlpha = 1.0f, highlight = 0.0f;
  std::array<uint32_t, 3> stamps = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Damaged forms: counts written in place of the lists' sizes (-1: the size).
  int64_t valueCount = -1, workSlotCount = -1, gearCount = -1, instanceCount = -1, techniqueCount = -1;
};

// A group of a player: an object type, its limit and object handles.
struct ObjectGroupDesc {
  int32_t type = 0, limit = 1;
  std::vector<uint32_t> objects;
  int64_t count = -1;
};

// The body of block 11: the visual objects' record, then the objects'. The
// versions are the table's words 48 (visual) and 46 (object), the pairs'
// number its sixth capacity value: a file that holds this block sets them
// (SetObjectVersions).
struct ObjectBlockDesc {
  uint32_t visualVersion = 2, objectVersion = 4;
  std::vector<VisualObjectDesc> visuals;
  std::vector<uint8_t> visibleBits = std::vector<uint8_t>(2500), lastVisibleBits = std::vector<uint8_t>(2500);
  uint8_t filterOn = 0;
  int32_t filter = -1;
  std::vector<ObjectDesc> objects;
  std::array<uint8_t, 3> flags = {1, 0, 0};
  float largestRadius = 0, largestExclusion = 0;
  uint32_t lastFrameTime = 0;
  uint8_t ready = 1;
  std::array<std::vector<ObjectGroupDesc>, 10> groups;
  int64_t visualCount = -1, objectCount = -1;
};
std::vector<uint8_t> ObjectBlock(const ObjectBlockDesc& d);
void SetObjectVersions(SavedGameDesc& d, const ObjectBlockDesc& objects);
// A saved game's block 11 with its versions: the given objects, or none. Every
// kit-made file of a program that keeps block 11 carries it.
void AddObjectBlock(SavedGameDesc& d, const ObjectBlockDesc& objects = {});

}  // namespace kit
