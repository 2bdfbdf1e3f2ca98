// Textures against the recording device: TGA and DDS files made by
// ImageMagick (tests/data/textures), refusals, the index cache over a
// textures archive from the kit, and device re-creation.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_DxtDecoder.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "tests/support/DemoContentFolder.h"
#include "tools/kit/QvxWriter.h"

using namespace platform;

namespace {

// Only its address is used, as the window passed to Init.
int g_textureWindow;

std::string DataPath(const char* name) { return std::string(VORNS_TEST_DATA_DIR) + "/textures/" + name; }

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty vector and no
// error, so tests that index into the result check its size first.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// src.png as B, G, R bytes, [row][column], row 0 at the top.
const uint8_t kSource[4][4][3] = {
    {{0, 0, 255}, {0, 255, 0}, {0, 0, 255}, {64, 128, 128}},
    {{255, 0, 0}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}},
    {{0, 0, 255}, {0, 0, 255}, {255, 255, 255}, {255, 255, 255}},
    {{0, 0, 255}, {0, 0, 255}, {255, 255, 255}, {255, 255, 255}},
};

class Textures : public testing::Test {
 protected:
  void SetUp() override { ErrorLog::Install(); }
  // Formats listed in unsupported are ones the recording device claims not to take, which sends
  // loading down another path. After a Z_Rasterizer::Kill, Start may be called again with a
  // different list.
  void Start(std::vector<uint32_t> unsupported = {}) {
    auto* system = new GfxRecordingSystem();
    system->unsupportedTextureFormats = std::move(unsupported);
    Z_Rasterizer::SetSystem(system);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_textureWindow));
  }
  void TearDown() override {
    // The index cache is static and would carry over into the next test. Clearing it here covers
    // tests that an ASSERT ends early, and it happens while the device still exists.
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  // Level 0 of a loaded texture's device texture.
  static const GfxTextureStore::Level& Texels(HZTEXTURE h) {
    // The handle must be live, since the result is used without a null check. The returned
    // reference points into the device's own store, so it must not be used after the texture is
    // released.
    Z_Texture* t = Z_TextureManager::GetTexture(h);
    return Device().Textures().Get(t->GetD3DTexture())->levels[0];
  }
};

TEST_F(Textures, TgaFilesLoadWithTheirTexels) {
  Start();
  // ImageMagick marks its files bottom-up: texture row r is src.png row 3 - r.
  HZTEXTURE h24 = Z_TextureManager::LoadTexture(Z_String(DataPath("rgb24.tga").c_str()));
  HZTEXTURE h32 = Z_TextureManager::LoadTexture(Z_String(DataPath("rgba32.tga").c_str()));
  HZTEXTURE h16 = Z_TextureManager::LoadTexture(Z_String(DataPath("rgb16.tga").c_str()));
  ASSERT_NE(h24, 0u);
  ASSERT_NE(h32, 0u);
  ASSERT_NE(h16, 0u);
  // The three files show one picture at three depths. The 24-bit file is widened to four bytes a
  // texel, which is why p24 below steps by 4, while the 16-bit one keeps two.
  EXPECT_EQ(Z_TextureManager::GetTexture(h24)->format, uint32_t(GfxFormat::X8R8G8B8));
  EXPECT_EQ(Z_TextureManager::GetTexture(h32)->format, uint32_t(GfxFormat::A8R8G8B8));
  EXPECT_EQ(Z_TextureManager::GetTexture(h16)->format, uint32_t(GfxFormat::X1R5G5B5));
  EXPECT_EQ(Z_TextureManager::GetTexture(h24)->width, 4u);
  const auto& t24 = Texels(h24);
  const auto& t32 = Texels(h32);
  const auto& t16 = Texels(h16);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "row " << row << " x " << x);
      // Texture row 3, x 3 is kSource[0][3], the {64, 128, 128} texel; it is also the only one
      // with half alpha, 128, in the 32-bit file.
      const uint8_t* want = kSource[3 - row][x];
      const uint8_t* p24 = &t24.bytes[size_t(row) * t24.pitch + size_t(x) * 4];
      const uint8_t* p32 = &t32.bytes[size_t(row) * t32.pitch + size_t(x) * 4];
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p24[c], want[c]);
        EXPECT_EQ(p32[c], want[c]);
      }
      EXPECT_EQ(p24[3], 0);  // 24-bit texels get a zero fourth byte
      EXPECT_NEAR(p32[3], (row == 3 && x == 3) ? 128 : 255, 1);
      // The two bytes are joined low byte first. In X1R5G5B5 red has bits 10 to 14, green 5 to 9
      // and blue 0 to 4; an 8-bit 128 becomes 128 >> 3 = 16.
      uint16_t word = uint16_t(t16.bytes[size_t(row) * t16.pitch + size_t(x) * 2] |
                               t16.bytes[size_t(row) * t16.pitch + size_t(x) * 2 + 1] << 8);
      // ImageMagick's own 5-bit rounding may differ by a step or two from a plain cut.
      EXPECT_NEAR((word >> 10) & 31, want[2] >> 3, 2);
      EXPECT_NEAR((word >> 5) & 31, want[1] >> 3, 2);
      EXPECT_NEAR(word & 31, want[0] >> 3, 2);
    }
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 3u);
}

