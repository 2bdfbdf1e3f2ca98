// Text runs from a kit font with known metrics, sprites, and the interface
// quad batch on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/render/KitArchiveFile.h"
#include "tests/ui/RecordingRasterizer.h"
#include "tools/kit/KitFont.h"
#include "tools/kit/KitCursor.h"
#include "ui/CursorCache.h"
#include "ui/FontCache.h"
#include "ui/UICursorSpritePool.h"
#include "ui/UIGlyphQuad.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"

namespace {

const uint32_t kNoArchives[7] = {};

using namespace platform;

// One page of size 15: 'A'..'Z' 10 pixels wide, letter spacing 1, space 4,
// line gap 2 ('W' is 30 wide). At a run height of 16 pixels the scale is exactly 1.
kit::FontDesc TestFont() {
  kit::FontDesc f;
  kit::FontPageDesc p = kit::SolidGlyphPage(15, 'A', 'Z', 10);
  p.spacing = 1;
  p.spaceAdvance = 4;
  p.lineGap = 2;
  p.glyphs['W' - 'A'].width = 30;  // one wide glyph
  f.pages.push_back(p);
  return f;
}

class TextRuns : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    writer.Add(u"Fonts", u"Test.fnt", kit::BuildFont(TestFont()), false);
    archive = std::make_unique<KitArchiveFile>(writer);
    FontCache::Instance().Init(FontCache::kIndexCount, archive->Get());
    FontCache::Instance().CreatePool();
    font = FontCache::Instance().Get(0);
    ASSERT_NE(font, 0u);
    ASSERT_TRUE(UIManager::InitRendering(kNoArchives));
  }
  void TearDown() override {
    UIManager::ReleaseRendering();
    FontCache::Instance().Clear();
    FontCache::Instance().Shutdown();
    archive.reset();
    RecordingRasterizer::TearDown();
  }

  UIText Run(const char16_t* s, float pixelHeight = 16.0f) {
    UIText t;
    t.font = font;
    t.SetHeight(pixelHeight / H);
    Z_String text;
    text = s;
    t.SetText(text);
    return t;
  }
  std::vector<GfxCall> Draws() const {
    std::vector<GfxCall> out;
    for (const GfxCall& c : Device().Calls())
      if (c.kind == GfxCallKind::DrawIndexedPrimitive) out.push_back(c);
    return out;
  }

  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
  FontCache::Handle font = 0;
};

TEST_F(TextRuns, LayoutWidths) {
  struct Case {
    const char16_t* text;
    int32_t pixels;
  };
  for (const Case& c : {Case{u"AB", 21}, Case{u"A  B", 28}, Case{u"A B", 24}, Case{u"A?B", 22}, Case{u" ", 4},
                        Case{u"", 0}}) {
    SCOPED_TRACE(testing::Message() << std::u16string(c.text).size() << " characters");
    UIText t = Run(c.text);
    EXPECT_EQ(t.pixelWidth, c.pixels);
    EXPECT_FLOAT_EQ(t.width, float(c.pixels) / W);
    EXPECT_FLOAT_EQ(t.MeasureRange(0, 100), t.width);
  }
  UIText t = Run(u"AB");
  EXPECT_FLOAT_EQ(t.GetLetterSpacing(), 1.0f / W);
  EXPECT_FLOAT_EQ(t.GetLineGap(), 2.0f / H);
  // Glyph quads at the pixel edges less half a pixel, 15 pixels high, bottom at the anchor.
  t.SetPosition(100.0f / W, 200.0f / H);
  const UIGlyph* b = t.GlyphAt(1);
  ASSERT_TRUE(b);
  EXPECT_EQ(t.QuadAt(1)->Vertex(2).x, std::trunc(100.0f + 11.0f) - 0.5f);
  EXPECT_EQ(b->height, 15.0f);
  EXPECT_EQ(t.GlyphAt(5), nullptr);
  // Too small to lay out, or without a font: an empty run.
  EXPECT_EQ(Run(u"AB", 1.0f).glyphs.size(), 0u);
  UIText none;
  none.SetHeight(0.5f);
  Z_String s;
  s = u"AB";
  none.SetText(s);
  EXPECT_EQ(none.glyphs.size(), 0u);
  // Heights are clamped.
  none.SetHeight(1.5f);
  EXPECT_EQ(none.height, 1.0f);
  none.SetHeight(-0.2f);
  EXPECT_EQ(none.height, 0.0f);
}

