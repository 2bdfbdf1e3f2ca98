/*
 * Holds four font-cache handles, one per slot, taken when the fonts load and given back on
 * release. Zero marks an empty slot, for which the lookups answer null or 0, as they do for a slot
 * number past the end.
 */
#include "control/InterfaceFonts.h"

#include "database/DatabaseCatalogue.h"
#include "ui/FontCache.h"

namespace {

constexpr uint32_t kSlots = 4;
FontCache::Handle g_fonts[kSlots] = {};

}  // namespace

bool LoadInterfaceFonts() {
  // Without this, a second load would overwrite handles that were never released.
  ReleaseInterfaceFonts();
  for (uint32_t i = 0; i < kSlots; ++i) {
    const auto* record = GetFontRecord(int32_t(i));
    if (!record || !record->present) continue;
    g_fonts[i] = FontCache::Instance().Get(i);
    if (g_fonts[i] == 0) return false;
  }
  return true;
}

void ReleaseInterfaceFonts() {
  // Only the slots' own uses: edit boxes and texts still on screen keep theirs.
  for (FontCache::Handle& h : g_fonts) {
    if (h) FontCache::Instance().Release(h);
    h = 0;
  }
}

const Font* GetInterfaceFont(uint32_t slot) {
  return slot < kSlots && g_fonts[slot] ? FontCache::Instance().Resolve(g_fonts[slot]) : nullptr;
}

uint32_t GetInterfaceFontHandle(uint32_t slot) { return slot < kSlots ? g_fonts[slot] : 0; }
