/*
 * Makes, fills, locks and releases the device objects behind one texture. The creators store the
 * new handles and, except for depth buffers, let ReadDescription take size and format back from
 * the device and refuse what is not accepted. The loaders read a TGA or DDS header, call Create
 * and write the pixels between Lock and Unlock. Around a device re-creation, ReleaseDefaultPool
 * drops the objects but keeps kind, size and format, from which Restore makes new ones. The
 * creators overwrite handles without releasing them, so the texture must hold none when they are
 * called.
 */
#include "render/Z_Texture.h"

#include <cstring>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "platform/GfxMessageBox.h"
#include "render/Z_DxtDecoder.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_TextureManager.h"

using namespace platform;

namespace {

auto& R = g_rasterizer;

constexpr uint32_t kAcceptedFormats[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 40, 41, 50,
                                         51, 52, 60, 61, 62, 63, 64, 67, GfxFormat::DXT1, GfxFormat::DXT2,
                                         GfxFormat::DXT3, GfxFormat::DXT4, GfxFormat::DXT5};
// Must not exceed the limit to which Z_TextureManager clamps its scratch buffer, also 4096.
// Raising this one alone would let LoadTGA read more bytes than the buffer holds.
constexpr uint32_t kMaxTextureSide = 4096;
constexpr uint32_t kDdsMagic = 0x20534444u;

bool Accepted(uint32_t format) {
  for (uint32_t f : kAcceptedFormats)
    if (f == format) return true;
  return false;
}

// Clears the handle even if there is no device or the release fails, so the same object is not
// released twice. The code passed in tells the error reports of the four handles apart.
void Release(uint32_t& object, int code, bool surface) {
  if (!object) return;
  if (R.device) {
    GfxResult r = surface ? R.device->ReleaseSurface(object) : R.device->ReleaseTexture(object);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(code, r);
  }
  object = 0;
}

}  // namespace

// Forgets the handles without releasing them; whoever still holds device objects must call
// ReleaseBuffer first, as Release does.
void Z_Texture::Reset() {
  index = -1;
  kind = kTextureNone;
  width = height = 0;
  format = 0;
  depthFormat = GfxFormat::D16;
  renderTarget = dynamic = 0;
  lockedLevel = -1;
  texture = defaultTexture = cubeTexture = depthSurface = 0;
}

const char* Z_Texture::GetLoadErrorText(int reason) {
  switch (reason) {
    case 0: return "File could not be loaded.";
    case 1: return "Could not load texture from file data.";
    case 2: return "Could not get file description.";
    case 3: return "Render target texture could not be created.";
    case 4: return "Texture is an invalid size.";
    case 5: return "Texture format is not supported.";
    case 6: return "Could not release texture after error.";
    default: return "Unknown error.";
  }
}

std::string Z_Texture::BuildLoadErrorMessage(int reason, int32_t result, const char* fileName) {
  std::string text = "Z_Texture::Create -- ";
  text += fileName ? fileName : "";
  text += " -- ";
  text += GetLoadErrorText(reason);
  text += Z_Rasterizer::GetErrorDescription(result);
  text += "\n";
  // The cut comes after the newline was added, so a long file name can cost the message its end,
  // newline included.
  if (text.size() > 255) text.resize(255);
  return text;
}

void Z_Texture::ReportLoadError(int reason, int32_t result, const char* fileName) {
  std::string text = BuildLoadErrorMessage(reason, result, fileName);
  GfxShowMessageBox("Z_Texture Error", text.c_str(), R.window);
}

// Describes level 0 of the texture, or of the cube map if there is no texture; for a dynamic pair
// that is the system-memory half. The handle and renderTarget must be set before the call, since
// both are read here. A depthSurface is set to 0 without being released.
bool Z_Texture::ReadDescription(const char* name) {
  GfxSurfaceDesc desc;
  uint32_t object = texture ? texture : cubeTexture;
  GfxResult r = R.device && object ? R.device->GetLevelDesc(object, 0, desc) : GFXERR_INVALIDCALL;
  if (GfxFailed(r)) {
    ReportLoadError(2, r, name);
    return false;
  }
  if (renderTarget && !(desc.usage & GfxUsage::RenderTarget)) {
    ReportLoadError(3, 0, name);
    return false;
  }
  width = desc.width;
  height = desc.height;
  depthFormat = GfxFormat::D16;
  depthSurface = 0;
  if (!Accepted(desc.format)) {
    format = 0;
    ReportLoadError(5, 0, name);
    return false;
  }
  format = desc.format;
  return true;
}

