#pragma once
#include <cstdint>

class Z_ByteReader;

// The 12-byte header in front of every packed block of an archive (entries and
// name tables). packedSize bytes follow it; when packedSize equals
// unpackedSize they are the content itself, otherwise an imploded stream.
struct CompressedBlockHeader {
  static constexpr uint32_t kSize = 12;
  // The most an imploded stream grows: its longest copy, 518 bytes, takes at
  // least 22 bits of stream, so no real block unpacks to more than about 190
  // times its packed size. A larger claim is refused before any room is made for it.
  static constexpr uint64_t kMaxExpansion = 256;

  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t crc = 0;  // Crc32 of the unpacked bytes

  bool Read(Z_ByteReader& reader);
  // Whether packed bytes of this size can unpack to unpacked bytes (a stored
  // block: the same size; an imploded one: at most kMaxExpansion times more).
  static bool SizesPlausible(uint32_t packed, uint32_t unpacked) {
    return packed == unpacked || uint64_t(unpacked) <= uint64_t(packed) * kMaxExpansion;
  }
};

// Unpacks the block whose packed bytes are src (srcSize of them) into dst.
// Answers the unpacked byte count, or 0 on any failure: null or equal buffers,
// zero sizes, too little input or room, a stream that is short, overlong or
// corrupt, or a CRC mismatch. Safe to call from any thread.
uint32_t ExplodeBlock(const void* src, uint32_t srcSize, void* dst, uint32_t dstCapacity,
                      const CompressedBlockHeader& header);

// CRC-32 of IEEE 802.3 and zip.
uint32_t Crc32(const void* data, uint64_t size);
