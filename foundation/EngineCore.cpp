/*
 * Starts and stops the process-wide engine services by reference count. One mutex guards the count
 * and the flags, and it stays held while the services start or stop, so a second caller returns
 * only once they are ready.
 */
#include "foundation/EngineCore.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "foundation/CpuInfo.h"
#include "foundation/Fatal.h"
#include "foundation/SineTable.h"
#include "platform/Debugger.h"

namespace {

std::mutex g_lock;
uint32_t g_references = 0;
bool g_initialized = false;
bool g_exitMessageRegistered = false;

void WriteExitMessage() { platform::DebugOutput("Exiting...\n"); }

}  // namespace

void EngineInit() {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_references;
  if (g_references > 1 || g_initialized) return;
  InitFatalHooks();
  DetectCpu();
  BuildSineTable();
  if (!g_exitMessageRegistered) {
    // An atexit handler cannot be withdrawn, so the flag outlives a shutdown and keeps a later
    // restart from registering the message twice.
    std::atexit(WriteExitMessage);
    g_exitMessageRegistered = true;
  }
  g_initialized = true;
}

void EngineShutdown() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_references == 0) return;  // an unmatched shutdown changes nothing
  --g_references;
  if (g_references == 0 && g_initialized) {
    g_initialized = false;
    FreeCpuInfo();
    ShutdownFatalHooks();
  }
}

bool EngineInitialized() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_initialized;
}