// Writes a TGA of the given header fields and pixel byte count to a temporary file.
std::string WriteTga(int16_t w, int16_t h, uint8_t bits, uint8_t descriptor, size_t pixelBytes) {
  // One folder serves all calls in the process; the counter below gives each call a new file name
  // in it.
  static std::string root;
  if (root.empty()) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array, not
    // a pointer to a literal.
    char tmpl[] = "/tmp/vorns-tga-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    root = tmpl;
  }
  static int n = 0;
  std::string path = root + "/t" + std::to_string(n++) + ".TGA";  // upper-case extension on purpose
  // First 12 of the 18 header bytes: the third, 2, marks uncompressed true-colour pixels, and the
  // rest are zero, so there is no id text and no colour map. Width, height, depth and descriptor
  // follow.
  std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Width goes first, then height, each low byte first. Going through uint16_t keeps negative
  // sides well defined: -2 is 0xFFFE and is written as FE FF.
  for (int16_t v : {w, h}) {
    bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  bytes.push_back(bits);
  bytes.push_back(descriptor);
  bytes.resize(bytes.size() + pixelBytes, 0x7F);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

TEST_F(Textures, BadTgaFilesAreRefused) {
  Start();
  struct Case {
    const char* what;
    int16_t w, h;
    uint8_t bits, descriptor;
    size_t bytes;
    bool loads;
    // Compared only when the file loads, so refused cases leave it at the default.
    uint32_t format = GfxFormat::X8R8G8B8;
  };
  // A 2 x 2 image at 32 bits needs 2 * 2 * 4 = 16 bytes, so 15 is one short. The 5000 wide image
  // brings all its 5000 * 3 = 15000 bytes, so only its side can get it refused. The 4096 x 4096
  // one is within the size limit but would need 64 MiB and has 64 bytes. In the descriptor the low
  // four bits count alpha bits, and 0x20 marks rows stored top first.
  const Case cases[] = {
      {"2 x 2, 32-bit without alpha bits", 2, 2, 32, 0, 16, true},
      // Only exactly 8 alpha bits make a texture with alpha.
      {"32-bit with 1 alpha bit", 2, 2, 32, 1, 16, true},
      {"32-bit with 8 alpha bits", 2, 2, 32, 8, 16, true, GfxFormat::A8R8G8B8},
      {"truncated pixels", 2, 2, 32, 8, 15, false},
      // Sides were clamped to the scratch buffer's range and then read whole:
      // sizes at or below 0 or above 4096 are refused before anything is read.
      {"negative width", -2, 2, 24, 0, 12, false},
      {"zero height", 2, 0, 24, 0, 0, false},
      {"too wide", 5000, 1, 24, 0, 15000, false},
      {"large claim, few bytes", 4096, 4096, 32, 8, 64, false},
      {"15-bit depth", 2, 2, 15, 0, 8, false},
      {"top-down rows", 2, 2, 24, 0x20, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HZTEXTURE h = Z_TextureManager::LoadTexture(Z_String(WriteTga(c.w, c.h, c.bits, c.descriptor, c.bytes).c_str()));
    EXPECT_EQ(h != 0, c.loads);
    if (h) {
      EXPECT_EQ(Z_TextureManager::GetTexture(h)->format, c.format);
      // Released at once so that the count of 0 after the loop shows that refused files leave no
      // texture behind.
      Z_TextureManager::ReleaseTexture(h);
    }
  }
  EXPECT_EQ(Z_TextureManager::LoadTexture(Z_String(DataPath("topdown.tga").c_str())), 0u);
  EXPECT_EQ(Z_TextureManager::LoadTexture(Z_String(DataPath("src.png").c_str())), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  // The scratch buffer is back at its standard size after a large image.
  uint32_t sw = 0, sh = 0;
  Z_TextureManager::GetScratchSize(sw, sh);
  EXPECT_EQ(sw, 512u);
  EXPECT_EQ(sh, 512u);
  // The first size check follows refused files; this one follows a load that succeeds, with a
  // width of 1024 that is above the standard 512.
  HZTEXTURE big = Z_TextureManager::LoadTexture(Z_String(WriteTga(1024, 4, 32, 8, 1024 * 4 * 4).c_str()));
  EXPECT_NE(big, 0u);
  Z_TextureManager::GetScratchSize(sw, sh);
  EXPECT_EQ(sw, 512u);
}

TEST_F(Textures, DdsLoadsCompressedOrDecodedAndRefusesOtherCodes) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "device takes DXT" : "decoded in software");
    // The first pass leaves the DXT blocks to the device. The second has a device without DXT1 and
    // DXT5, so the loader must decode them to A8R8G8B8 itself. Both passes are held to the same
    // expected texels.
    if (native) Start();
    else Start({GfxFormat::DXT1, GfxFormat::DXT5});
    for (const char* name : {"dxt1", "dxt5"}) {
      SCOPED_TRACE(name);
      HZTEXTURE h = Z_TextureManager::LoadTexture(Z_String(DataPath((std::string(name) + ".dds").c_str()).c_str()));
      ASSERT_NE(h, 0u);
      Z_Texture* t = Z_TextureManager::GetTexture(h);
      EXPECT_EQ(t->width, 4u);
      const auto& level = Texels(h);
      // 4 x 4 texels of four bytes each, so 64 bytes with 16 to a row.
      std::vector<uint8_t> texels(64);
      if (native) {
        ASSERT_EQ(t->format, name[3] == '1' ? uint32_t(GfxFormat::DXT1) : uint32_t(GfxFormat::DXT5));
        // The device still holds compressed blocks here, so the test decodes them before
        // comparing.
        ASSERT_TRUE(Z_DxtDecoder::Decode(t->format, level.bytes.data(), level.bytes.size(), 4, 4, texels.data(), 16));
      } else {
        ASSERT_EQ(t->format, uint32_t(GfxFormat::A8R8G8B8));
        // Already decoded by the loader. The loop below reads 64 bytes straight through, which
        // relies on rows of 16 bytes without padding.
        texels = level.bytes;
      }
      std::vector<uint8_t> want = ReadAll(DataPath((std::string(name) + ".bgra").c_str()));
      ASSERT_EQ(want.size(), 64u);
      for (size_t i = 0; i < 64; ++i) EXPECT_NEAR(texels[i], want[i], 4) << "byte " << i;
    }
    EXPECT_EQ(Z_TextureManager::LoadTexture(Z_String(DataPath("plain.dds").c_str())), 0u);
    // Shuts the device down so that the next pass can start one with other formats.
    Z_Rasterizer::Kill();
  }
}