// Render targets go to the default pool and so have to be rebuilt with the device; other textures
// go to the managed pool and are left alone by ReleaseDefaultPool and Restore. If the description
// is refused, the new texture is released and the object reset, so a failure at that point leaves
// nothing behind.
bool Z_Texture::Create(uint32_t w, uint32_t h, uint32_t fmt, bool asRenderTarget, uint32_t levels) {
  if (!R.device || fmt == 0 || levels == 0) return false;
  GfxTexture created = 0;
  GfxResult r = R.device->CreateTexture(w, h, levels, asRenderTarget ? uint32_t(GfxUsage::RenderTarget) : 0u, fmt,
                                        asRenderTarget ? GfxPool::Default : GfxPool::Managed, created);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(132, r);
    return false;
  }
  texture = created;
  kind = kTexture2D;
  renderTarget = asRenderTarget;
  dynamic = 0;
  if (ReadDescription("")) return true;
  if (R.device) {
    r = R.device->ReleaseTexture(texture);
    if (GfxFailed(r)) ReportLoadError(6, r, "");
  }
  texture = 0;
  Reset();
  return false;
}

// Makes both halves or neither. The members are assigned after both device calls have succeeded,
// so a failed call leaves the object as it was, and a later Restore can still read its size and
// format.
bool Z_Texture::CreateDynamic(uint32_t w, uint32_t h, uint32_t fmt) {
  if (!R.device || fmt == 0) return false;
  GfxTexture system = 0, drawn = 0;
  GfxResult r = R.device->CreateTexture(w, h, 1, 0, fmt, GfxPool::SystemMem, system);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(133, r);
    return false;
  }
  r = R.device->CreateTexture(w, h, 1, 0, fmt, GfxPool::Default, drawn);
  if (GfxFailed(r)) {
    // The system-memory half alone is of no use.
    R.device->ReleaseTexture(system);
    Z_Rasterizer::ReportError(134, r);
    return false;
  }
  texture = system;
  defaultTexture = drawn;
  kind = kTexture2D;
  dynamic = 1;
  renderTarget = 0;
  if (ReadDescription("")) return true;
  ReleaseBuffer();
  Reset();
  return false;
}

bool Z_Texture::CreateCubeMap(uint32_t edge, uint32_t fmt, bool asRenderTarget) {
  if (!R.device || fmt == 0) return false;
  GfxTexture created = 0;
  GfxResult r = R.device->CreateCubeTexture(edge, 1, asRenderTarget ? uint32_t(GfxUsage::RenderTarget) : 0u, fmt,
                                            asRenderTarget ? GfxPool::Default : GfxPool::Managed, created);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(135, r);
    return false;
  }
  cubeTexture = created;
  kind = kTextureCube;
  renderTarget = asRenderTarget;
  dynamic = 0;
  if (ReadDescription("")) return true;
  ReleaseBuffer();
  Reset();
  return false;
}

// Skips ReadDescription, which handles textures and cube maps, and stores the caller's size and
// format directly. Restore reads them back from depthFormat, width and height.
bool Z_Texture::CreateZBuffer(uint32_t fmt, uint32_t w, uint32_t h) {
  if (!R.device) return false;
  GfxSurface surface = 0;
  GfxResult r = R.device->CreateDepthStencilSurface(w, h, fmt, surface);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(136, r);
    return false;
  }
  depthSurface = surface;
  width = w;
  height = h;
  kind = kTextureDepth;
  depthFormat = fmt;
  return true;
}

bool Z_Texture::Lock(uint32_t level, LockedRect& out, bool readOnly) {
  out = LockedRect{};
  // One level can be locked at a time, and lockedLevel is -1 when none is. Cube maps fail the test
  // too, since their texture handle is 0. On any failure the caller gets null bits, because out
  // was cleared first.
  if (!R.device || !texture || kind == kTextureDepth || lockedLevel != -1 || renderTarget) return false;
  Z_Rasterizer::WaitForDeviceReset();
  GfxLockedRect rect;
  GfxResult r = R.device->LockRect(texture, level, rect, readOnly ? uint32_t(GfxLock::ReadOnly) : 0u);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(141, r);
    return false;
  }
  out.pitch = rect.pitch;
  out.bits = rect.bits;
  lockedLevel = int32_t(level);
  return true;
}