TEST_F(TextRuns, AlignmentAndContainsPoint) {
  UIText t = Run(u"ABCDEFGHIJ");
  t.SetHAlign(0);
  t.SetVAlign(1);
  t.SetPosition(0.5f, 0.25f);
  const float half = t.width / 2.0f;
  EXPECT_NEAR(t.GlyphAt(0)->x, W * 0.5f - float(t.pixelWidth) * 0.5f, 0.001f);
  EXPECT_TRUE(t.ContainsPoint(0.5f - half, 0.25f + t.height / 2.0f));
  EXPECT_TRUE(t.ContainsPoint(0.5f + half, 0.25f));
  EXPECT_FALSE(t.ContainsPoint(0.5f + half + 0.01f, 0.25f));
  EXPECT_FALSE(t.ContainsPoint(0.5f, 0.2f));
  t.SetHAlign(7);  // ignored
  EXPECT_EQ(t.hAlign, 0);
  t.SetClipRect(0.6f, 0.0f, 0.4f, 1.0f);  // ignored: left past right
  EXPECT_EQ(t.clipRect.maxX, 1.0f);
}

TEST_F(TextRuns, WrappingAndBreaks) {
  const float tenGlyphs = (10 * 10 + 9) / W;  // "ABCDEFGHIJ"
  struct Case {
    const char16_t* text;
    float width;
    bool force;
    std::vector<std::u16string> lines;
  };
  const std::vector<Case> cases = {
      {u"ABC<br>DEF", 1.0f, false, {u"ABC", u"DEF"}},
      {u"ABC DEF", 1.0f, false, {u"ABC DEF"}},
      {u"ABC DEF", 40.0f / W, false, {u"ABC", u"DEF"}},
      {u"ABCDEFGHIJKL", tenGlyphs, false, {u"ABCDEFGHIJKL"}},
      {u"ABCDEFGHIJKL", tenGlyphs, true, {u"ABCDEFGHIJ", u"KL"}},
      // A glyph wider than the line after the first: a line of its own.
      {u"AW", 15.0f / W, true, {u"A", u"W"}},
      {u"AW", 15.0f / W, false, {u"AW"}},
      // A first glyph wider than the line: a line of its own too, or, unforced,
      // the word it starts on one line.
      {u"WA", 15.0f / W, true, {u"W", u"A"}},
      {u"WA", 15.0f / W, false, {u"WA"}},
      {u"W", 15.0f / W, true, {u"W"}},
      // A line of no width shows nothing.
      {u"AB", 0.0f, true, {}},
      {u"<br>AB", 1.0f, false, {u"", u"AB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::u16string(c.text).size() << " chars, force " << c.force);
    UIText t = Run(c.text);
    Z_ValueList<UIText> lines;
    t.WrapLines(c.width, lines, c.force);
    ASSERT_EQ(lines.Count(), c.lines.size());
    size_t i = 0;
    for (auto* n = lines.Head(); n; n = n->next, ++i) {
      EXPECT_EQ(std::u16string(n->value.text.GetWide(), size_t(n->value.text.GetLength())), c.lines[i]);
      EXPECT_EQ(n->value.height, t.height);
    }
  }
  UIText t = Run(u"AB CD");
  EXPECT_EQ(t.PreviousSpace(4), 2u);
  EXPECT_EQ(t.PreviousSpace(1), 0u);
  EXPECT_EQ(t.PreviousSpace(40), 40u);
  EXPECT_EQ(t.SkipWordForward(0), 2u);
  EXPECT_EQ(t.SkipSpacesForward(2), 3u);
  EXPECT_EQ(t.SkipWordBackward(99), 3u);
  EXPECT_EQ(t.FindBreak(0, 0.0f), 0u);
  EXPECT_EQ(t.FindBreak(9, 1.0f), 0u);
  // FitHeight: wide enough for everything gives the maximum height.
  EXPECT_NEAR(t.FitHeight(1.0f, 0.1f), 0.1f, 0.000625f);
  EXPECT_EQ(t.FitHeight(0.0f, 0.1f), 0.0f);
  const float fitted = t.FitHeight(30.0f / W, 0.5f);
  UIText probe = t;
  probe.SetHeight(fitted);
  EXPECT_LE(probe.width, 30.0f / W);
}

TEST_F(TextRuns, DrawingClipsAtTheRectangle) {
  UIText t = Run(u"ABCD");
  t.SetPosition(100.0f / W, 100.0f / H);
  t.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 4u);
  UIManager::FlushQuadBatch(false);
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  // A clip edge through the second glyph: the first glyph is dropped, the
  // second cut with its texture coordinates, the rest drawn whole.
  const float edge = 100.0f + 11.0f + 5.0f;
  t.SetClipRect(edge / W, 0.0f, 1.0f, 1.0f);
  t.Draw();
  ASSERT_EQ(UIManager::QueuedItemCount(), 3u);
  const UIGlyphQuad* b = t.QuadAt(1);
  // The cut glyph is the first quad queued.
  const auto* cut = dynamic_cast<const UIGlyphQuad*>(UIManager::QueuedItem(0));
  ASSERT_NE(cut, nullptr);
  ASSERT_NE(cut, b);
  float bl[2], br[2], tl[2], tr[2], qbl[2], qbr[2], qtl[2], qtr[2];
  cut->GetTexCoords(bl, br, tl, tr);
  b->GetTexCoords(qbl, qbr, qtl, qtr);
  EXPECT_NEAR(tl[0], qtl[0] + 0.5f * (qtr[0] - qtl[0]), 1e-5f);
  EXPECT_EQ(tr[0], qtr[0]);
  EXPECT_EQ(cut->Vertex(0).x, UIGlyphQuad::Edge(W * (edge / W)));  // the clip edge, rounded as a quad is
  UIManager::FlushQuadBatch(false);
  // A clip rectangle apart from the run draws nothing.
  t.SetClipRect(0.9f, 0.9f, 1.0f, 1.0f);
  t.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  // What a draw learnt of the run follows it when it moves into the clip
  // rectangle, when its text changes, and when it leaves again.
  t.SetPosition(0.92f, 0.95f);
  t.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 4u);
  UIManager::FlushQuadBatch(false);
  Z_String two;
  two = u"AB";
  t.SetText(two);
  t.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 2u);
  UIManager::FlushQuadBatch(false);
  t.SetPosition(0.5f, 0.5f);
  t.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
}

