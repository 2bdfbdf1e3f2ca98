/*
 * Lays out one run of text as a row of glyph quads and queues them for drawing, cutting those that
 * cross the clip rectangle. Positions and sizes are fractions of the render size, while the pen
 * moves in whole pixels. Rebuild selects the font page for the height and then calls SetText,
 * which measures and places the glyphs; SetText by itself keeps the page it has. The placed_
 * record holds what the last placement was based on, and placements_ counts placements, so Draw
 * can tell when its cached list is stale. Measuring and line breaking reuse the advances found by
 * SetText.
 */
#include "ui/UIText.h"

#include <cmath>
#include <cstdint>

#include "render/Z_Rasterizer.h"
#include "ui/Font.h"
#include "ui/FontCache.h"
#include "ui/UIManager.h"

namespace {

void ScreenSize(float& w, float& h) {
  int iw = 0, ih = 0;
  Z_Rasterizer::GetScreenSize(iw, ih);
  w = float(iw > 0 ? iw : 0);
  h = float(ih > 0 ? ih : 0);
}

// To the nearest integer, halves up (toward zero after adding a half); NaN
// gives 0 and values past the 32-bit range saturate.
int32_t Round(float v) {
  const float r = v + 0.5f;
  if (!(r == r)) return 0;
  // 2147483520 is the largest float below 2^31, so the cast at the end stays within the range of
  // int32_t.
  if (r >= 2147483520.0f) return INT32_MAX;
  if (r <= -2147483520.0f) return INT32_MIN;
  return int32_t(r);
}

bool IsSpace(char16_t c) { return c == u' '; }

// Places a run's quads left to right from one origin. Every quad of the
// run shares its top; the glyphs share one height too (spaces have none), so
// the bottom edge is worked out again only when the height changes.
class RowPlacer {
 public:
  // The bottom edge starts equal to the top edge to match the starting height of 0, so leading
  // spaces get an empty quad.
  RowPlacer(float left, float top) : left_(left), top_(top), topEdge_(UIGlyphQuad::Edge(top)), bottomEdge_(topEdge_) {}
  void Put(UIGlyph& g, UIGlyphQuad& q, int32_t offset) {
    if (g.height != edgeHeight_) {
      edgeHeight_ = g.height;
      bottomEdge_ = UIGlyphQuad::Edge(top_ + edgeHeight_);
    }
    // The glyph keeps its plain pixel position for clipping and bounds; only the quad gets the
    // converted edges.
    g.x = left_ + float(offset);
    g.y = top_;
    q.SetEdges(UIGlyphQuad::Edge(g.x), topEdge_, UIGlyphQuad::Edge(g.x + g.width), bottomEdge_);
  }

 private:
  // Members are initialised in this order: topEdge_ must stay ahead of bottomEdge_, which is set
  // from it.
  float left_, top_, topEdge_, bottomEdge_, edgeHeight_ = 0.0f;
};

}  // namespace

UIText::UIText() = default;

UIText& UIText::operator=(const UIText& o) {
  if (&o == this) return *this;
  text = o.text;
  CopyStyle(o);
  width = o.width;
  pixelWidth = o.pixelWidth;
  x = o.x;
  y = o.y;
  z = o.z;
  clipRect = o.clipRect;
  glyphs = o.glyphs;
  quads = o.quads;
  spacing_ = o.spacing_;
  spaceAdvance_ = o.spaceAdvance_;
  placed_ = Placement{};
  // The cached list points into the quads held before the assignment, so it must be gathered
  // again.
  drawCache_.valid = false;
  return *this;
}

// Copies the look but not the text, position or glyphs, so the run still needs SetText to be laid
// out in the new style. The page comes along, which spares a Rebuild. The placement is forgotten
// because height and alignment may differ.
void UIText::CopyStyle(const UIText& from) {
  font = from.font;
  color = from.color;
  itemColor = from.itemColor;
  height = from.height;
  hAlign = from.hAlign;
  vAlign = from.vAlign;
  breakMode = from.breakMode;
  page = from.page;
  placed_ = Placement{};
}

