#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// Encodes interleaved 16-bit samples as one Ogg Vorbis stream (libvorbisenc,
// variable bit rate at quality -0.1..1). False when the encoder refuses.
bool EncodeOgg(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, float quality,
               int32_t serial, std::vector<uint8_t>& out);

// One encoded Ogg stream repeated copies times as a chained file, link i under
// serial firstSerial + i: a long sound for the price of one encoding, played
// back without a gap. False when the stream is not whole Ogg pages.
bool ChainOgg(const std::vector<uint8_t>& stream, uint32_t copies, int32_t firstSerial, std::vector<uint8_t>& out);

}  // namespace kit