TEST_F(TextRuns, QuadBatchRecordsAndLimits) {
  std::vector<UISprite> sprites(600);
  for (UISprite& s : sprites) {
    s.SetSize(0.1f, 0.1f);
    s.SetPosition(0.0f, 0.0f);
  }
  // Empty queue: no draw.
  Device().ClearCalls();
  UIManager::FlushQuadBatch(false);
  EXPECT_TRUE(Draws().empty());
  // 512 sprites of one state: the 512th reaches 2048 vertices and draws first.
  for (int i = 0; i < 512; ++i) sprites[i].Draw();
  UIManager::FlushQuadBatch(false);
  std::vector<GfxCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].b, 511u * 2u);
  EXPECT_EQ(draws[1].b, 2u);
  EXPECT_EQ(draws[1].c, 0u);
  EXPECT_EQ(UIManager::FreeBatchRecordCount(), UIManager::kBatchRecords);
  // Two sprites around a glyph of another state: three records in queue order.
  Device().ClearCalls();
  UIText t = Run(u"A");
  t.SetPosition(0.5f, 0.5f);
  sprites[0].Draw();
  t.Draw();
  sprites[1].Draw();
  UIManager::FlushQuadBatch(false);
  draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1].c, 6u);
  EXPECT_EQ(draws[2].c, 12u);
  // The flush leaves the render states as it found them.
  Z_Rasterizer::EnableZBuffer(true);
  Z_Rasterizer::EnableAlphaBlend(true);
  Z_Rasterizer::EnableAlphaTest(false);
  Z_Rasterizer::SetAlphaTestCompareValue(0.5f);
  const float reference = Z_Rasterizer::GetAlphaTestCompareValue();  // kept as a byte
  sprites[0].Draw();
  t.Draw();
  UIManager::FlushQuadBatch(false);
  EXPECT_TRUE(Z_Rasterizer::EnableZBuffer(true));
  EXPECT_TRUE(Z_Rasterizer::EnableAlphaBlend(true));
  EXPECT_FALSE(Z_Rasterizer::EnableAlphaTest(false));
  EXPECT_EQ(Z_Rasterizer::GetAlphaTestCompareValue(), reference);
  // Transparent sprites queue nothing unless forced.
  UISprite clear;
  clear.SetColor(Z_Color(0x00FFFFFFu));
  EXPECT_TRUE(clear.translucent);
  clear.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  clear.Draw(true);
  EXPECT_EQ(UIManager::QueuedItemCount(), 1u);
  // A failed lock drops the flush and gives every record back.
  Device().ClearCalls();
  Device().FailNext(GfxCallKind::LockBuffer, GFXERR_INVALIDCALL);
  UIManager::FlushQuadBatch(false);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  EXPECT_EQ(UIManager::FreeBatchRecordCount(), UIManager::kBatchRecords);
  // More state changes than records: what fits is drawn, the rest dropped.
  // (Quads fill the buffers before the records run out; smaller items do not.)
  struct Point : UIBatchItem {
    HZTEXTURE texture = 0;
    void WriteVertices(UIQuadVertex* v, uint16_t* i, uint16_t base) const override {
      v[0] = UIQuadVertex{};
      i[0] = base;
    }
    void WriteVerticesMapped(UIQuadVertex* v, uint16_t* i, uint16_t base, const int32_t*, const int32_t*) const override {
      WriteVertices(v, i, base);
    }
    UIBatchState GetBatchState() const override { return UIBatchState{texture, false, false, false}; }
    uint32_t GetVertexCount() const override { return 1; }
    uint32_t GetIndexCount() const override { return 1; }
    uint32_t GetPrimitiveCount() const override { return 1; }
  };
  Device().ClearCalls();
  std::vector<Point> points(UIManager::kBatchRecords + 10);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].texture = HZTEXTURE(i % 2);
    UIManager::QueueBatchItem(&points[i]);
  }
  UIManager::FlushQuadBatch(false);
  EXPECT_EQ(Draws().size(), size_t(UIManager::kBatchRecords));
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  EXPECT_EQ(UIManager::FreeBatchRecordCount(), UIManager::kBatchRecords);
  // Mapped mode moves the pixels; an empty source rectangle draws nothing.
  const int32_t empty[4] = {0, 0, 0, 10};
  const int32_t full[4] = {0, 0, 100, 100};
  UIManager::SetMappedSourceRect(empty);
  UIManager::SetMappedTargetRect(full);
  Device().ClearCalls();
  sprites[0].Draw();
  UIManager::FlushQuadBatch(true);
  EXPECT_TRUE(Draws().empty());
  UIQuadVertex v[4];
  uint16_t idx[6];
  const int32_t from[4] = {0, 0, 200, 200};
  UISprite s;
  s.SetSize(50.0f / W, 50.0f / H);
  s.WriteVerticesMapped(v, idx, 8, from, full);
  EXPECT_NEAR(v[1].x, 25.0f, 1.0f);
  EXPECT_EQ(idx[0], 8);
  EXPECT_EQ(idx[4], 11);
}