// Scales the page's measures to the run's height and leaves the outputs untouched on failure. At a
// screen height of 1080 and a height of 0.025 the run is 27 pixels high; with a page size of 13
// the scale is 26 / 13 = 2, and a page spacing of 1 becomes 2 pixels.
bool UIText::Metrics(int32_t& pixelHeight, float& scale, int32_t& spacing, int32_t& spaceAdvance) const {
  float W, H;
  ScreenSize(W, H);
  if (!page || page->size == 0 || W == 0.0f || H == 0.0f) return false;
  pixelHeight = Round(H * height);
  // A run one pixel high or less would have no height (or a negative scale).
  if (pixelHeight <= 1) return false;
  scale = float(pixelHeight - 1) / float(page->size);
  spacing = Round(float(page->spacing) * scale);
  spaceAdvance = Round(float(page->spaceAdvance) * scale);
  return true;
}

void UIText::SetText(const Z_String& s) {
  text = s;
  placed_ = Placement{};
  width = 0.0f;
  pixelWidth = 0;
  int32_t pixelHeight = 0;
  float scale = 0.0f;
  if (s.IsEmpty() || !Metrics(pixelHeight, scale, spacing_, spaceAdvance_)) {
    glyphs.clear();
    quads.clear();
    return;
  }
  int32_t pen = 0;
  bool previousWasCharacter = false;
  const char16_t* chars = text.GetWide();
  float W, H;
  ScreenSize(W, H);
  // A left-aligned run's origin does not wait on its width: its glyphs are
  // placed as they are laid out, in the same walk.
  float left = 0.0f, top = 0.0f;
  // Centred and right-aligned runs need the final pixelWidth for their origin, so they are placed
  // in a second walk by Place.
  const bool placeNow = hAlign == 1 && Origin(W, H, left, top);
  RowPlacer row(left, top);
  // The run's glyph elements are reused in place, so a run laid out again
  // every frame neither allocates nor copies whole elements.
  const uint32_t length = uint32_t(text.GetLength());
  glyphs.resize(length);
  quads.resize(length);
  for (uint32_t i = 0; i < length; ++i) {
    UIGlyph& g = glyphs[i];
    UIGlyphQuad& q = quads[i];
    g.isSpace = IsSpace(chars[i]);
    g.advance = 0;
    g.glyph = nullptr;
    g.width = g.height = 0.0f;
    q.texture = 0;
    if (g.isSpace) {
      pen += spaceAdvance_;
    } else {
      g.glyph = page->Find(uint16_t(chars[i]));
      // Spacing goes only between two neighbouring characters, not beside a space. With advances
      // of 10, spacing 1 and a space of 5, "AB" is 21 pixels wide and "A B" is 25. A character the
      // page lacks has no advance but still counts as a neighbour.
      if (previousWasCharacter) pen += spacing_;
      if (g.glyph) {
        g.advance = Round(float(g.glyph->width) * scale);
        // Placing the glyphs below sets the quad's edges.
        g.width = float(g.advance);
        g.height = float(pixelHeight - 1);
        q.SetColor(color);
        q.texture = g.glyph->texture;
        const Glyph& f = *g.glyph;
        q.SetTexRect(f.uLeft, f.vTop, f.uRight, f.vBottom);
      }
    }
    // The pen is still at the glyph's left edge here, so the advance may only be added afterwards.
    if (placeNow) row.Put(g, q, pen);
    if (g.glyph) pen += g.advance;
    previousWasCharacter = !g.isSpace;
  }
  pixelWidth = pen;
  // Metrics has already turned away a screen width of 0, so this division is defined.
  width = float(pen) / W;
  if (placeNow && !glyphs.empty()) {
    placed_ = {x, y, W, H, height, pixelWidth, hAlign, vAlign, true};
    ++placements_;
  } else {
    Place();
  }
}

// Finds the run's top left corner in pixels. On a screen 800 wide, with x 0.5 and a run of 100
// pixels, left starts at 400 for alignment 1, 300 for 2 and 350 for 0. Alignments 2 and 0 depend
// on pixelWidth, so it must be up to date.
bool UIText::Origin(float W, float H, float& left, float& top) const {
  switch (hAlign) {
    case 1: left = W * x; break;
    case 2: left = W * x - float(pixelWidth); break;
    case 0: left = W * x - float(pixelWidth) * 0.5f; break;
    default: return false;
  }
  switch (vAlign) {
    case 1: top = H * y; break;
    case 2: top = (y - height) * H; break;
    case 0: top = (y - height * 0.5f) * H; break;
    default: return false;
  }
  return true;
}

