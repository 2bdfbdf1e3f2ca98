/*
 * Returns the kernel's thread id, which is not a pthread_t.
 */
#include "platform/ThreadId.h"

#include <unistd.h>

namespace platform {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace platform
