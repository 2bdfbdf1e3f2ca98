/*
 * Keeps one ordered, program-wide array of distinct nonzero handles; Add fills it from the front
 * without gaps, so the places below g_count are the live ones.
 */
#include "render/Z_ModelArchiveList.h"

namespace {
uint32_t g_handles[Z_ModelArchiveList::kCapacity] = {};
uint32_t g_count = 0;
}  // namespace

void Z_ModelArchiveList::Clear() {
  for (uint32_t& h : g_handles) h = 0;
  g_count = 0;
}

bool Z_ModelArchiveList::Add(uint32_t handle) {
  if (handle == 0 || g_count >= kCapacity) return false;
  for (uint32_t i = 0; i < g_count; ++i)
    if (g_handles[i] == handle) return false;
  g_handles[g_count++] = handle;
  return true;
}

uint32_t Z_ModelArchiveList::Count() { return g_count; }

uint32_t Z_ModelArchiveList::At(uint32_t index) { return index < g_count ? g_handles[index] : 0; }
