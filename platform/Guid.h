#pragma once
#include <cstdint>

namespace platform {

// A random (version 4) GUID in the byte order GUIDs are stored in: Data1 as a
// little-endian u32, Data2 and Data3 as little-endian u16, then the eight
// bytes of Data4. The 122 random bits come from the kernel's generator.
// False (and all 16 bytes 0) when no random bytes could be had.
bool CreateGuid(uint8_t out[16]);

}  // namespace platform
