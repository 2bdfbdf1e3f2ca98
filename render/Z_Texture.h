#pragma once
// One pooled texture: a plain 2D texture (loaded from TGA or DDS, or made
// empty, optionally as a render target), a dynamic pair (a lockable
// system-memory copy and the default-pool texture drawn), a cube map or a
// depth buffer.
#include <cstdint>
#include <string>

class Z_Archive;
class Z_File;
class Z_String;

enum Z_TextureKind : int32_t { kTextureNone = -1, kTexture2D = 0, kTextureCube = 1, kTextureDepth = 2 };

class Z_Texture {
 public:
  struct LockedRect {
    uint32_t pitch = 0;
    void* bits = nullptr;
  };

  Z_Texture() { Reset(); }

  bool Create(uint32_t width, uint32_t height, uint32_t format, bool renderTarget, uint32_t levels);
  bool CreateDynamic(uint32_t width, uint32_t height, uint32_t format);
  bool CreateCubeMap(uint32_t edge, uint32_t format, bool renderTarget);
  bool CreateZBuffer(uint32_t depthFormat, uint32_t width, uint32_t height);
  bool ReadDescription(const char* name);
  bool Lock(uint32_t level, LockedRect& out, bool readOnly);
  void Unlock();
  void UpdateDynamic();
  void CopyFrameBuffer();
  bool SaveTGA(const Z_String& path);
  bool WriteTGA(const Z_String& path);
  void ReleaseBuffer();
  void Release();
  void ReleaseDefaultPool();
  void Restore();
  void Reset();
  bool LoadFromFile(const Z_String& path, Z_Archive* archive);
  bool LoadIndexed(int32_t archiveIndex, Z_Archive* archive);
  bool LoadTGA(Z_File& file, const char* name);
  bool LoadDDS(Z_File& file, const char* name);
  // The device texture drawn: the default-pool one of a dynamic pair, else `texture`.
  uint32_t GetD3DTexture() const { return dynamic ? defaultTexture : texture; }

  // The message of a load failure: "Z_Texture::Create -- <name> -- <reason><result text>\n",
  // at most 255 characters.
  static std::string BuildLoadErrorMessage(int reason, int32_t result, const char* fileName);
  // Shows the message in a box captioned "Z_Texture Error".
  static void ReportLoadError(int reason, int32_t result, const char* fileName);
  // Reasons 0..6 and "Unknown error." for any other.
  static const char* GetLoadErrorText(int reason);

  int32_t index;
  int32_t kind;
  uint32_t width, height;
  uint32_t format;
  uint32_t depthFormat;
  uint8_t renderTarget;
  uint8_t dynamic;
  int32_t lockedLevel;
  uint32_t texture = 0;
  uint32_t defaultTexture = 0;
  uint32_t cubeTexture = 0;
  uint32_t depthSurface = 0;

 private:
  bool LoadByExtension(Z_File& file, const Z_String& name);
};