void Z_Texture::Unlock() {
  if (!R.device || !texture || lockedLevel == -1 || renderTarget) return;
  GfxResult r = R.device->UnlockRect(texture, uint32_t(lockedLevel));
  if (GfxFailed(r)) Z_Rasterizer::ReportError(142, r);
  // Cleared even if the device call failed; otherwise each later Lock would be refused.
  lockedLevel = -1;
}

// Lock gives access to the system-memory half, while drawing uses the default-pool half, so
// written pixels reach the screen only after this copy.
void Z_Texture::UpdateDynamic() {
  if (!dynamic || !texture || !defaultTexture || !R.device) return;
  Z_Rasterizer::WaitForDeviceReset();
  GfxResult r = R.device->UpdateTexture(texture, defaultTexture);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(145, r);
}

// Fills the system-memory half, which SaveTGA can then write out; the half that is drawn stays
// unchanged until UpdateDynamic. If the format differs from that of the back buffer, nothing is
// copied.
void Z_Texture::CopyFrameBuffer() {
  if (!dynamic || !texture || !R.device || !R.frameBuffer) return;
  Z_Rasterizer::WaitForDeviceReset();
  if (format != R.backBufferFormatInUse) return;
  GfxResult r = R.device->GetRenderTargetData(R.frameBuffer, texture);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(147, r);
}

bool Z_Texture::SaveTGA(const Z_String& path) {
  if (!dynamic) return false;
  Z_String tga(path);
  tga.StripExtension();
  tga.AppendNarrow(".tga");
  return WriteTGA(tga);
}

// Writes an uncompressed true-colour TGA that LoadTGA can read back. The descriptor's low four
// bits count alpha bits: 8 for A8R8G8B8, which LoadTGA uses to tell it from X8R8G8B8.
bool Z_Texture::WriteTGA(const Z_String& path) {
  uint32_t bits, descriptor;
  if (format == GfxFormat::A8R8G8B8) bits = 32, descriptor = 8;
  else if (format == GfxFormat::X8R8G8B8) bits = 24, descriptor = 0;
  else if (format == GfxFormat::X1R5G5B5) bits = 16, descriptor = 0;
  else return false;
  // The header stores each side in 16 bits.
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
  Z_File file;
  if (!file.OpenForWriting(path)) return false;
  LockedRect rect;
  if (!Lock(0, rect, true)) return false;
  Z_ByteWriter header;
  header.WriteU8(0);
  header.WriteU8(0);
  header.WriteU8(2);
  for (int i = 0; i < 5; ++i) header.WriteU8(0);
  header.WriteU16(0);
  header.WriteU16(0);
  header.WriteU16(uint16_t(width));
  header.WriteU16(uint16_t(height));
  header.WriteU8(uint8_t(bits));
  header.WriteU8(uint8_t(descriptor));
  bool ok = file.Write(header.Data(), uint32_t(header.Size()), 1);
  // Texels take 2 or 4 bytes in memory but 2, 3 or 4 in the file. They differ for X8R8G8B8, whose
  // unused fourth byte is dropped: a row 10 texels wide shrinks from 40 bytes to 30.
  uint32_t texelSize = bits == 16 ? 2 : 4, outSize = bits / 8;
  std::vector<uint8_t> row(uint64_t(width) * outSize);
  // Rows go out last to first, because a descriptor without origin bits means that the image
  // starts at the bottom. With height 3 the loop visits y = 2, 1, 0.
  for (uint32_t y = height; ok && y-- > 0;) {
    const uint8_t* src = static_cast<const uint8_t*>(rect.bits) + uint64_t(y) * rect.pitch;
    if (outSize == texelSize) {
      std::memcpy(row.data(), src, row.size());
    } else {
      for (uint32_t x = 0; x < width; ++x) std::memcpy(&row[uint64_t(x) * 3], src + uint64_t(x) * 4, 3);
    }
    ok = file.Write(row.data(), uint32_t(row.size()), 1);
  }
  Unlock();
  // Close comes first in the expression so that it also runs after a failed write.
  return file.Close() && ok;
}

void Z_Texture::ReleaseBuffer() {
  ::Release(texture, 137, false);
  ::Release(defaultTexture, 138, false);
  ::Release(cubeTexture, 139, false);
  ::Release(depthSurface, 140, true);
}

void Z_Texture::Release() {
  ReleaseBuffer();
  Reset();
}

