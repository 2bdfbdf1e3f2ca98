/*
 * Keeps what is sent to a mesh draw target in memory for a test to read back. Buffers go through
 * create, lock, write and unlock, and stay in a map until deleted. AddDraw stores a record and
 * returns its stream table for the caller to fill. Clear and Flush both empty the draw list, so
 * draws must be checked before either runs; the buffers survive.
 */
#pragma once
// A recording stand-in for the vertex-buffer pool and the draw queue: buffers
// are byte arrays, every queued draw is kept with its stream table.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "render/Z_MeshDrawTarget.h"

class RecordingDrawTarget : public Z_MeshDrawTarget {
 public:
  struct Buffer {
    uint32_t fvf = 0, stride = 0, count = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;
  };
  struct Draw {
    uint32_t primitives = 0;
    float fogScale = 0;
    uint32_t textureFactor = 0;
    const Z_Material* material = nullptr;
    Z_Matrix world;
    const Z_Mesh* mesh = nullptr;
    uint32_t type = 0;
    Z_StreamSet streams;
  };

  // The handle the stand-in gives a mesh's own buffer of a stream.
  static uint32_t MeshBuffer(int stream) { return 0x1000u + uint32_t(stream); }

  bool Setup(uint32_t cap, uint32_t fvf, bool defer) override {
    capacity = cap;
    format = fvf;
    deferred = defer;
    return true;
  }
  void Clear() override { draws.clear(); }
  void Flush() override {
    ++flushes;
    draws.clear();
  }

  // Handles count up from 1, leaving 0 to mean failure. The 0xCD fill makes unwritten bytes stand
  // out: stride 32 and count 4 give 128 of them.
  uint32_t CreateDynamicVertexBuffer(uint32_t fvf, uint32_t stride, uint32_t count, bool) override {
    if (failCreate) return 0;
    Buffer& b = buffers[next];
    b.fvf = fvf;
    b.stride = stride;
    b.count = count;
    b.bytes.assign(uint64_t(stride) * count, 0xCD);
    return next++;
  }
  void DeleteVertexBuffer(uint32_t buffer) override { buffers.erase(buffer); }
  void* LockVertexBuffer(uint32_t buffer, uint32_t flags) override {
    auto it = buffers.find(buffer);
    // A second lock before the unlock fails, and so do flags other than exactly 0x2000.
    if (it == buffers.end() || it->second.locked || flags != 0x2000) return nullptr;
    it->second.locked = true;
    ++lockCount;
    return it->second.bytes.data();
  }
  void UnlockVertexBuffer(uint32_t buffer) override {
    auto it = buffers.find(buffer);
    if (it != buffers.end()) it->second.locked = false;
  }
  uint32_t MeshVertexBuffer(const Z_Mesh&, int stream) override { return MeshBuffer(stream); }
  Z_StreamSet* AddDraw(uint32_t primitives, float fogScale, const uint32_t* textureFactor, const Z_Material* material,
                       const Z_Matrix& world, const Z_Mesh& mesh, uint32_t type) override {
    // A deque growing at its end keeps references valid, so a stream table returned earlier can
    // still be filled after later draws are added.
    Draw& d = draws.emplace_back();
    d.primitives = primitives;
    d.fogScale = fogScale;
    d.textureFactor = *textureFactor;
    d.material = material;
    d.world = world;
    d.mesh = &mesh;
    d.type = type;
    // A slot left unset by the caller keeps this mark, distinct from the mesh handles at 0x1000.
    for (auto& b : d.streams.streams) b = 0xEEEEEEEEu;
    d.streams.declaration = 0xDEC1;
    return &d.streams;
  }

  bool AllUnlocked() const {
    for (const auto& [h, b] : buffers)
      if (b.locked) return false;
    return true;
  }

  std::map<uint32_t, Buffer> buffers;
  std::deque<Draw> draws;
  uint32_t next = 1;
  int lockCount = 0;
  int flushes = 0;
  uint32_t capacity = 0, format = 0;
  bool deferred = false;
  bool failCreate = false;
};