// Needed whenever the font, the height or the render size changes, since the page and all advances
// depend on them. An unresolved font or an empty screen gives no page, and the run then has no
// glyphs and no width.
void UIText::Rebuild() {
  float W, H;
  ScreenSize(W, H);
  const Font* f = font ? FontCache::Instance().Resolve(font) : nullptr;
  page = f && W > 0.0f && H > 0.0f ? f->SelectPage(height) : nullptr;
  // SetText assigns to text, so it is given a copy and not a reference to that same member.
  const Z_String copy = text;
  SetText(copy);
}

void UIText::SetHeight(float h) {
  // NaN is tested first because it fails both comparisons and would otherwise be stored.
  height = std::isnan(h) ? 0.0f : (h < 0.0f ? 0.0f : (h > 1.0f ? 1.0f : h));
  Rebuild();
}

// The quads are recoloured in place, so the pointers in the draw cache stay good.
void UIText::SetColor(const Z_Color& c) {
  color = c;
  for (UIGlyphQuad& q : quads) q.SetColor(c);
}

void UIText::SetPosition(float nx, float ny) {
  x = nx;
  y = ny;
  // A run set to where it already stands (as a widget does every frame) is
  // not placed again.
  float W, H;
  ScreenSize(W, H);
  // The render size is part of the comparison, so the same position after a screen resize does
  // place the run again.
  const Placement now{x, y, W, H, height, pixelWidth, hAlign, vAlign, true};
  if (now == placed_) return;
  Place();
}

void UIText::SetHAlign(int32_t align) {
  // A value outside 0 to 2 is ignored, because Origin could not place the run with it.
  if (align < 0 || align > 2 || align == hAlign) return;
  hAlign = align;
  Place();
}

void UIText::SetVAlign(int32_t align) {
  if (align < 0 || align > 2 || align == vAlign) return;
  vAlign = align;
  Place();
}

void UIText::SetBreakMode(int32_t mode) {
  if (mode < 0 || mode > 1 || mode == breakMode) return;
  breakMode = mode;
  Rebuild();
}

void UIText::SetClipRect(const Z_Rect& r) {
  // A rectangle with swapped edges or NaN fails the test and the old one stays; one of zero size
  // is accepted.
  if (r.minX <= r.maxX && r.minY <= r.maxY) clipRect = r;
}

void UIText::SetClipRect(float left, float top, float right, float bottom) {
  SetClipRect(Z_Rect(left, top, right, bottom));
}

void UIText::SetFont(uint32_t fontHandle) {
  font = fontHandle;
  Rebuild();
}

// Walks the glyphs again with the stored advances. The pen must follow the same spacing rules as
// in SetText, or the glyphs would not fill the measured pixelWidth.
void UIText::Place() {
  // Cleared first, so that each early return leaves the run marked as unplaced.
  placed_ = Placement{};
  if (!page || glyphs.empty()) return;
  float W, H;
  ScreenSize(W, H);
  float left, top;
  if (!Origin(W, H, left, top)) return;
  RowPlacer row(left, top);
  int32_t offset = 0;
  bool previousWasCharacter = false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    UIGlyph& g = glyphs[i];
    if (g.isSpace) offset += spaceAdvance_;
    else if (previousWasCharacter) offset += spacing_;
    row.Put(g, quads[i], offset);
    previousWasCharacter = !g.isSpace;
    if (g.glyph) offset += g.advance;
  }
  placed_ = {x, y, W, H, height, pixelWidth, hAlign, vAlign, true};
  ++placements_;
}

// Collects the quads worth drawing and the box around them. The box runs from the first to the
// last glyph that has a width, which leaves out spaces at either end; one top and bottom serve for
// all, since the run is a single row.
void UIText::GatherDrawCache() {
  DrawCache& d = drawCache_;
  const UIGlyph* first = nullptr;
  const UIGlyph* last = nullptr;
  d.quads.clear();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const UIGlyph& g = glyphs[i];
    // These pointers lead into quads, so resizing that array makes the list stale. SetText resizes
    // it and also changes the placement record, which makes Draw gather again.
    if (!g.isSpace && g.glyph) d.quads.push_back(&quads[i]);
    if (g.width == 0.0f) continue;
    if (!first) first = &g;
    last = &g;
  }
  d.empty = !first;
  if (first) d.bounds = Z_Rect(first->x, first->y, last->x + last->width, last->y + last->height);
  // Unplaced glyphs may still move without a placement: gather them afresh each time.
  d.valid = placed_.valid;
  d.placement = placements_;
}

