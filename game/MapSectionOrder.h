#pragma once
#include <cstdint>

// The order of the sections of a map file, per map version. A map has no
// section tags or lengths: each version's reader calls the section readers in
// exactly this order. Keys: H header, T terrain and environment, N name table,
// P players, L placements, E effects, S sounds, M script markers, C pathing
// categories, W water bodies, K camera waypoints, A camera paths, G camera grid,
// D time of day, I map lights, R ground cover, X 20-byte list, O ground decals,
// B camera boundaries, Y sky. A digit names the variant of a section, numbered
// in the order the variants appeared. Header-only: the content kit's map writer
// follows the same table.
namespace mapfile {

constexpr uint32_t kFirstVersion = 100;
constexpr uint32_t kLastVersion = 125;
// From this version on the header version word follows the map version.
constexpr uint32_t kFirstHeaderWordVersion = 121;

// The sections of a version as space-separated keys; null outside 100..125.
inline const char* SectionOrder(uint32_t version) {
  static constexpr const char* kOrder[kLastVersion - kFirstVersion + 1] = {
      "H1 T1 N P L1 E1 S1 M C1 W1",                            // 100
      "H1 T1 N P L1 E1 S2 M C1 W1",                            // 101
      "H1 T1 N P L1 E1 S2 M C1 W1 K A",                        // 102
      "H1 T1 N P L1 E2 S2 M C1 W1 K A",                        // 103
      "H1 T2 N P L1 E2 S2 M C1 W1 K A",                        // 104
      "H1 T3 N P L1 E2 S2 M C1 W1 K A",                        // 105
      "H1 T4 N P L1 E2 S2 M C1 W1 K A",                        // 106
      "H1 T4 N P L1 E2 S2 M C1 W1 K A D1",                     // 107
      "H1 T4 N P L1 E2 S2 M C1 W2 K A D1",                     // 108
      "H1 T4 N P L1 E2 S2 M C1 W3 K A D1",                     // 109
      "H1 T5 N P L1 E2 S2 M C1 W3 K A D1 I1",                  // 110
      "H1 T5 N P L1 E2 S2 M C1 W3 K A D2 I2",                  // 111
      "H1 T5 N P L1 E2 S2 M C1 W3 K A G D2 I2",                // 112
      "H1 T5 N P L1 E2 S3 M C1 W3 K A G D2 I2 R1",             // 113
      "H1 T5 N P L1 E2 S4 M C1 W3 K A G D2 I2 R1",             // 114
      "H1 T5 N P L2 E2 S4 M C1 W3 K A G D2 I2 R2",             // 115
      "H1 T5 N P L2 E2 S4 M C2 W3 K A G D2 I2 R2 X",           // 116
      "H1 T6 N P L2 E2 S4 M C2 W3 K A G D2 I2 R2 X",           // 117
      "H1 T6 N P L2 E2 S4 M C2 W4 K A G D2 I2 R2 X",           // 118
      "H1 T6 N P L3 E2 S4 M C2 W4 K A G D2 I3 R2 X O1",        // 119
      "H1 M T7 N P L3 E2 S4 C2 W4 K A G D2 I3 R2 X O1",        // 120
      "H2 M T7 N P L3 E2 S4 C2 W4 K A G D2 I3 R2 X O1",        // 121
      "H3 M T7 N P L4 E2 S4 C2 W4 K A G D2 I3 R2 X O1",        // 122
      "H3 M T7 N P L4 E2 S4 C2 W4 K A G D2 I3 R2 X O1 B",      // 123
      "H3 M T7 N P L5 E3 S4 C2 W4 K A G D2 I3 R2 X O2 B",      // 124
      "H3 M T7 N P L5 E3 S4 C2 W4 K A G D2 I3 R2 X O2 B Y",    // 125
  };
  if (version < kFirstVersion || version > kLastVersion) return nullptr;
  return kOrder[version - kFirstVersion];
}

// One section of an order: its key letter and variant (0 when the section has
// only one form).
struct Section {
  char key = 0;
  uint8_t variant = 0;
};

// Steps through an order string; false at its end.
inline bool NextSection(const char*& cursor, Section& out) {
  while (*cursor == ' ') ++cursor;
  if (!*cursor) return false;
  out.key = *cursor++;
  out.variant = 0;
  if (*cursor >= '1' && *cursor <= '9') out.variant = static_cast<uint8_t>(*cursor++ - '0');
  return true;
}

// The header word a version carries (0 for none) and the header variant
// World::Load reads for it.
inline uint32_t HeaderWord(uint32_t version) {
  return version < kFirstHeaderWordVersion ? 0 : (version == kFirstHeaderWordVersion ? 101 : 102);
}

}  // namespace mapfile
