#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"

class Z_ModelInstance;
using HZTEXTURE = uint32_t;

// One draw call of the effect batch: a range of the shared index buffer with
// its render state, or one pooled model. A particle fills the same fields as
// its draw description; records with equal state are merged.
struct EffectDrawRecord {
  EffectDrawRecord() { world.Identity(); }

  Z_Matrix world;                     // model records
  Z_ModelInstance* model = nullptr;   // a node of the effect model pool
  Z_Color modelColour{0xFFFFFFFFu};   // diffuse colour given to the model
  uint8_t normalizeNormals = 0;       // model records
  uint8_t modelRecord = 0;            // draws one model instead of triangles
  uint8_t additive = 0;               // destination blend ONE instead of INVSRCALPHA
  uint8_t zWrite = 0;
  uint32_t batchKey = 0;              // records of different keys are never merged
  uint32_t startIndex = 0;
  uint32_t primitiveCount = 0;
  HZTEXTURE texture = 0;
  // 0 wrap U and V, 1 mirror U, 2 mirror V, 3 mirror both.
  uint32_t addressMode = 0;

  // The state a description hands to a new record (not its range).
  void CopyState(const EffectDrawRecord& d) {
    world = d.world;
    model = d.model;
    modelColour = d.modelColour;
    normalizeNormals = d.normalizeNormals;
    modelRecord = d.modelRecord;
    additive = d.additive;
    zWrite = d.zWrite;
    batchKey = d.batchKey;
    texture = d.texture;
    addressMode = d.addressMode;
  }
  // Whether a particle of description d may join this record's call.
  bool SharesCallWith(const EffectDrawRecord& d) const {
    return !modelRecord && texture == d.texture && addressMode == d.addressMode && batchKey == d.batchKey &&
           additive == d.additive && zWrite == d.zWrite;
  }
};