void UIText::Draw() {
  if (glyphs.empty()) return;
  if (!drawCache_.valid || !placed_.valid || drawCache_.placement != placements_) GatherDrawCache();
  if (drawCache_.empty) return;
  float W, H;
  ScreenSize(W, H);
  const Z_Rect C(W * clipRect.minX, H * clipRect.minY, W * clipRect.maxX, H * clipRect.maxY);
  const Z_Rect& B = drawCache_.bounds;
  // A run wholly inside the clip rectangle is queued in one call, without looking at single
  // glyphs.
  if (C.minX <= B.minX && C.minY <= B.minY && C.maxX >= B.maxX && C.maxY >= B.maxY) {
    UIManager::QueueBatchItems(drawCache_.quads.data(), uint32_t(drawCache_.quads.size()));
    return;
  }
  if (!Z_Rect::Intersects(B, C)) return;
  const float runHeight = H * height;
  // Queued quads must stay where they are until the flush: the cut quads'
  // array is sized before any of them is queued.
  if (clipped_.size() < glyphs.size()) clipped_.resize(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const UIGlyph& g = glyphs[i];
    if (g.isSpace || !g.glyph) continue;
    const UIGlyphQuad& q = quads[i];
    const Z_Rect G(g.x, g.y, g.x + g.width, g.y + g.height);
    if (C.minX <= G.minX && C.minY <= G.minY && C.maxX >= G.maxX && C.maxY >= G.maxY) {
      UIManager::QueueBatchItem(&q);
      continue;
    }
    // A cut glyph's texture coordinates move in proportion to what is cut;
    // without an advance or a run height there is nothing to measure against.
    if (!Z_Rect::Intersects(G, C) || g.advance <= 0 || runHeight == 0.0f) continue;
    const float du = q.URight() - q.ULeft(), dv = q.VBottom() - q.VTop();
    const float adv = float(g.advance);
    float left = G.minX, top = G.minY, right = G.maxX, bottom = G.maxY;
    float uLeft = q.ULeft(), vTop = q.VTop(), uRight = q.URight(), vBottom = q.VBottom();
    // A glyph from 100 to 120 with an advance of 20, clipped at 105, loses a quarter of its width,
    // so uLeft moves by 5 / 20 of du.
    if (G.minX < C.minX) {
      left = C.minX;
      uLeft = q.ULeft() + (C.minX - G.minX) / adv * du;
    }
    if (G.minY < C.minY) {
      top = C.minY;
      vTop = q.VTop() + (C.minY - G.minY) / runHeight * dv;
    }
    // The right edge is also measured from the glyph's uncut left edge, so a glyph cut on both
    // sides comes out right.
    if (G.maxX > C.maxX) {
      right = C.maxX;
      uRight = q.ULeft() + (C.maxX - G.minX) / adv * du;
    }
    if (G.maxY > C.maxY) {
      bottom = C.maxY;
      vBottom = q.VTop() + (C.maxY - G.minY) / runHeight * dv;
    }
    UIGlyphQuad& cut = clipped_[i];
    cut.SetRect(left, top, right - left, bottom - top);
    cut.SetColor(color);
    cut.texture = q.texture;
    cut.SetTexRect(uLeft, vTop, uRight, vBottom);
    UIManager::QueueBatchItem(&cut);
  }
}

// Works in screen fractions from the measured width and the full height, without looking at the
// glyphs, so spaces count as part of the run. A centred run at x 0.5 with width 0.2 covers 0.4 to
// 0.6, edges included.
bool UIText::ContainsPoint(float px, float py) const {
  if (!clipRect.Contains(px, py)) return false;
  float x0, x1, y0, y1;
  switch (hAlign) {
    case 2: x0 = x - width; x1 = x; break;
    case 1: x0 = x; x1 = x + width; break;
    default: x0 = x - width * 0.5f; x1 = x + width * 0.5f; break;
  }
  switch (vAlign) {
    case 2: y0 = y - height; y1 = y; break;
    case 1: y0 = y; y1 = y + height; break;
    default: y0 = y - height * 0.5f; y1 = y + height * 0.5f; break;
  }
  return px >= x0 && px <= x1 && py >= y0 && py <= y1;
}