// A dynamic pair loses its system-memory half too, because CreateDynamic makes both anew. Kind,
// size and format stay for Restore. The lock mark is cleared because the locked texture no longer
// exists.
void Z_Texture::ReleaseDefaultPool() {
  if (renderTarget || depthSurface || dynamic) {
    ReleaseBuffer();
    lockedLevel = -1;
  }
}

// Expects ReleaseDefaultPool to have run, since the creators overwrite the handles. The pixels do
// not come back: the new objects have the old size and format, and their owner has to fill them
// again. For a cube map, width is the edge.
void Z_Texture::Restore() {
  if (!renderTarget && !dynamic && kind != kTextureDepth) return;
  if (kind == kTexture2D) {
    if (dynamic) CreateDynamic(width, height, format);
    else Create(width, height, format, renderTarget != 0, 1);
  } else if (kind == kTextureCube) {
    CreateCubeMap(width, format, renderTarget != 0);
  } else if (kind == kTextureDepth) {
    CreateZBuffer(depthFormat, width, height);
  }
}

bool Z_Texture::LoadByExtension(Z_File& file, const Z_String& name) {
  Z_String extension;
  name.GetExtension(extension);
  const char* narrow = name.GetNarrow();
  bool ok = false;
  if (extension.Compare(Z_String("tga"), false) == 0) ok = LoadTGA(file, narrow);
  else if (extension.Compare(Z_String("dds"), false) == 0) ok = LoadDDS(file, narrow);
  file.Close();
  return ok;
}

// Tries the archive first and falls back to the plain path. It sets no index, so Z_TextureManager
// does not count uses for such a texture.
bool Z_Texture::LoadFromFile(const Z_String& path, Z_Archive* archive) {
  kind = kTexture2D;
  renderTarget = dynamic = 0;
  Z_File file;
  bool open = archive && file.OpenInArchive(path, archive);
  if (!open) open = file.Open(path);
  if (!open) return false;
  return LoadByExtension(file, path);
}

bool Z_Texture::LoadIndexed(int32_t archiveIndex, Z_Archive* archive) {
  Z_String name;
  if (!archive || !archive->GetEntryName(archiveIndex, name)) return false;
  // Z_TextureManager finds the cache entry of the texture through this index when a use is added
  // or released.
  index = archiveIndex;
  kind = kTexture2D;
  renderTarget = dynamic = 0;
  Z_File file;
  if (!file.OpenArchiveEntry(archiveIndex, archive)) return false;
  return LoadByExtension(file, name);
}

bool Z_Texture::LoadTGA(Z_File& file, const char* name) {
  uint8_t raw[18];
  if (!file.Read(raw, 18, 1)) return false;
  Z_ByteReader in(raw, 18);
  uint8_t idLength = 0, mapType = 0, imageType = 0, depth = 0, descriptor = 0;
  int16_t w = 0, h = 0;
  in.ReadU8(idLength);
  in.ReadU8(mapType);
  in.ReadU8(imageType);
  // Skips the colour-map description (5 bytes) and the image origin (4 bytes) to reach the width
  // at offset 12.
  in.Skip(9);
  in.ReadI16(w);
  in.ReadI16(h);
  in.ReadU8(depth);
  in.ReadU8(descriptor);
  if (idLength) {
    uint8_t id[255];
    if (!file.Read(id, idLength, 1)) return false;
  }
  // Accepts uncompressed true-colour images stored bottom-up and left to right; either origin bit
  // in 0x30 would need another row or column order than the copy below uses.
  if (imageType != 2 || (descriptor & 0x30) || (depth != 16 && depth != 24 && depth != 32)) return false;
  // The sides are signed 16-bit values: a side of 0 or less, or one past the
  // scratch buffer's limit, cannot be read into it.
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxTextureSide || uint32_t(h) > kMaxTextureSide) {
    ReportLoadError(4, 0, name);
    return false;
  }
  uint32_t tw = uint32_t(w), th = uint32_t(h), bytes = depth / 8u;
  uint64_t rowBytes = uint64_t(tw) * bytes, size = rowBytes * th;
  // The scratch buffer has 4 bytes per texel, enough for each accepted depth. A 256 by 128 image
  // at 24 bits needs 768 * 128 = 98304 bytes of at least 131072. The buffer is shared, so two
  // loads must not run at once.
  Z_TextureManager::EnsureScratchBuffer(tw, th);
  uint8_t* pixels = Z_TextureManager::ScratchBuffer();
  bool ok = pixels && file.Read(pixels, uint32_t(size), 1);
  if (ok) {
    uint32_t mapped = depth == 16 ? uint32_t(GfxFormat::X1R5G5B5)
                      : depth == 24 ? uint32_t(GfxFormat::X8R8G8B8)
                      : (descriptor & 0xF) == 8 ? uint32_t(GfxFormat::A8R8G8B8)
                                                : uint32_t(GfxFormat::X8R8G8B8);
    LockedRect rect;
    ok = Create(tw, th, mapped, false, 1) && Lock(0, rect, false);
    if (ok) {
      auto* out = static_cast<uint8_t*>(rect.bits);
      for (uint32_t row = 0; row < th; ++row) {
        // Turns the bottom-up file into top-down texture rows: with 4 rows, row 0 comes from file
        // row 3. The destination advances by pitch, which can be larger than rowBytes.
        const uint8_t* src = pixels + uint64_t(th - 1 - row) * rowBytes;
        uint8_t* dst = out + uint64_t(row) * rect.pitch;
        if (depth != 24) {
          std::memcpy(dst, src, rowBytes);
        } else {
          for (uint32_t x = 0; x < tw; ++x) {
            dst[x * 4 + 0] = src[x * 3 + 0];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3 + 2];
            dst[x * 4 + 3] = 0;
          }
        }
      }
      Unlock();
    }
  }
  // A large image makes the shared buffer grow, so it is cut back to 512 by 512 (1 MB) afterwards,
  // whether or not the load succeeded.
  if (tw > 512 || th > 512) {
    Z_TextureManager::FreeScratchBuffer();
    Z_TextureManager::EnsureScratchBuffer(512, 512);
  }
  return ok;
}

