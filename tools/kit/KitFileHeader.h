#pragma once
#include <cstdint>

class Z_ByteWriter;

namespace kit {

// Writes the engine's 12-byte file header: "ZRVK", the four-character type
// tag (for example "MATL") and the f32 layout version. Every writer of an
// engine format starts with it.
void WriteFileHeader(Z_ByteWriter& out, const char (&tag)[5], float version);
// The same with a tag already packed as a u32 (Z_FileTag).
void WriteFileHeader(Z_ByteWriter& out, uint32_t tag, float version);

}  // namespace kit