TEST_F(Textures, DdsHeadersMustMatchTheirData) {
  Start();
  std::vector<uint8_t> good = ReadAll(DataPath("dxt1.dds"));
  // 128 bytes of magic and header plus a single 8-byte DXT1 block, which covers the whole 4 x 4
  // image.
  ASSERT_EQ(good.size(), 136u);
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Stores the value low byte first, as DDS headers do: 70000 is 0x11170 and becomes 70 11 01
    // 00.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Byte 12 holds the height, 16 the width and 28 the mip count. A 4 x 4 image has three levels,
  // 4, 2 and 1, so a count of 4 goes too far. A count of 3 is a legal chain but takes three
  // blocks, 24 bytes, where the file has 8.
  const Case cases[] = {{"width 0", 16, 0}, {"height 70000", 12, 70000}, {"mips past 1 x 1", 28, 4},
                        {"mips beyond the data", 28, 3}};
  char tmpl[] = "/tmp/vorns-dds-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good file again, so exactly one field is wrong at a time.
    std::vector<uint8_t> bytes = good;
    put(bytes, c.at, c.value);
    std::string path = std::string(tmpl) + "/bad.dds";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(Z_TextureManager::LoadTexture(Z_String(path.c_str())), 0u);
  }
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
}

TEST_F(Textures, IndexCacheSharesTexturesByUseCount) {
  Start();
  char tmpl[] = "/tmp/vorns-texarc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  kit::QvxWriter writer;
  writer.Add(u"Textures", u"Red.tga", ReadAll(DataPath("rgb24.tga")), true);
  // The second entry gives index 1 something that exists in the archive but is no texture.
  writer.Add(u"Textures", u"Note.txt", {1, 2, 3}, false);
  std::string path = std::string(tmpl) + "/Textures.QVX";
  std::string error;
  ASSERT_TRUE(writer.WriteFile(path, error)) << error;
  Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), false);
  ASSERT_NE(archive, 0u);
  // The cache gets 3152 places, so valid indices run from 0 to 3151.
  Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(archive));
  HZTEXTURE a = Z_TextureManager::GetIndexedTexture(0);
  HZTEXTURE b = Z_TextureManager::GetIndexedTexture(0);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Z_TextureManager::AddRef(a), a);
  // Two takes by index and one AddRef make three uses, all on one handle; each needs its own
  // release below.
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 3u);
  EXPECT_EQ(Z_TextureManager::GetIndexedTexture(1), 0u);     // not a texture
  EXPECT_EQ(Z_TextureManager::GetIndexedTexture(3152), 0u);  // outside the cache
  Z_TextureManager::ReleaseTexture(a);
  Z_TextureManager::ReleaseTexture(a);
  // Two of the three uses are gone, and the texture must still be there for the last one.
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 1u);
  Z_TextureManager::ReleaseTexture(a);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 0u);
  EXPECT_EQ(Device().Textures().LiveTextures(), 0);
  // The loader's thread and the main thread share the cache: every take of an
  // entry finds the one texture, and the uses add up.
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  // This use is held throughout the race, so the count can't reach 0 between one thread's release
  // and another's take. Without it the texture could be freed and made again, and comparing
  // handles would prove nothing.
  HZTEXTURE shared = Z_TextureManager::GetIndexedTexture(0);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        HZTEXTURE h = Z_TextureManager::GetIndexedTexture(0);
        if (h != shared) ++mismatches;
        Z_TextureManager::ReleaseTexture(h);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The 4 * 200 = 800 takes and releases cancel out, leaving only the use held by the main thread.
  EXPECT_EQ(Z_TextureManager::GetUseCount(0), 1u);
  Z_TextureManager::ReleaseTexture(shared);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  // The cache was given this archive to load from, so it is cleared before the archive is closed.
  Z_TextureManager::ClearIndexCache();
  Z_Archive::Close(archive);
}

