// Fonts, cursors and the three interface resource caches over kit archives,
// with textures on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/ui/RecordingRasterizer.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/KitFontRaster.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/KitScreen.h"
#include "ui/CursorCache.h"
#include "ui/FontCache.h"
#include "ui/ScreenDefinitionCache.h"

namespace {

using namespace platform;

// Each test starts on the recording device of the base fixture. A loaded font holds texture
// handles, so cached fonts have to go while the device and the texture manager are still up.
class Fonts : public RecordingRasterizer {
 protected:
  // The order matters: cached fonts give back their textures first, then the pool goes, and the
  // base fixture takes down the device last. This also runs after tests that never touched the
  // cache, so both calls must cope with a cache that was not set up.
  void TearDown() override {
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    RecordingRasterizer::TearDown();
  }
};

// Three pages of the twelve glyphs 'A' to 'L', each glyph half as wide as its page is high: 6, 12
// and 24 pixels. The page textures are therefore 72x12, 144x24 and 288x48, sizes the byte offsets
// in the bad-file test depend on.
kit::FontDesc ThreePages() {
  kit::FontDesc f;
  for (uint32_t size : {12u, 24u, 48u}) f.pages.push_back(kit::SolidGlyphPage(size, 'A', 'L', size / 2));
  return f;
}

// On failure the font may keep the pages read so far. Callers that count textures must Reset it
// themselves before they compare.
bool ReadFont(Font& font, const std::vector<uint8_t>& bytes) {
  font.Reset();
  Z_ByteReader in(bytes.data(), bytes.size());
  return font.Read(in);
}

TEST_F(Fonts, PageChoiceAndGlyphLookup) {
  Font font;
  ASSERT_TRUE(ReadFont(font, kit::BuildFont(ThreePages())));
  ASSERT_EQ(font.pages.Count(), 3u);
  // The page chosen is the smallest one at least as high as the target, not the nearest: 0.030 of
  // 1000 is 30 pixels and takes 48 although 24 is closer. Targets above the largest page take the
  // largest, while negative and NaN targets end at the smallest.
  struct Case {
    float fraction;
    uint32_t size;
  };
  // Targets on a 1000-pixel screen.
  for (const Case& c : {Case{0.024f, 24}, Case{0.030f, 48}, Case{0.060f, 48}, Case{0.010f, 12}, Case{-1.0f, 12},
                        Case{std::nanf(""), 12}, Case{5.0f, 48}}) {
    SCOPED_TRACE(c.fraction);
    const FontPage* p = font.SelectPage(c.fraction, 1000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size, c.size);
  }
  const FontPage* page = font.SelectPage(0.024f, 1000);
  // 'C' lies within 'A' to 'L' and is 24 / 2 = 12 wide. A code outside the page and a null page
  // both give null, so the result of SelectPage can be passed on without a check, even for a font
  // with no pages.
  const Glyph* g = Font::FindGlyph(page, 'C');
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 12u);
  EXPECT_EQ(g->texture, page->textures.Head()->value);
  EXPECT_FALSE(Font::FindGlyph(page, 'Z'));
  EXPECT_FALSE(Font::FindGlyph(nullptr, 'A'));
  Font empty;
  EXPECT_FALSE(empty.SelectPage(0.5f, 1000));
}

TEST_F(Fonts, GlyphsInAnyOrderAreSortedAndFound) {
  for (uint32_t count : {1u, 2u, 9u, 10u, 40u}) {
    SCOPED_TRACE(count);
    kit::FontDesc f;
    kit::FontPageDesc p = kit::SolidGlyphPage(16, 0, uint16_t(count - 1), 4);
    // The file order becomes the exact opposite of the code order, so lookups succeed only if the
    // glyphs are sorted on load.
    std::reverse(p.glyphs.begin(), p.glyphs.end());
    // Codes spread over the whole 16-bit range, so a signed compare would fail.
    for (kit::GlyphDesc& g : p.glyphs) g.code = uint16_t(g.code * 1601u + 7u);
    f.pages.push_back(p);
    Font font;
    ASSERT_TRUE(ReadFont(font, kit::BuildFont(f)));
    // Half of 32 pixels is 16, the size of the one page.
    const FontPage* page = font.SelectPage(0.5f, 32);
    ASSERT_EQ(page->SortedCount(), count);
    for (uint32_t i = 1; i < count; ++i) EXPECT_LT(page->GlyphAt(i - 1)->code, page->GlyphAt(i)->code);
    for (const kit::GlyphDesc& g : p.glyphs) {
      const Glyph* found = Font::FindGlyph(page, g.code);
      ASSERT_TRUE(found) << g.code;
      EXPECT_EQ(found->code, g.code);
    }
  }
}

