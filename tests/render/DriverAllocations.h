#pragma once
// llvmpipe's generated shader code allocates blocks that it never frees; the
// leak checker cannot tell them from ours (no symbols), so GL tests run their
// draws with leak tracking paused in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#else
  DriverAllocations() {}
  ~DriverAllocations() {}
#endif
};