TEST_F(Textures, LocksAndDeviceRecreation) {
  Start();
  HZTEXTURE dyn = Z_TextureManager::CreateDynamicTexture(8, 4, GfxFormat::A8R8G8B8);
  HZTEXTURE target = Z_TextureManager::CreateTexture(8, 8, GfxFormat::X8R8G8B8, true);
  HZTEXTURE cube = Z_TextureManager::CreateCubeMapTexture(8, GfxFormat::A8R8G8B8, false);
  ASSERT_NE(dyn, 0u);
  ASSERT_NE(target, 0u);
  ASSERT_NE(cube, 0u);
  Z_Texture* d = Z_TextureManager::GetTexture(dyn);
  Z_Texture::LockedRect rect;
  ASSERT_TRUE(d->Lock(0, rect, false));
  // 8 texels of four bytes make a row of 32 bytes.
  EXPECT_EQ(rect.pitch, 32u);
  // A level can't be locked twice; the first lock has to be given back before another is granted.
  EXPECT_FALSE(d->Lock(0, rect, false));  // already locked
  d->Unlock();
  d->Unlock();  // without a lock: nothing
  EXPECT_FALSE(Z_TextureManager::GetTexture(target)->Lock(0, rect, false));  // render target
  EXPECT_FALSE(Z_TextureManager::GetTexture(cube)->Lock(0, rect, false));
  // Format 0 is refused with handle 0.
  EXPECT_EQ(Z_TextureManager::CreateTexture(8, 8, 0, false), 0u);
  // Drawing into a cube face sends that face's surface; a side past 5 or a plain texture as a cube fails.
  Device().ClearCalls();
  ASSERT_TRUE(Z_Rasterizer::SetRenderTarget(cube, 3));
  ASSERT_EQ(Device().Count(GfxCallKind::SetRenderTarget), 1);
  // A cube map keeps its device texture in cubeTexture, and the surface is picked from that by
  // face number.
  EXPECT_EQ(Device().Calls().back().b, GfxTextureSurface(Z_TextureManager::GetTexture(cube)->cubeTexture, 3));
  EXPECT_FALSE(Z_Rasterizer::SetRenderTarget(cube, 6));
  // This texture is a valid render target, as the call without a side shows, but naming a side
  // asks for a cube map.
  EXPECT_FALSE(Z_Rasterizer::SetRenderTarget(target, 0));
  EXPECT_TRUE(Z_Rasterizer::SetRenderTarget(target));
  Z_Rasterizer::RestoreRenderTarget();
  // Restoring makes one more call after it sets the target, so the target call is the last but
  // one.
  EXPECT_EQ(Device().Calls()[Device().Calls().size() - 2].b, 1u);  // the frame buffer again
  // A re-created device holds the dynamic pair and the render target again, same size and format.
  Z_Rasterizer::ResetDevice();
  EXPECT_NE(d->texture, 0u);
  EXPECT_NE(d->defaultTexture, 0u);
  EXPECT_EQ(d->width, 8u);
  EXPECT_EQ(d->height, 4u);
  EXPECT_EQ(d->format, uint32_t(GfxFormat::A8R8G8B8));
  EXPECT_NE(Z_TextureManager::GetTexture(target)->texture, 0u);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

// Uses only static text helpers, so it runs without the fixture and without a device.
TEST(TextureErrors, LoadErrorMessage) {
  EXPECT_EQ(Z_Texture::BuildLoadErrorMessage(4, 0, "Textures\\a.tga"),
            "Z_Texture::Create -- Textures\\a.tga -- Texture is an invalid size.\n");
  // A code with no text of its own gets the general message.
  EXPECT_STREQ(Z_Texture::GetLoadErrorText(9), "Unknown error.");
  // The 400-character name alone would overflow the limit; the message is cut to 255 characters.
  EXPECT_EQ(Z_Texture::BuildLoadErrorMessage(0, 0, std::string(400, 'x').c_str()).size(), 255u);
}

}  // namespace

