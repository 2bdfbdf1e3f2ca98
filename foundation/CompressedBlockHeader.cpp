#include "foundation/CompressedBlockHeader.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "platform/PackedBlock.h"

bool CompressedBlockHeader::Read(Z_ByteReader& reader) {
  return reader.ReadU32(packedSize) && reader.ReadU32(unpackedSize) && reader.ReadU32(crc);
}

uint32_t ExplodeBlock(const void* src, uint32_t srcSize, void* dst, uint32_t dstCapacity,
                      const CompressedBlockHeader& header) {
  if (src == nullptr || dst == nullptr || srcSize == 0 || dstCapacity == 0 || src == dst ||
      header.packedSize == 0 || header.unpackedSize == 0 || srcSize < header.packedSize ||
      dstCapacity < header.unpackedSize) {
    return 0;
  }
  if (header.packedSize == header.unpackedSize) {
    // Stored block: the bytes are the content, but the CRC still has to match.
    std::memmove(dst, src, header.unpackedSize);
    return Crc32(dst, header.unpackedSize) == header.crc ? header.unpackedSize : 0;
  }
  // The decoder is given all srcSize bytes and must use every one of them.
  uint32_t written = 0, crc = 0;
  if (!platform::ExplodeStream(src, srcSize, dst, dstCapacity, written, crc)) return 0;
  if (written != header.unpackedSize) return 0;
  return crc == header.crc ? written : 0;
}

uint32_t Crc32(const void* data, uint64_t size) { return platform::Crc32(data, size); }
