/*
 * Locks and unlocks a device buffer, either for one range or through a mapping of the whole buffer
 * that outlives single locks. A device lock runs BeginLock, then MapRange; both unlock paths end
 * in UnlockDevice.
 */
#include "render/Z_DeviceBuffer.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

// The header repeats the flag as a plain number for its inline LockKept; this stops the build if
// the two differ.
static_assert(Z_DeviceBuffer::kNoOverwrite == GfxLock::NoOverwrite);

bool Z_DeviceBuffer::BeginLock(uint32_t first, uint32_t lockCount) {
  if (!buffer || locked) return false;
  if (mapped && (lockCount == 0 || uint64_t(first) + lockCount > count)) return false;
  ReleaseMapping();
  Z_Rasterizer::WaitForDeviceReset();
  // Checked again because the state seen above may have changed during the wait.
  if (!buffer || !g_rasterizer.device) return false;
  return uint64_t(first) + lockCount <= count;
}

void* Z_DeviceBuffer::MapRange(uint32_t flags, uint32_t first, uint32_t lockCount, uint32_t elementSize,
                               int lockErrorCode) {
  if (lockCount == 0) return nullptr;
  const uint32_t sent = dynamic ? (flags | GfxLock::NoSysLock) : 0u;
  const bool keep = keepMapped && dynamic;
  void* data = nullptr;
  GfxDevice* device = g_rasterizer.device;
  // A kept mapping starts at element 0, so the caller's pointer is offset below: first 10 with
  // 32-byte elements gives mapped + 320.
  GfxResult r = keep ? device->LockBuffer(buffer, 0, count * elementSize, &data, sent)
                     : device->LockBuffer(buffer, first * elementSize, lockCount * elementSize, &data, sent);
  if (GfxFailed(r) || !data) {
    Z_Rasterizer::ReportError(lockErrorCode, r);
    return nullptr;
  }
  locked = true;
  if (!keep) return data;
  mapped = static_cast<uint8_t*>(data);
  return mapped + size_t(first) * elementSize;
}

void Z_DeviceBuffer::KeepMapped(bool keep) {
  if (!keep) ReleaseMapping();
  // Turning this on maps nothing yet; the next device lock of a dynamic buffer does.
  keepMapped = keep;
}

void Z_DeviceBuffer::ReleaseMapping() {
  if (!mapped) return;
  mapped = nullptr;
  UnlockDevice();
}

void Z_DeviceBuffer::UnlockBuffer() {
  if (!locked) return;
  UnlockDevice();
}

void Z_DeviceBuffer::UnlockDevice() {
  // The lock is forgotten even when there is no device or the unlock fails, so the buffer is not
  // left marked as locked.
  locked = false;
  if (!g_rasterizer.device || !buffer) return;
  GfxResult r = g_rasterizer.device->UnlockBuffer(buffer);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(unlockError, r);
}

void Z_DeviceBuffer::ReleaseDeviceBuffer(int releaseErrorCode) {
  if (g_rasterizer.device) {
    GfxResult r = g_rasterizer.device->ReleaseBuffer(buffer);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(releaseErrorCode, r);
  }
  buffer = 0;
  locked = false;
}