// Reads the fixed 128-byte header by offset, then the levels in file order, largest first. After
// Create a failure returns with the texture still held; Z_TextureManager calls Release on it.
bool Z_Texture::LoadDDS(Z_File& file, const char* name) {
  uint8_t raw[128];
  if (!file.Read(raw, 128, 1)) return false;
  Z_ByteReader in(raw, 128);
  uint32_t magic = 0, h = 0, w = 0, mips = 0, code = 0;
  in.ReadU32(magic);
  in.Seek(12);
  in.ReadU32(h);
  in.ReadU32(w);
  in.Seek(28);
  in.ReadU32(mips);
  in.Seek(84);
  in.ReadU32(code);
  uint32_t blockSize = Z_DxtDecoder::BlockSize(code);
  if (magic != kDdsMagic || !blockSize) return false;
  // The header's sizes and level count must describe a texture that exists.
  uint32_t full = 1;
  // Counts the levels of a full chain down to 1 by 1: 256 by 64 takes 8 halvings of the longer
  // side, so full is 9. A header that claims more is refused.
  for (uint32_t a = w, b = h; a > 1 || b > 1; a /= 2, b /= 2) ++full;
  uint32_t levels = mips ? mips : 1;
  if (w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide || levels > full) {
    ReportLoadError(4, 0, name);
    return false;
  }
  // Supported block formats are stored as they are; for others the texture is A8R8G8B8 and each
  // level is decoded into it.
  bool native = Z_Rasterizer::IsTextureFormatSupported(code);
  if (!native && !R.device) return false;
  if (!Create(w, h, native ? code : uint32_t(GfxFormat::A8R8G8B8), false, levels)) return false;
  std::vector<uint8_t> blocks;
  for (uint32_t level = 0, lw = w, lh = h; level < levels; ++level) {
    // Blocks cover 4 by 4 texels and partial ones count as whole: a 10 by 2 level has 3 * 1
    // blocks, so 24 bytes at 8 bytes per block.
    uint64_t size = uint64_t(lw > 3 ? (lw + 3) / 4 : 1) * (lh > 3 ? (lh + 3) / 4 : 1) * blockSize;
    LockedRect rect;
    if (!Lock(level, rect, false)) return false;
    bool ok;
    if (native) {
      ok = file.Read(rect.bits, uint32_t(size), 1);
    } else {
      blocks.resize(size);
      ok = file.Read(blocks.data(), uint32_t(size), 1) &&
           Z_DxtDecoder::Decode(code, blocks.data(), size, lw, lh, static_cast<uint8_t*>(rect.bits), rect.pitch);
    }
    // Unlocks before testing the result, so a short file does not leave the level locked.
    Unlock();
    if (!ok) return false;
    // Each side halves on its own and stops at 1: 8 by 2 is followed by 4 by 1, 2 by 1 and 1 by 1.
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  return true;
}
