/*
 * Builds the system object for the requested backend and keeps one process-wide flag for hiding
 * stream offsets, which belongs to no single system or device.
 */
#include "platform/GfxSystem.h"

#include "platform/GfxGLSystem.h"
#include "platform/GfxRecordingSystem.h"

namespace platform {

namespace {
bool gStreamOffsetsHidden = false;
}  // namespace

void GfxSystem::SetStreamOffsetsHidden(bool hidden) { gStreamOffsetsHidden = hidden; }
bool GfxSystem::StreamOffsetsHidden() { return gStreamOffsetsHidden; }

GfxSystem* GfxSystem::Create(GfxBackend backend) {
  if (backend == GfxBackend::Recording) return new GfxRecordingSystem();
  return GfxGLSystem::Create();
}

}  // namespace platform