// Rounded to whole pixels before it is turned back into a fraction, so lines spaced by it do not
// gain partial pixels from the gap. It is 0 while the run cannot be laid out.
float UIText::GetLineGap() const {
  float W, H;
  ScreenSize(W, H);
  int32_t pixelHeight, spacing, spaceAdvance;
  float scale;
  if (!Metrics(pixelHeight, scale, spacing, spaceAdvance)) return 0.0f;
  return float(Round(float(page->lineGap) * scale)) / H;
}

float UIText::GetLetterSpacing() const {
  float W, H;
  ScreenSize(W, H);
  int32_t pixelHeight, spacing, spaceAdvance;
  float scale;
  if (!Metrics(pixelHeight, scale, spacing, spaceAdvance)) return 0.0f;
  return float(spacing) / W;
}

// Measures from first to last, both included, with last limited to the final glyph. Spacing before
// the first character is not counted, so the parts of a run can add up to less than the whole:
// with advances of 10 and spacing 1, "A" and "B" give 10 each but "AB" gives 21.
float UIText::MeasureRange(uint32_t first, uint32_t last) const {
  const uint32_t count = uint32_t(glyphs.size());
  if (count == 0 || first > last || first >= count) return 0.0f;
  if (last >= count) last = count - 1;
  float W, H;
  ScreenSize(W, H);
  if (W == 0.0f) return 0.0f;
  int32_t pen = 0;
  bool previousWasCharacter = false;
  for (uint32_t i = first; i <= last; ++i) {
    const UIGlyph& g = glyphs[i];
    if (g.isSpace) {
      pen += spaceAdvance_;
    } else {
      if (previousWasCharacter) pen += spacing_;
      if (g.glyph) pen += g.advance;
    }
    previousWasCharacter = !g.isSpace;
  }
  return float(pen) / W;
}

const UIGlyph* UIText::GlyphAt(uint32_t index) const { return index < glyphs.size() ? &glyphs[index] : nullptr; }

const UIGlyphQuad* UIText::QuadAt(uint32_t index) const { return index < quads.size() ? &quads[index] : nullptr; }

// Returns the index of the first glyph that no longer fits, or the length if all fit. With 25
// pixels, advances of 10 and spacing 1, the sums are 10, 21 and 32, so the answer is start + 2. An
// answer equal to start means that no progress was possible, which the caller has to handle.
uint32_t UIText::FindBreak(uint32_t start, float maxWidth) const {
  const uint32_t length = Length();
  if (length == 0 || start > length) return 0;
  if (!(maxWidth > 0.0f)) return start;
  float W, H;
  ScreenSize(W, H);
  const int32_t maxPixels = Round(W * maxWidth);
  const UIGlyph* at = GlyphAt(start);
  if (!at || float(maxPixels) <= at->width) return start;
  int32_t sum = 0;
  bool previousWasCharacter = false;
  for (uint32_t i = start; i < glyphs.size(); ++i) {
    const UIGlyph& g = glyphs[i];
    if (g.isSpace) {
      sum += spaceAdvance_;
    } else {
      if (previousWasCharacter) sum += spacing_;
      sum += g.advance;
    }
    previousWasCharacter = !g.isSpace;
    if (sum > maxPixels) return i;
  }
  return length;
}

// Halves the range of heights until it is narrower than 0.000625, laying out a scratch copy at
// each step. It returns the lower end, the largest height found to fit, so the result stays a
// little below maxHeight even for short text: a limit of 0.1 gives about 0.0996 after eight steps.
// A limit that is not above 0 and at most 1 gives 0.
float UIText::FitHeight(float maxWidth, float maxHeight) const {
  if (!(maxWidth > 0.0f && maxWidth <= 1.0f) || !(maxHeight > 0.0f && maxHeight <= 1.0f)) return 0.0f;
  UIText probe(*this);
  float lo = 0.0f, hi = maxHeight;
  while (hi - lo >= 0.000625f) {
    const float mid = lo + (hi - lo) * 0.5f;
    probe.SetHeight(mid);
    if (probe.width <= maxWidth) lo = mid;
    else hi = mid;
  }
  return lo;
}

