#pragma once

// The engine core: the fatal-hook registry, the processor detection and
// floating-point mode, and the sine table. Reference-counted: the first EngineInit
// starts it, the matching last EngineShutdown ends it. The program starts it during
// static initialisation by holding an EngineCoreScope at namespace scope.
void EngineInit();
void EngineShutdown();
bool EngineInitialized();

class EngineCoreScope {
 public:
  EngineCoreScope() { EngineInit(); }
  ~EngineCoreScope() { EngineShutdown(); }
  EngineCoreScope(const EngineCoreScope&) = delete;
  EngineCoreScope& operator=(const EngineCoreScope&) = delete;
};
