// Any bytes as a computer-player profile file read cleanly: one profile is
// added, its difficulty within 0..3 and its weights within 0..1.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ai/AIProfileList.h"
#include "foundation/Z_String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-aiprofile-" + std::to_string(getpid()) + ".rai";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  AIProfileList list;
  list.ReadProfileFile(Z_String(path.c_str()));
  const AIProfile* p = list.GetProfile(0);
  if (list.Count() != 1 || !p || p->difficulty < 0 || p->difficulty > 3) __builtin_trap();
  for (float a : {p->aggressiveness, p->tactics, p->scouting, p->harassment})
    if (!(a >= 0.0f && a <= 1.0f)) __builtin_trap();
  return 0;
}