TEST_F(TextRuns, CursorSpritesPutTheClickPointOnThePointer) {
  kit::CursorDesc centre;
  centre.hotspotX = centre.hotspotY = 0.5f;
  kit::QvxWriter cursors;
  cursors.Add(u"Cursors", u"Centre.crs", kit::BuildCursor(centre), false);
  KitArchiveFile cursorArchive(cursors);
  CursorCache::Instance().Init(CursorCache::kIndexCount, cursorArchive.Get());
  UICursorSpritePool& pool = UICursorSpritePool::Instance();
  ASSERT_TRUE(pool.Init());
  EXPECT_FALSE(pool.Init());
  const CursorCache::Handle handle = CursorCache::Instance().Get(0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(pool.Acquire(0), 0u);
  EXPECT_EQ(pool.FreeCount(), UICursorSpritePool::kPoolSize);
  const uint32_t a = pool.Acquire(handle);
  ASSERT_NE(a, 0u);
  UICursorSprite& sprite = *pool.Resolve(a);
  EXPECT_TRUE(sprite.sprite.extra);
  sprite.SetPosition(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(sprite.sprite.x, 0.45f);
  EXPECT_FLOAT_EQ(sprite.sprite.y, 0.45f);
  sprite.SetPixelPosition(W / 4.0f, H / 2.0f);
  EXPECT_FLOAT_EQ(sprite.x, 0.25f);
  EXPECT_FLOAT_EQ(sprite.sprite.x, 0.2f);
  // The pool runs out at 256.
  std::vector<uint32_t> held = {a};
  while (held.size() < UICursorSpritePool::kPoolSize) held.push_back(pool.Acquire(handle));
  for (uint32_t h : held) EXPECT_NE(h, 0u);
  EXPECT_EQ(pool.Acquire(handle), 0u);
  pool.Release(a);
  pool.Release(a);  // released twice: ignored
  EXPECT_EQ(pool.FreeCount(), 1u);
  EXPECT_NE(pool.Acquire(handle), 0u);
  pool.Shutdown();
  EXPECT_FALSE(pool.IsInitialised());
  CursorCache::Instance().Shutdown();
}

// A glyph quad keeps only what its vertices are made of and shuffles the
// rest together as it writes them: every field of every vertex, and the
// indices up to the largest base, must come out where a plain quad puts them.
TEST(GlyphQuads, VerticesAndIndicesCarryEveryValueInPlace) {
  struct Case {
    float x, y, w, h, uLeft, vTop, uRight, vBottom;
    uint32_t argb;
    uint16_t base;
  };
  for (const Case& c : {Case{10.3f, 20.7f, 8.0f, 15.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0x80FF0010u, 0},
                        Case{-5.5f, -3.25f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 2044},
                        Case{1e9f, 2e9f, 3.0f, 4.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0x01020304u, 65532}}) {
    SCOPED_TRACE(testing::Message() << "base " << c.base);
    UIGlyphQuad q;
    q.SetRect(c.x, c.y, c.w, c.h);
    q.SetTexRect(c.uLeft, c.vTop, c.uRight, c.vBottom);
    q.SetColor(Z_Color(c.argb));
    q.texture = 7;
    UIQuadVertex v[5];
    v[4].x = 42.0f;  // past the quad: left alone
    uint16_t idx[8] = {0, 0, 0, 0, 0, 0, 9, 9};
    q.WriteVertices(v, idx, c.base);
    const float L = UIGlyphQuad::Edge(c.x), T = UIGlyphQuad::Edge(c.y), R = UIGlyphQuad::Edge(c.x + c.w),
                B = UIGlyphQuad::Edge(c.y + c.h);
    const float corner[4][4] = {{L, B, c.uLeft, c.vBottom}, {R, B, c.uRight, c.vBottom},
                                {L, T, c.uLeft, c.vTop}, {R, T, c.uRight, c.vTop}};
    const UIQuadVertex plain;
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "vertex " << i);
      EXPECT_EQ(v[i].x, corner[i][0]);
      EXPECT_EQ(v[i].y, corner[i][1]);
      EXPECT_EQ(v[i].z, plain.z);
      EXPECT_EQ(v[i].rhw, plain.rhw);
      EXPECT_EQ(v[i].color, c.argb);
      EXPECT_EQ(v[i].u, corner[i][2]);
      EXPECT_EQ(v[i].v, corner[i][3]);
      const UIQuadVertex alone = q.Vertex(i);
      EXPECT_EQ(std::memcmp(&v[i], &alone, sizeof(UIQuadVertex)), 0);
    }
    EXPECT_EQ(v[4].x, 42.0f);
    const uint16_t b = c.base;
    const uint16_t want[8] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2), 9, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(idx[i], want[i]) << "index " << i;
    EXPECT_TRUE(q.GetBatchState() == (UIBatchState{7, true, true, false}));
    // Mapped: the same vertices with the pixel positions moved and truncated.
    const int32_t from[4] = {0, 0, 100, 100}, to[4] = {10, 20, 210, 220};
    UIQuadVertex m[4];
    q.WriteVerticesMapped(m, idx, c.base, from, to);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(m[i].x, std::trunc(corner[i][0] / 100.0f * 200.0f) + 10.0f);
      EXPECT_EQ(m[i].y, std::trunc(corner[i][1] / 100.0f * 200.0f) + 20.0f);
      EXPECT_EQ(m[i].color, c.argb);
      EXPECT_EQ(m[i].u, corner[i][2]);
    }
  }
}

}  // namespace
