/*
 * Holds the two render contexts, made on first use, and runs start-up, reset, cache clearing and
 * buffer refresh over both, main first. Init must succeed before the contexts can serve models.
 */
#include "game/GameRenderContexts.h"

#include "game/StartUp.h"
#include "game/Trace.h"
#include "render/Z_RenderContext.h"
#include "scene/SynchronisedRandoms.h"

Z_Random GameRenderContexts::localRandom;

Z_RenderContext& GameRenderContexts::Main() {
  static Z_RenderContext context;
  return context;
}

Z_RenderContext& GameRenderContexts::Second() {
  static Z_RenderContext context;
  return context;
}

bool GameRenderContexts::Init() {
  const Z_RenderContext::Archives archives = ArchiveSet();
  const Z_RenderContext::Settings main{kMainFormat, kMainMeshCapacity, 1};
  const Z_RenderContext::Settings second{kSecondFormat, kSecondMeshCapacity, 1};
  trace::Line("startup", "MainRenderContext");
  // Both contexts get the address of the same generator, so their simulation draws advance one
  // common sequence.
  Z_Random* simulation = &SynchronisedRandoms::General();
  // If the main context fails, the second is not tried.
  if (!Main().Init(main, archives, &localRandom, simulation, false)) return false;
  trace::Line("startup", "SecondRenderContext");
  return Second().Init(second, archives, &localRandom, simulation, false);
}

void GameRenderContexts::Reset() {
  trace::Line("shutdown", "MainRenderContext");
  Main().Reset();
  trace::Line("shutdown", "SecondRenderContext");
  Second().Reset();
}

uint32_t GameRenderContexts::ResetCaches() {
  const uint32_t main = Main().ResetCaches();
  return main + Second().ResetCaches();
}

void GameRenderContexts::RefreshMeshBuffers() {
  Main().MeshCache().RefreshMeshBuffers();
  Second().MeshCache().RefreshMeshBuffers();
}
