#pragma once
#include <cstdint>
#include <vector>

class Z_ByteWriter;

namespace kit {

// The scene-object record every placed thing of a saved game starts with:
// 137 bytes in version 2, 121 in version 1 (no scale factors). Floats are
// written as given, so damaged values (not finite) can be.
struct SceneObjectRecordDesc {
  uint32_t version = 2;
  float orientation[4] = {1, 0, 0, 0};  // w, x, y, z
  float position[4] = {0, 0, 0, 1}, second[4] = {0, 0, 0, 1};
  uint8_t placement = 0;
  float third[4] = {0, 0, 0, 1};
  uint32_t handle = 0xFFFFFFFFu;
  int32_t word = -1;
  float fourth[4] = {0, 0, 0, 1}, fifth[4] = {0, 0, 0, 1};
  float scale[4] = {1, 1, 1, 1}, scaleFactors[4] = {1, 1, 1, 1};
};
void WriteSceneObjectRecord(Z_ByteWriter& out, const SceneObjectRecordDesc& d);

// The game-object record: the scene-object record, radius, size in cells and
// the extra position.
struct GameObjectRecordDesc {
  SceneObjectRecordDesc scene;
  float radius = 0;
  uint32_t cells = 0;
  float extra[4] = {0, 0, 0, 1};
};
void WriteGameObjectRecord(Z_ByteWriter& out, const GameObjectRecordDesc& d);

// The object-base record: the game-object record, hit points, the entry
// count, two words, the damage-effect entries (two vectors and four words
// each) and the final word.
struct ObjectBaseRecordDesc {
  GameObjectRecordDesc base;
  float hitPoints = 0;
  uint32_t words[2] = {0, 0};
  struct Entry {
    float vectors[8] = {0, 0, 0, 1, 1, 0, 0, 0};
    uint32_t words[4] = {0xFFFFFFFFu, 6, 0, 0};
  };
  std::vector<Entry> entries;
  int64_t count = -1;  // written in place of the entries' number when not -1
  int32_t finalWord = -1;
};
void WriteObjectBaseRecord(Z_ByteWriter& out, const ObjectBaseRecordDesc& d);

}  // namespace kit