TEST_F(Fonts, GlyphTexturesResolveByIndex) {
  kit::FontDesc f;
  kit::FontPageDesc p = kit::SolidGlyphPage(16, 'A', 'C', 4);
  // The page now has two textures, and its three glyphs point at index 0, index 1 and index 2. The
  // last is one past the end: the font must still load and the glyph still be found, but with
  // texture handle 0.
  p.textures.push_back({});
  p.glyphs[1].textureIndex = 1;
  p.glyphs[2].textureIndex = 2;  // = the texture count
  f.pages.push_back(p);
  kit::FontPageDesc bare = kit::SolidGlyphPage(32, 'A', 'C', 4);
  // With no textures at all even index 0 is out of range, so each glyph of this page gets handle
  // 0.
  bare.textures.clear();
  f.pages.push_back(bare);
  Font font;
  ASSERT_TRUE(ReadFont(font, kit::BuildFont(f)));
  const FontPage& first = font.pages.Head()->value;
  EXPECT_EQ(Font::FindGlyph(&first, 'A')->texture, first.textures.Head()->value);
  EXPECT_EQ(Font::FindGlyph(&first, 'B')->texture, first.textures.Tail()->value);
  EXPECT_EQ(Font::FindGlyph(&first, 'C')->texture, 0u);
  const FontPage& second = font.pages.Tail()->value;
  for (uint16_t c : {u'A', u'B', u'C'}) EXPECT_EQ(Font::FindGlyph(&second, c)->texture, 0u);
  // The texels arrive in the texture as written.
  const Z_Texture* t = Z_TextureManager::GetTexture(first.textures.Head()->value);
  ASSERT_TRUE(t);
  // Three glyphs of 4 pixels make a texture 12 wide. Byte 5 belongs to the second texel of the
  // first row, inside the solid 'A'.
  EXPECT_EQ(t->width, 12u);
  EXPECT_EQ(Device().Textures().Get(t->GetD3DTexture())->levels[0].bytes[5], 0xFF);
}

// Drivers may lock a texture with rows wider than its texels: each row must
// land at the pitch, the padding left alone.
TEST_F(Fonts, TexelsLandRowByRowAtAWiderPitch) {
  for (uint32_t padding : {0u, 12u}) {
    SCOPED_TRACE(padding);
    Device().SetTexturePitchPadding(padding);
    kit::FontDesc f;
    // A single glyph 5 wide and 3 high gives rows of 20 bytes. With 12 bytes of padding the pitch
    // is 32, so the second row must start at byte 32 of the level and not at byte 20.
    kit::FontPageDesc p = kit::SolidGlyphPage(3, 'A', 'A', 5);
    // The 60 bytes are numbered 1 to 60, so a row at the wrong place shows at once, and none is
    // zero, so texels spilt into the padding show too.
    for (size_t i = 0; i < p.textures[0].size(); ++i) p.textures[0][i] = uint8_t(i + 1);
    f.pages.push_back(p);
    Font font;
    ASSERT_TRUE(ReadFont(font, kit::BuildFont(f)));
    const Z_Texture* t = Z_TextureManager::GetTexture(font.pages.Head()->value.textures.Head()->value);
    ASSERT_TRUE(t);
    const GfxTextureStore::Level& level = Device().Textures().Get(t->GetD3DTexture())->levels[0];
    const uint32_t row = 5 * 4;
    ASSERT_EQ(level.pitch, row + padding);
    for (uint32_t y = 0; y < 3; ++y) {
      const std::vector<uint8_t> want(p.textures[0].begin() + y * row, p.textures[0].begin() + (y + 1) * row);
      EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin() + y * level.pitch, level.bytes.begin() + y * level.pitch + row),
                want)
          << "row " << y;
      for (uint32_t x = row; x < level.pitch; ++x) EXPECT_EQ(level.bytes[y * level.pitch + x], 0) << "row " << y;
    }
  }
}

