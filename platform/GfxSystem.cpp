#include "platform/GfxSystem.h"

#include "platform/GfxGLSystem.h"
#include "platform/GfxRecordingSystem.h"

namespace platform {

GfxSystem* GfxSystem::Create(GfxBackend backend) {
  if (backend == GfxBackend::Recording) return new GfxRecordingSystem();
  return GfxGLSystem::Create();
}

}  // namespace platform