namespace {

// The demo set's materials load from Materials.QVX and take their textures
// from Textures.QVX through the index cache.
TEST_F(Textures, DemoMaterialsUseDemoTextures) {
  Start();
  Z_Archive::Handle textures = Z_Archive::Open(Z_String(democontent::DemoArchive("Textures").c_str()), false);
  Z_Archive::Handle materials = Z_Archive::Open(Z_String(democontent::DemoArchive("Materials").c_str()), false);
  ASSERT_NE(textures, 0u);
  ASSERT_NE(materials, 0u);
  // Must come before the materials load, because they take their textures by index through this
  // cache.
  Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures));
  {
    // The inner block ends the materials' lives before the final count and before the archives are
    // closed.
    Z_Material checker, ramp, plain;
    ASSERT_TRUE(checker.LoadFromArchive(Z_Archive::FromHandle(materials), 0));
    ASSERT_TRUE(ramp.LoadFromArchive(Z_Archive::FromHandle(materials), 1));
    ASSERT_TRUE(plain.LoadByName(Z_String("Materials\\Plain.matl"), Z_Archive::FromHandle(materials)));
    Z_Texture* t = Z_TextureManager::GetTexture(checker.samplers[0].texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 8u);
    EXPECT_EQ(t->format, uint32_t(GfxFormat::A8R8G8B8));
    EXPECT_EQ(Z_TextureManager::GetTexture(ramp.samplers[0].texture)->format, uint32_t(GfxFormat::X8R8G8B8));
    EXPECT_EQ(ramp.texCoords[0].panU, 0.25f);
    // This material has no texture, so it has nothing to release at the end of the block.
    EXPECT_EQ(plain.samplers[0].texture, 0u);
    EXPECT_NEAR(plain.diffuse.r, 0.8f, 0.003f);
    // A path is looked up in the textures archive first; such a texture stays out of the cache.
    HZTEXTURE tile = Z_TextureManager::LoadTexture(Z_String("Textures\\Tile.tga"));
    ASSERT_NE(tile, 0u);
    EXPECT_EQ(Z_TextureManager::GetTexture(tile)->format, uint32_t(GfxFormat::X1R5G5B5));
    // An index of -1 marks a texture that belongs to no cache place.
    EXPECT_EQ(Z_TextureManager::GetTexture(tile)->index, -1);
    Z_TextureManager::ReleaseTexture(tile);
    // Loading a material took one use of its texture, and the test gives that back by hand so that
    // the count below can reach 0.
    Z_TextureManager::ReleaseTexture(checker.samplers[0].texture);
    Z_TextureManager::ReleaseTexture(ramp.samplers[0].texture);
  }
  EXPECT_EQ(Z_TextureManager::ActiveCount(), 0u);
  Z_TextureManager::ClearIndexCache();
  Z_Archive::Close(materials);
  Z_Archive::Close(textures);
}

}  // namespace
