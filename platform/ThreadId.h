#pragma once
#include <cstdint>

namespace platform {

// The system's id of the calling thread (never 0).
uint32_t CurrentThreadId();

}  // namespace platform