TEST_F(Fonts, BadFilesFailAndLeaveNoTextures) {
  // The baseline for each case below: however far a read got, Reset must bring the count back to
  // this.
  const uint32_t before = Z_TextureManager::ActiveCount();
  std::vector<uint8_t> good = kit::BuildFont(ThreePages());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Versions slightly newer and slightly older are both refused.
  for (float v : {1.01f, 0.99f}) {
    kit::FontDesc f = ThreePages();
    f.version = v;
    cases.push_back({"version", kit::BuildFont(f)});
  }
  {
    // The damage is in the second page, so a good page stands before it in the file and its
    // texture may already exist when the read fails.
    kit::FontDesc f = ThreePages();
    f.pages[1].textureWidth = 0;
    cases.push_back({"width 0", kit::BuildFont(f)});
    f = ThreePages();
    f.pages[1].textureHeight = 4097;
    f.pages[1].textures.clear();
    f.pages[1].textures.push_back({});
    cases.push_back({"height past 4096", kit::BuildFont(f)});
  }
  // A texture count that could never be read.
  std::vector<uint8_t> huge = good;
  // The font header takes 20 bytes, with the page count at offset 16. A page header takes 28, with
  // the texture count at offset 24. Filling either count with 0xFF makes it 4294967295, which must
  // be refused rather than used to size a loop or an allocation.
  const size_t firstPage = 20;
  for (int i = 0; i < 4; ++i) huge[firstPage + 24 + i] = 0xFF;
  cases.push_back({"huge texture count", huge});
  std::vector<uint8_t> hugePages = good;
  for (int i = 0; i < 4; ++i) hugePages[16 + i] = 0xFF;
  cases.push_back({"huge page count", hugePages});
  // Cut in the second page's texels.
  const size_t secondPage = firstPage + 28 + 12 * 12 * 6 * 4 + 12 * 24;
  // The first page is 28 bytes of header, 12 rows of 72 texels at 4 bytes (3456) and 12 glyph
  // records of 24 bytes (288), so the second starts at 20 + 3772 = 3792. The cut keeps its header
  // and 100 of its 13824 texel bytes.
  cases.push_back({"cut in the second page", std::vector<uint8_t>(good.begin(), good.begin() + secondPage + 28 + 100)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Font font;
    EXPECT_FALSE(ReadFont(font, c.bytes));
    font.Reset();
    EXPECT_EQ(Z_TextureManager::ActiveCount(), before);
  }
  // Every cut of a small font fails and leaves no texture once reset.
  kit::FontDesc small;
  small.pages.push_back(kit::SolidGlyphPage(8, 'a', 'c', 2));
  small.pages.push_back(kit::SolidGlyphPage(16, 'a', 'c', 2));
  const std::vector<uint8_t> bytes = kit::BuildFont(small);
  // Starts with an empty file and stops one byte short of the whole, so cuts fall in headers,
  // texels and glyph records alike. The count is asserted, not just expected, because one leak
  // would make each later cut fail as well.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Font font;
    EXPECT_FALSE(ReadFont(font, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
    font.Reset();
    ASSERT_EQ(Z_TextureManager::ActiveCount(), before) << cut;
  }
  // A lock that fails fails the load.
  Device().FailNext(GfxCallKind::LockRect, GFXERR_INVALIDCALL);
  Font font;
  // These bytes load when nothing is armed, so the failed lock is the sole reason for the refusal.
  // The texture whose lock failed must be given back too.
  EXPECT_FALSE(ReadFont(font, good));
  font.Reset();
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before);
}

TEST_F(Fonts, FontCacheSharesAndReloads) {
  kit::QvxWriter writer;
  writer.Add(u"Fonts", u"Sans.fnt", kit::BuildFont(ThreePages()), true);
  writer.Add(u"Fonts", u"Bad.fnt", {1, 2, 3}, false);
  kit::FontDesc cut = ThreePages();
  std::vector<uint8_t> cutBytes = kit::BuildFont(cut);
  // The last 10 bytes belong to the final glyph record, which follows the texels. The read
  // therefore fails after the textures of all three pages were made, the most there is to undo.
  cutBytes.resize(cutBytes.size() - 10);
  writer.Add(u"Fonts", u"Cut.fnt", cutBytes, false);
  KitArchiveFile archive(writer);
  ASSERT_TRUE(archive.Get());
  FontCache& cache = FontCache::Instance();
  cache.Init(FontCache::kIndexCount, archive.Get());
  cache.CreatePool();
  const uint32_t before = Z_TextureManager::ActiveCount();

  // Index 4 is past the archive's three entries, 1 is three stray bytes and 2 is the cut font.
  // Each gives handle 0, and the full free count afterwards shows that a failed load also returns
  // its pool slot.
  EXPECT_EQ(cache.Get(4), 0u);
  EXPECT_EQ(cache.Get(1), 0u);
  EXPECT_EQ(cache.Get(2), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before);  // the cut font gave back its textures
  EXPECT_EQ(cache.FreeCount(), FontCache::kPoolSize);

  const FontCache::Handle a = cache.Get(0);
  ASSERT_NE(a, 0u);
  // A second Get of a loaded index returns the same handle and adds a use without reading again,
  // so each Get needs its own Release. The textures, one for each of the three pages, stay until
  // the second Release.
  EXPECT_EQ(cache.Get(0), a);
  EXPECT_EQ(cache.UseCount(0), 2u);
  EXPECT_EQ(cache.Resolve(a)->index, 0);
  const uint32_t loaded = Z_TextureManager::ActiveCount();
  EXPECT_EQ(loaded, before + 3);
  cache.Release(a);
  EXPECT_TRUE(cache.Resolve(a));
  cache.Release(a);
  EXPECT_FALSE(cache.Resolve(a));
  EXPECT_EQ(cache.UseCount(0), 0u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before);
  cache.Release(a);  // released twice: ignored
  cache.Release(0);
  EXPECT_EQ(cache.FreeCount(), FontCache::kPoolSize);
  // Got again after its last release: read again with new textures.
  const FontCache::Handle b = cache.Get(0);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(cache.Resolve(b)->pages.Count(), 3u);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), loaded);
  // This font is still held once. Clear frees it regardless of its use count, textures included.
  cache.Clear();
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before);
}

