#pragma once
// A textured hemisphere around the eye whose cloud layer scrolls with the
// wind and thickens with the humidity: the other way the sky is drawn. One
// static instance survives from battle to battle. The weather's values reach
// it as arguments, so this library needs nothing of the game shell.
#include <cstdint>

#include "foundation/Z_Vector.h"

class Z_Archive;
class Z_ByteReader;
class Z_ByteWriter;
using HZMATERIAL = uint32_t;
using HZTEXTURE = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class SkyDome {
 public:
  static constexpr uint32_t kVertexFormat = 0x242;  // position, diffuse, two texture pairs
  static constexpr uint32_t kStride = 32;
  static constexpr int32_t kDefaultSkyTexture = 881, kDefaultCloudyTexture = 1579;
  static constexpr int32_t kMaterialEntry = 18;
  // 4a² + 1 vertices must stay addressable by 16-bit indices.
  static constexpr uint32_t kMaxBands = 127;

  static SkyDome& Instance();
  // The materials archive the dome's material is read from.
  static void SetMaterialsArchive(Z_Archive* archive);
  // The game clock the dome's scroll is timed by (game milliseconds).
  static void SetClock(uint32_t (*now)());

  // Every default back, buffers and material freed, textures given back; enabled, not created.
  void Reset();
  // Reset, geometry, the default textures and the material; false (and not
  // created) when the buffers or the material could not be made.
  bool Create();
  void SetTexture(int32_t index);
  void SetCloudyTexture(int32_t index);
  // Rebuilds only when either value changes.
  void SetTextureWrap(float u, float v);
  void SetColor(uint32_t argb);
  // Scrolls the clouds by the time since the last update: wind speed 0..100,
  // wind direction in the ground plane (any length; none keeps them still).
  void Update(uint32_t now, float windSpeed, const Z_Vector& windDirection);
  // Draws around the position with its own projection and view; humidity
  // 0..100 blends the clear sky into the cloudy one.
  void Draw(float humidity);
  bool RebuildGeometry();

  // The saved form, field by field; Load changes nothing unless every field
  // reads and is acceptable, then creates when needed, takes both textures
  // again and rebuilds.
  void Save(Z_ByteWriter& out) const;
  bool Load(Z_ByteReader& in);
  // Reads a saved form without taking it: true when Load would take it.
  static bool Check(Z_ByteReader& in);

  // The texture factor Draw uses for a humidity.
  static uint32_t TextureFactorFor(float humidity);
  static uint64_t VertexCountFor(uint32_t bands) { return 4ull * bands * bands + 1; }
  static uint64_t IndexCountFor(uint32_t bands) { return (24ull * bands - 12) * bands; }

  bool IsCreated() const { return created_ != 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabledFlag(bool on) { enabled_ = on ? 1 : 0; }
  void SetPosition(const Z_Vector& p) { position_ = p; }
  const Z_Vector& Position() const { return position_; }
  float PolarAngle() const { return polarAngle_; }
  uint32_t Bands() const { return bands_; }
  float WrapU() const { return wrapU_; }
  float WrapV() const { return wrapV_; }
  float OffsetU() const { return offsetU_; }
  float OffsetV() const { return offsetV_; }
  uint32_t Color() const { return color_; }
  uint32_t LastUpdate() const { return lastUpdate_; }
  int32_t SkyTextureIndex() const { return skyIndex_; }
  int32_t CloudyTextureIndex() const { return cloudyIndex_; }
  HZTEXTURE SkyTexture() const { return skyTexture_; }
  HZTEXTURE CloudyTexture() const { return cloudyTexture_; }
  HZMATERIAL Material() const { return material_; }
  HZVERTEXBUFFER VertexBuffer() const { return vertexBuffer_; }
  HZINDEXBUFFER IndexBuffer() const { return indexBuffer_; }
  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return indexCount_; }
  // How many times the geometry was built (tests tell a rebuild from none).
  uint32_t Builds() const { return builds_; }

 private:
  SkyDome();
  void FreeBuffers();
  void ReleaseTextures();
  static void Acquire(int32_t index, HZTEXTURE& texture);

  uint8_t created_ = 0;
  uint8_t enabled_ = 1;
  float polarAngle_ = 90.0f;
  float size_ = 20.0f;
  uint32_t bands_ = 10;
  float scrollSpeed_ = 0.05f;
  float wrapU_ = 16.0f, wrapV_ = 16.0f;
  uint32_t lastUpdate_ = 0;
  Z_Vector position_{0, 0, 0, 1};
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
  uint32_t vertexCount_ = 0, indexCount_ = 0;
  uint32_t color_ = 0xFFFFFFFFu;
  HZMATERIAL material_ = 0;
  int32_t skyIndex_ = kDefaultSkyTexture, cloudyIndex_ = kDefaultCloudyTexture;
  HZTEXTURE skyTexture_ = 0, cloudyTexture_ = 0;
  float offsetU_ = 0, offsetV_ = 0;
  uint32_t builds_ = 0;
};