// The search includes index itself. It returns 0 both for a space at 0 and for no space at all, so
// callers must treat 0 as possibly not found.
uint32_t UIText::PreviousSpace(uint32_t index) const {
  const uint32_t length = Length();
  if (index >= length) return index;
  const char16_t* c = text.GetWide();
  // Testing before the decrement lets the unsigned index reach 0 without wrapping round.
  for (uint32_t i = index + 1; i-- > 0;)
    if (IsSpace(c[i])) return i;
  return 0;
}

// Paired with SkipWordForward this steps to the next word: in "ab cd" the word skip goes from 0 to
// 2 and this one from 2 to 3. An index past the end comes back as the length.
uint32_t UIText::SkipSpacesForward(uint32_t index) const {
  const uint32_t length = Length();
  const char16_t* c = text.GetWide();
  while (index < length && IsSpace(c[index])) ++index;
  return index < length ? index : length;
}

// Looks at the character before index, so the result is the position just after the last character
// that is not a space, or 0.
uint32_t UIText::SkipSpacesBackward(uint32_t index) const {
  const uint32_t length = Length();
  if (index > length) index = length;
  const char16_t* c = text.GetWide();
  while (index > 0 && IsSpace(c[index - 1])) --index;
  return index;
}

uint32_t UIText::SkipWordForward(uint32_t index) const {
  const uint32_t length = Length();
  const char16_t* c = text.GetWide();
  while (index < length && !IsSpace(c[index])) ++index;
  return index < length ? index : length;
}

// Stops at the first letter of the word that ends at or contains index: in "ab cd" both 5 and 4
// give 3.
uint32_t UIText::SkipWordBackward(uint32_t index) const {
  const uint32_t length = Length();
  if (index > length) index = length;
  const char16_t* c = text.GetWide();
  while (index > 0 && !IsSpace(c[index - 1])) --index;
  return index;
}

// Cuts the text into lines, each a run of its own. Each pass finds where the width runs out, lets
// an earlier marker take precedence, and then trims the piece. With breakMode 0 lines end at a
// space, otherwise at the last glyph that fits.
void UIText::WrapLines(float maxWidth, Z_ValueList<UIText>& out, bool forceBreak) const {
  out.Clear();
  const int64_t length = Length();
  Z_String marker;
  marker = u"<br>";
  // A line of no width (or not a number) shows nothing.
  if (!(maxWidth > 0.0f)) return;
  // Signed 64-bit positions let end fall to -1 and nl go past the length.
  int64_t start = 0;
  while (start < length) {
    int64_t brk = FindBreak(uint32_t(start), maxWidth);
    // A glyph wider than the whole line still makes a line of its own, wherever
    // it stands: the text is never lost and every line moves on.
    if (brk <= start) brk = start + 1;
    const int32_t found = text.Find(marker, int32_t(start));
    // With no marker left this lies beyond every possible brk, so the marker case is not taken.
    const int64_t nl = found < 0 ? length + 1 : found;
    int64_t end, next;
    // A marker counts even when the width runs out inside it. In "ab<br>cd" nl is 2, so the line
    // covers 0 to 1 and the next one starts at 6, after the four characters of the marker.
    if (nl <= brk) {
      end = nl - 1;  // before the marker; a marker at the start gives an empty line
      next = nl + 4;
    } else if (brk >= length) {
      end = brk - 1;
      next = end + 1;
    } else {
      // In "ab cd" with brk at 4 the space at 2 ends the line, and the next one starts at 3. The
      // space falls within the piece and is trimmed off below.
      end = breakMode == 0 ? int64_t(PreviousSpace(uint32_t(brk))) : brk - 1;
      // No usable space lies after start. With forceBreak the word is cut where the width ends;
      // otherwise all the remaining text goes on this line.
      if (end <= start) end = forceBreak ? brk - 1 : length - 1;
      next = end + 1;
    }
    Z_String part = text;
    if (end >= start) part.KeepRange(int32_t(start), int32_t(end));
    else part.Clear();
    part.TrimWhitespace();
    // The copy brings this run's style along, and SetText then lays out just the piece.
    UIText line(*this);
    line.SetText(part);
    out.AddTail(line);
    start = next;
  }
}
