#pragma once
// The buffers and vertex declarations a device hands out, kept in memory. Both
// backends use it: the recording device only keeps the bytes, the GL device
// uploads a buffer's bytes to its GL object when they changed since the last
// draw (made lazily on the render thread).
#include <cstdint>
#include <vector>

#include "platform/GfxTypes.h"

namespace platform {

class GfxBufferStore {
 public:
  struct Buffer {
    // dirty: the bytes changed since the GL store was last filled; set when a
    // writable lock ends, so a half-written buffer is never uploaded.
    bool live = false, index = false, locked = false, writeLocked = false, dirty = true;
    uint32_t usage = 0, format = 0, pool = 0;  // format: fvf or index format
    std::vector<uint8_t> bytes;
    uint32_t glName = 0;  // owned by the GL device
  };

  GfxResult Create(bool index, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, GfxBuffer& out);
  GfxResult Release(GfxBuffer buffer);
  GfxResult Lock(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags);
  GfxResult Unlock(GfxBuffer buffer);
  // The live buffer of a handle, or null.
  Buffer* Get(GfxBuffer buffer);

  GfxResult CreateDeclaration(const GfxVertexElement* elements, uint32_t count, GfxVertexDeclaration& out);
  GfxResult ReleaseDeclaration(GfxVertexDeclaration declaration);
  // The elements of a live declaration, or null.
  const std::vector<GfxVertexElement>* Declaration(GfxVertexDeclaration declaration) const;

  int LiveBuffers() const;
  std::vector<Buffer>& Buffers() { return buffers_; }

 private:
  std::vector<Buffer> buffers_;
  std::vector<uint32_t> freeBuffers_;
  struct Decl {
    bool live = false;
    std::vector<GfxVertexElement> elements;
  };
  std::vector<Decl> declarations_;
};

}  // namespace platform
