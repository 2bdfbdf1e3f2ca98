#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "ui/UIGlyph.h"
#include "ui/UIGlyphQuad.h"

struct FontPage;
class UIBatchItem;

// One line of text in one font, colour and height, anchored at a point with
// a horizontal and a vertical alignment and clipped to a rectangle. It lays
// its characters out as glyph quads from the font page chosen for its height
// at the current render size and queues them on the interface quad batch.
// Positions and sizes are fractions of the render size.
class UIText {
 public:
  UIText();
  UIText(const UIText& other) : UIText() { *this = other; }
  UIText& operator=(const UIText& other);

  // Font, colours, height, alignments, break mode and page.
  void CopyStyle(const UIText& from);
  void SetText(const Z_String& s);
  // The page for the current height, then the text laid out and placed again.
  void Rebuild();
  void SetHeight(float h);
  void SetColor(const Z_Color& c);
  void SetPosition(float nx, float ny);
  void SetHAlign(int32_t align);
  void SetVAlign(int32_t align);
  void SetBreakMode(int32_t mode);
  void SetClipRect(const Z_Rect& r);
  void SetClipRect(float left, float top, float right, float bottom);
  void SetFont(uint32_t fontHandle);
  // Queues the visible glyphs; glyphs the clip rectangle cuts are cut with their texture coordinates.
  void Draw();

  bool ContainsPoint(float px, float py) const;
  float GetLineGap() const;
  float GetLetterSpacing() const;
  // Width of characters first..last (last clamped to the text) as a fraction of the screen width.
  float MeasureRange(uint32_t first, uint32_t last) const;
  // The first character from start at which the run no longer fits maxWidth.
  uint32_t FindBreak(uint32_t start, float maxWidth) const;
  // The largest height up to maxHeight at which the run fits maxWidth (to 0.000625).
  float FitHeight(float maxWidth, float maxHeight) const;
  uint32_t PreviousSpace(uint32_t index) const;
  uint32_t SkipSpacesForward(uint32_t index) const;
  uint32_t SkipSpacesBackward(uint32_t index) const;
  uint32_t SkipWordForward(uint32_t index) const;
  uint32_t SkipWordBackward(uint32_t index) const;
  const UIGlyph* GlyphAt(uint32_t index) const;
  const UIGlyphQuad* QuadAt(uint32_t index) const;
  // Lines of this run's style that fit maxWidth, split at spaces (or anywhere
  // with break mode 1) and at each "<br>"; a word wider than the width stays
  // whole unless forceBreak cuts it.
  void WrapLines(float maxWidth, Z_ValueList<UIText>& out, bool forceBreak) const;

  uint32_t Length() const { return uint32_t(text.GetLength()); }

  Z_String text;
  uint32_t font = 0;  // font cache handle, not owned
  Z_Color color{0xFFFFFFFFu};
  Z_Color itemColor{0xFFFFFFFFu};
  float width = 0.0f;
  float height = 0.0f;
  int32_t pixelWidth = 0;
  float x = 0.0f, y = 0.0f;
  float z = 0.0001f;
  int32_t hAlign = 1;  // 0 centre, 1 left, 2 right
  int32_t vAlign = 2;  // 0 centre, 1 top, 2 bottom
  int32_t breakMode = 0;
  Z_Rect clipRect{0.0f, 0.0f, 1.0f, 1.0f};
  const FontPage* page = nullptr;
  // One element per character, side by side, and each character's quad at
  // the same index in an array of its own.
  std::vector<UIGlyph> glyphs;
  std::vector<UIGlyphQuad> quads;

 private:
  // The page's metrics at the run's height; false when nothing can be laid out.
  bool Metrics(int32_t& pixelHeight, float& scale, int32_t& spacing, int32_t& spaceAdvance) const;
  void Place();
  // Where the run's first glyph goes for its alignments; false for an alignment out of range.
  bool Origin(float W, float H, float& left, float& top) const;

  int32_t spacing_ = 0;
  int32_t spaceAdvance_ = 0;
  // What the glyphs were last placed for; valid only after a placement that
  // nothing has undone since.
  struct Placement {
    float x = 0.0f, y = 0.0f, screenWidth = 0.0f, screenHeight = 0.0f, height = 0.0f;
    int32_t pixelWidth = 0, hAlign = 0, vAlign = 0;
    bool valid = false;
    bool operator==(const Placement&) const = default;
  };
  Placement placed_;
  // Bumped by every placement, so a draw can tell whether what it gathered
  // before still stands.
  uint32_t placements_ = 0;
  // What Draw needs of the glyphs as last placed: the box from the first to
  // the last glyph with a width, and the quads to queue when nothing is cut.
  // Gathered on the first draw after a placement: a run drawn where it stands
  // frame after frame does not walk its glyphs again.
  struct DrawCache {
    uint32_t placement = 0;
    bool valid = false;
    bool empty = true;
    Z_Rect bounds;
    std::vector<const UIBatchItem*> quads;
  };
  void GatherDrawCache();
  DrawCache drawCache_;
  // The quads of glyphs the clip rectangle cuts, by character index; made
  // again at each draw that cuts any.
  std::vector<UIGlyphQuad> clipped_;
};
