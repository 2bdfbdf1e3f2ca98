#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_Terrain;

// The readers of the terrain block, one family over versions 100..104: the
// newest layout in full and the older ones by their differences.
class Z_TerrainReader {
 public:
  // Reads the block after its version; false (with the terrain's reason) on any fault.
  static bool Read(Z_Terrain& terrain, Z_ByteReader& in, uint32_t version);

 private:
  static bool ReadSizes(Z_Terrain& t, Z_ByteReader& in);
  static bool ReadVertices(Z_Terrain& t, Z_ByteReader& in);
  static bool SkipDiscardedList(Z_Terrain& t, Z_ByteReader& in);
  static bool ReadLegacyGrids(Z_Terrain& t, Z_ByteReader& in);
  static bool ReadGrids(Z_Terrain& t, Z_ByteReader& in, uint8_t kind);
  static bool ReadSets(Z_Terrain& t, Z_ByteReader& in);
  static void MakeFixedSets(Z_Terrain& t);
  static bool ReadLayers(Z_Terrain& t, Z_ByteReader& in);
  static bool ReadFixedLayer(Z_Terrain& t, Z_ByteReader& in);
  static bool ReadLayerMaterial(Z_Terrain& t, Z_ByteReader& in, uint32_t layer);
  static bool GiveSpareLayersMaterials(Z_Terrain& t);
};
