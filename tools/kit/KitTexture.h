#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// An uncompressed true-colour TGA (image type 2) of 16, 24 or 32 bits. texels
// are B, G, R (, A) bytes or X1R5G5B5 words, top row first; the file stores
// them bottom row first as the format's default origin says.
std::vector<uint8_t> BuildTga(uint16_t width, uint16_t height, uint8_t bits, const std::vector<uint8_t>& texels);

class QvxWriter;
// The demo set's textures (entries 0..2 of Textures.QVX) and materials using them.
void AddDemoTextures(QvxWriter& writer);
void AddDemoMaterials(QvxWriter& writer);

}  // namespace kit