TEST(Cursors, RecordsAndCache) {
  // The height is left at its default, which the check below expects to be 0.1.
  kit::CursorDesc hand;
  hand.uvAnimation = 7;
  hand.width = 0.05f;
  hand.hotspotX = 0.25f;
  hand.hotspotY = 0.125f;
  kit::QvxWriter writer;
  writer.Add(u"Cursors", u"Arrow.crs", kit::BuildCursor(kit::CursorDesc{}), false);
  writer.Add(u"Cursors", u"Hand.crs", kit::BuildCursor(hand), false);
  for (float v : {1.01f, 0.99f}) {
    kit::CursorDesc bad;
    bad.version = v;
    writer.Add(u"Cursors", v > 1.0f ? u"New.crs" : u"Old.crs", kit::BuildCursor(bad), false);
  }
  std::vector<uint8_t> shortFile = kit::BuildCursor(hand);
  shortFile.pop_back();
  writer.Add(u"Cursors", u"Short.crs", shortFile, false);
  KitArchiveFile archive(writer);
  ASSERT_TRUE(archive.Get());

  CursorCache& cache = CursorCache::Instance();
  // Get must return 0 both before Init and after Shutdown, the two ends of this test.
  EXPECT_EQ(cache.Get(0), 0u);  // before Init
  cache.Init(CursorCache::kIndexCount, archive.Get());
  cache.CreatePool();
  EXPECT_EQ(cache.Get(99), 0u);
  // Entries 2 and 3 have the wrong versions, 4 lacks its last byte, and 5 is the first index past
  // the archive's end.
  for (uint32_t bad : {2u, 3u, 4u, 5u}) EXPECT_EQ(cache.Get(bad), 0u) << bad;
  const CursorCache::Handle h = cache.Get(1);
  ASSERT_NE(h, 0u);
  // The reference points into the cache's own record, so its fields are checked before the Release
  // below frees it.
  const CursorRecord& r = *cache.Resolve(h);
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.uvAnimation, 7);
  EXPECT_EQ(r.width, 0.05f);
  EXPECT_EQ(r.height, 0.1f);
  EXPECT_EQ(r.hotspotX, 0.25f);
  EXPECT_EQ(r.hotspotY, 0.125f);
  const CursorCache::Handle arrow = cache.Get(0);
  EXPECT_NE(arrow, h);
  // The default cursor has animation index -1, which must come back signed.
  EXPECT_EQ(cache.Resolve(arrow)->uvAnimation, -1);
  cache.Release(h);
  EXPECT_EQ(cache.Resolve(h), nullptr);
  cache.Clear();
  cache.Shutdown();
  EXPECT_EQ(cache.Get(0), 0u);
}

