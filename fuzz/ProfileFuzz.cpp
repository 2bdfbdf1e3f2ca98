// Any bytes given to the profile reader load or fail cleanly; a profile that
// loads writes a file that reads back to the same bytes. The same bytes as a
// current-profile file ("profiles.dat", one stored string) read or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FixedString.h"
#include "save/PlayerProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_ByteReader names(data, size);
  Z_FixedString<31> current;
  (void)current.Load(names);

  PlayerProfile profile;
  Z_ByteReader in(data, size);
  if (!profile.Read(in)) return 0;
  (void)profile.Validate();
  Z_ByteWriter first;
  profile.Write(first);
  PlayerProfile again;
  Z_ByteReader back(first.Data(), first.Size());
  if (!again.Read(back)) __builtin_trap();
  Z_ByteWriter second;
  again.Write(second);
  if (second.Bytes() != first.Bytes()) __builtin_trap();
  return 0;
}
