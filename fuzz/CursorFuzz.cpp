// Any bytes given to the cursor reader load or fail cleanly; a failed read
// leaves the record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Z_ByteReader.h"
#include "ui/CursorRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CursorRecord r;
  Z_ByteReader in(data, size);
  if (!r.Read(in) && (r.uvAnimation != -1 || r.width != 0.1f)) std::abort();
  return 0;
}