TEST(ScreenCache, SharedIndexesAndDefinitionsOfNoIndex) {
  ScreenDefinition sample;
  kit::FillSampleScreen(sample);
  kit::QvxWriter writer;
  writer.Add(u"Screens", u"Main.scr", kit::BuildScreen(sample), true);
  KitArchiveFile archive(writer);
  ASSERT_TRUE(archive.Get());
  ScreenDefinitionCache& cache = ScreenDefinitionCache::Instance();
  cache.Init(ScreenDefinitionCache::kIndexCount, archive.Get());
  cache.CreatePool();
  EXPECT_EQ(cache.Get(80), 0u);
  const ScreenDefinitionCache::Handle h = cache.Get(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(cache.Resolve(h)->definitionIndex, 0);
  EXPECT_EQ(cache.Resolve(h)->CountWidgetDescriptors(), 13u);

  // The pool runs out: 31 more definitions of no index fit, the 33rd does not.
  std::vector<ScreenDefinitionCache::Handle> extra;
  // A copy takes a pool slot of its own and carries the descriptors over, but has index -1, so it
  // is not shared through Get.
  extra.push_back(cache.CreateCopy(*cache.Resolve(h)));
  ASSERT_NE(extra.back(), 0u);
  EXPECT_EQ(cache.Resolve(extra.back())->definitionIndex, -1);
  EXPECT_EQ(cache.Resolve(extra.back())->CountWidgetDescriptors(), 13u);
  while (extra.size() < ScreenDefinitionCache::kPoolSize - 1) extra.push_back(cache.CreateEmpty());
  for (auto e : extra) EXPECT_NE(e, 0u);
  EXPECT_EQ(cache.CreateEmpty(), 0u);
  Z_String missing;
  missing = "/nonexistent/screen.scr";
  // Makes room first: with the pool full, the read below would return 0 for want of a slot and say
  // nothing about the missing file.
  cache.Release(extra.back());
  EXPECT_EQ(cache.CreateFromFile(missing), 0u);
  EXPECT_EQ(cache.FreeCount(), 1u);  // the failed read left its definition free
  // One release of a definition of no index frees it.
  cache.Release(extra.front());
  EXPECT_EQ(cache.Resolve(extra.front()), nullptr);
  EXPECT_EQ(cache.FreeCount(), 2u);
  cache.Clear();
  cache.Shutdown();
}

}  // namespace

namespace {

// The demo fonts drawn from the system's faces: every page holds the same
// printable ASCII and Latin-1 codes, and a glyph's cell carries its ink.
TEST_F(Fonts, DemoFontsLoadThroughTheCache) {
  kit::FontPageDesc page;
  std::string error;
  // Needs this face installed on the machine; without it the test fails rather than being skipped.
  ASSERT_TRUE(kit::RasteriseFontPage("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, page, error)) << error;
  // 95 codes from 0x20 to 0x7E and 96 from 0xA0 to 0xFF.
  EXPECT_EQ(page.glyphs.size(), 95u + 96u);
  EXPECT_GT(page.spaceAdvance, 0u);
  const std::vector<uint8_t>& texels = page.textures.at(0);
  // Sums the alpha bytes over a glyph's cell. The texture coordinates are rounded, not truncated,
  // because a product such as 2.9999 must give texel 3 and not 2.
  auto ink = [&](const kit::GlyphDesc& g) {
    uint32_t sum = 0;
    const uint32_t x0 = uint32_t(std::lround(g.uLeft * float(page.textureWidth)));
    const uint32_t y0 = uint32_t(std::lround(g.vTop * float(page.textureHeight)));
    for (uint32_t y = y0; y < y0 + page.size; ++y)
      for (uint32_t x = x0; x < x0 + g.width; ++x) sum += texels[(size_t(y) * page.textureWidth + x) * 4 + 3];
    return sum;
  };
  for (const kit::GlyphDesc& g : page.glyphs) {
    SCOPED_TRACE(g.code);
    if (g.code == u' ' || g.code == 0xA0) {
      EXPECT_EQ(ink(g), 0u);
    } else if (g.code == u'M' || g.code == 0xE9) {
      // More than four fully opaque texels' worth of ink, a low bar that an empty or misplaced
      // cell would still miss.
      EXPECT_GT(ink(g), 255u * 4);
    }
  }

  kit::QvxWriter writer;
  ASSERT_TRUE(kit::AddDemoFonts(writer, error)) << error;
  KitArchiveFile archive(writer);
  FontCache::Instance().Init(FontCache::kIndexCount, archive.Get());
  FontCache::Instance().CreatePool();
  for (int32_t entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entry);
    const uint32_t handle = FontCache::Instance().Get(entry);
    ASSERT_NE(handle, 0u);
    const Font* font = FontCache::Instance().Resolve(handle);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->pages.Count(), 5u);
    const FontPage* p = font->SelectPage(0.024f, 1000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size, 24u);
    EXPECT_TRUE(Font::FindGlyph(p, u'A'));
    EXPECT_TRUE(Font::FindGlyph(p, 0xFF));
    // 0x80 falls in the gap between the two code ranges, while 0xFF above is the last code of the
    // second.
    EXPECT_FALSE(Font::FindGlyph(p, 0x80));
  }
}

}  // namespace
