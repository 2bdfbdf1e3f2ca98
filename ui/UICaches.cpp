/*
 * Passes start-up and shutdown steps on to the singleton caches for cursors, fonts and screen
 * definitions. Init and Shutdown handle one cache each, while CreatePools and ClearPools cover
 * fonts, screens and cursor sprites in one call.
 */
#include "ui/UICaches.h"

#include "ui/CursorCache.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UICursorSpritePool.h"

void UICaches::InitCursors(uint32_t indexCount, Z_Archive* archive) { CursorCache::Instance().Init(indexCount, archive); }
void UICaches::InitFonts(uint32_t indexCount, Z_Archive* archive) { FontCache::Instance().Init(indexCount, archive); }
void UICaches::InitScreens(uint32_t indexCount, Z_Archive* archive) {
  ScreenDefinitionCache::Instance().Init(indexCount, archive);
}
void UICaches::ShutdownCursors() { CursorCache::Instance().Shutdown(); }
void UICaches::ShutdownFonts() { FontCache::Instance().Shutdown(); }
void UICaches::ShutdownScreens() { ScreenDefinitionCache::Instance().Shutdown(); }

void UICaches::CreateScreenPool() { ScreenDefinitionCache::Instance().CreatePool(); }
void UICaches::ClearScreenPool() { ScreenDefinitionCache::Instance().Clear(); }

void UICaches::CreatePools() {
  FontCache::Instance().CreatePool();
  ScreenDefinitionCache::Instance().CreatePool();
  // The cursor sprites make the cursor cache's pool.
  UICursorSpritePool::Instance().Init();
}

// Screens are cleared before fonts, the reverse of CreatePools, and the cursor sprites go last in
// both. Their pool is ended with Shutdown, the counterpart of its Init.
void UICaches::ClearPools() {
  ScreenDefinitionCache::Instance().Clear();
  FontCache::Instance().Clear();
  UICursorSpritePool::Instance().Shutdown();
}
