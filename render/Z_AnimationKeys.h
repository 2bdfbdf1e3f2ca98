#pragma once
#include <cstdint>

class Z_ByteReader;

// The key records of a model animation's element tracks and the colour
// blocks they embed. Each begins in the file with its own version word,
// which is checked and not kept. Readers stop at the first short read or
// refused version and return false; fields not reached keep their defaults.

// u32 version 0 or 1, then a byte.
bool ReadVersionedByte(Z_ByteReader& r, uint8_t& out);
// u32 version exactly 1, then a byte.
bool ReadVersion1Byte(Z_ByteReader& r, uint8_t& out);

struct Z_ColorKeyBlock {
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  // Pairs per colour (whole colour, alpha only), then the scalar's flag.
  uint8_t blend[11] = {};
  uint32_t colors[5] = {kWhite, kWhite, kWhite, kWhite, kWhite};
  float scalar = 0.0f;
  bool Read(Z_ByteReader& r);
};

struct Z_EffectColorKeyBlock {
  uint8_t blend[5] = {};
  uint32_t colors[2] = {Z_ColorKeyBlock::kWhite, Z_ColorKeyBlock::kWhite};
  float opacity = 1.0f;
  bool Read(Z_ByteReader& r);
};

// Key of the mesh track and of the cloth track.
struct Z_MeshKey {
  uint8_t setsVisibility = 0;
  uint8_t animatesColor = 0;
  uint8_t visible = 0;
  Z_ColorKeyBlock colors;
  bool Read(Z_ByteReader& r);
};

struct Z_SubModelKey {
  uint8_t setsVisibility = 0;
  uint8_t syncsAnimation = 0;
  uint8_t animatesColor = 0;
  uint8_t visible = 0;
  uint8_t continuesRun = 0;
  Z_ColorKeyBlock colors;
  bool Read(Z_ByteReader& r);
};

struct Z_EffectKey {
  uint8_t setsEnabled = 0;
  uint8_t syncsAnimation = 0;
  uint8_t animatesColor = 0;
  uint8_t enabled = 0;
  uint8_t continuesRun = 0;
  Z_EffectColorKeyBlock colors;
  bool Read(Z_ByteReader& r);
};

struct Z_Track1Key {
  uint8_t flag = 0;
  uint8_t value = 0;
  bool Read(Z_ByteReader& r);
};

struct Z_MaterialVariantKey {
  int32_t variant = -1;
  uint8_t recursive = 0;
  bool Read(Z_ByteReader& r);
};

// 16 texture slots {enabled, texture record, recursive}; slots the file does
// not fill stay cleared.
struct Z_TextureVariantKey {
  uint8_t enabled[16] = {};
  int32_t variant[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t recursive[16] = {};
  bool ReadVersioned(Z_ByteReader& r);
};
