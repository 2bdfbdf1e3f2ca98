/*
 * Keeps buffers and vertex declarations in slot arrays and hands out slot number plus 1 as the
 * handle, so 0 is never a live one. A buffer goes through Create, Lock, Unlock and Release; Unlock
 * marks written bytes dirty for whoever uploads them. There is no locking between threads here, so
 * the caller has to serialise the calls.
 */
#include "platform/GfxBufferStore.h"

namespace platform {

GfxResult GfxBufferStore::Create(bool index, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 GfxBuffer& out) {
  out = 0;
  if (length == 0) return GFXERR_INVALIDCALL;
  if (index && format != GfxIndexFormat::Index16 && format != GfxIndexFormat::Index32) return GFXERR_INVALIDCALL;
  // Dynamic buffers live in the default pool only, as on the original device.
  if ((usage & GfxBufferUsage::Dynamic) && pool == GfxPool::Managed) return GFXERR_INVALIDCALL;
  uint32_t slot;
  if (!freeBuffers_.empty()) {
    slot = freeBuffers_.back();
    freeBuffers_.pop_back();
  } else {
    slot = uint32_t(buffers_.size());
    // Growing the array may move the Buffer objects, so a pointer from Get must not be kept across
    // a Create. Their byte storage stays where it is, and a pointer given out by Lock remains
    // usable.
    buffers_.emplace_back();
  }
  Buffer& b = buffers_[slot];
  // The GL name outlives the wipe of a reused slot because its owner, the GL device, decides when
  // it is deleted.
  uint32_t glName = b.glName;
  b = Buffer{};
  b.glName = glName;
  b.live = true;
  b.index = index;
  b.usage = usage;
  b.format = format;
  b.pool = pool;
  b.bytes.assign(length, 0);
  out = slot + 1;
  return GFX_OK;
}

GfxBufferStore::Buffer* GfxBufferStore::Get(GfxBuffer buffer) {
  if (buffer == 0 || buffer > buffers_.size() || !buffers_[buffer - 1].live) return nullptr;
  return &buffers_[buffer - 1];
}

GfxResult GfxBufferStore::Release(GfxBuffer buffer) {
  Buffer* b = Get(buffer);
  if (!b) return GFXERR_INVALIDCALL;
  b->live = false;
  b->locked = false;
  b->bytes = {};
  b->dirty = true;
  freeBuffers_.push_back(buffer - 1);
  return GFX_OK;
}

GfxResult GfxBufferStore::Lock(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (data) *data = nullptr;
  Buffer* b = Get(buffer);
  if (!b || !data || b->locked) return GFXERR_INVALIDCALL;
  uint64_t length = b->bytes.size();
  // Size 0 means from the offset to the end: 100 bytes at offset 40 give 60. An offset at or past
  // the end leaves 0, which the next check refuses.
  if (size == 0) size = uint32_t(length - (offset < length ? offset : length));
  if (uint64_t(offset) + size > length || size == 0) return GFXERR_INVALIDCALL;
  if ((flags & (GfxLock::Discard | GfxLock::NoOverwrite)) && !(b->usage & GfxBufferUsage::Dynamic))
    return GFXERR_INVALIDCALL;
  // The bytes stay in memory, so a discard keeps the old contents (they are
  // undefined to the caller) and a no-overwrite lock is simply a lock.
  b->locked = true;
  b->writeLocked = !(flags & GfxLock::ReadOnly);
  *data = b->bytes.data() + offset;
  return GFX_OK;
}

GfxResult GfxBufferStore::Unlock(GfxBuffer buffer) {
  Buffer* b = Get(buffer);
  if (!b || !b->locked) return GFXERR_INVALIDCALL;
  b->locked = false;
  // A read-only lock leaves dirty as it was and so causes no upload.
  if (b->writeLocked) b->dirty = true;
  b->writeLocked = false;
  return GFX_OK;
}

GfxResult GfxBufferStore::CreateDeclaration(const GfxVertexElement* elements, uint32_t count,
                                            GfxVertexDeclaration& out) {
  out = 0;
  if (!elements || count == 0 || count > 64) return GFXERR_INVALIDCALL;
  for (uint32_t i = 0; i < count; ++i)
    if (elements[i].stream >= 16 || elements[i].type > GfxDeclType::UByte4) return GFXERR_INVALIDCALL;
  // The first dead slot is taken again, so a released declaration's number can come back for a new
  // one.
  uint32_t slot = 0;
  while (slot < declarations_.size() && declarations_[slot].live) ++slot;
  if (slot == declarations_.size()) declarations_.emplace_back();
  declarations_[slot].live = true;
  declarations_[slot].elements.assign(elements, elements + count);
  out = slot + 1;
  return GFX_OK;
}

GfxResult GfxBufferStore::ReleaseDeclaration(GfxVertexDeclaration declaration) {
  if (!Declaration(declaration)) return GFXERR_INVALIDCALL;
  declarations_[declaration - 1].live = false;
  declarations_[declaration - 1].elements.clear();
  return GFX_OK;
}

const std::vector<GfxVertexElement>* GfxBufferStore::Declaration(GfxVertexDeclaration declaration) const {
  if (declaration == 0 || declaration > declarations_.size() || !declarations_[declaration - 1].live) return nullptr;
  return &declarations_[declaration - 1].elements;
}

int GfxBufferStore::LiveBuffers() const {
  int n = 0;
  for (const Buffer& b : buffers_) n += b.live ? 1 : 0;
  return n;
}

}  // namespace platform
