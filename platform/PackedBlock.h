#pragma once
#include <cstdint>

namespace platform {

// Unpacks one stream in the PKWARE implode format (as written by the content
// kit) from src into dst. True only when the stream ends with its end code just
// as the input runs out (no byte missing, none left over) and all of its output
// fits in dstCapacity; written is the number of bytes produced (also on failure,
// for diagnostics); crc is the Crc32 of those bytes, computed as they are
// written while they are still in the cache. Each call has its own work
// area, so calls on different threads never share state.
bool ExplodeStream(const void* src, uint32_t srcSize, void* dst, uint32_t dstCapacity,
                   uint32_t& written, uint32_t& crc);

// CRC-32 of IEEE 802.3 and zip (reflected, initial value all ones, result
// complemented); 0 for an empty range.
uint32_t Crc32(const void* data, uint64_t size);
// The CRC-32 of the bytes so far (previous, 0 at the start) and these: a file
// read in blocks gives the CRC of the whole file.
uint32_t Crc32Continue(uint32_t previous, const void* data, uint64_t size);

}  // namespace platform
