/*
 * Chooses, tints, places and draws the mouse cursor for the shape and side asked for. Load fills
 * two parallel handle arrays, one of files and one of sprites, where 0 marks an index without a
 * cursor. SetShape makes one index current, and placing, tinting and drawing then reach its sprite
 * through Current, doing nothing when there is none. Sprites are resolved from their handles at
 * each use, so no sprite pointer is kept between calls.
 */
#include "control/CursorSet.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "render/Z_Rasterizer.h"
#include "ui/CursorCache.h"
#include "ui/UICursorSprite.h"
#include "ui/UICursorSpritePool.h"

namespace {

// Shape -> cursor index for side 2 and for the other sides.
struct ShapeRow {
  int32_t shape;
  int32_t side2, other;
};
// Looked up by scanning, so the order of rows is free, but each shape may have one row only: a
// later duplicate would win. The drag, gear and spell target shapes have no row because
// IndexForShape handles them first.
constexpr ShapeRow kShapes[] = {
    {1, 28, 61},  {2, 33, 66},  {3, 29, 62},  {4, 32, 65},  {5, 27, 60},  {6, 30, 63},  {7, 26, 59},
    {8, 31, 64},  {13, 15, 47}, {14, 71, 74}, {16, 12, 44}, {17, 21, 53}, {18, 70, 72}, {19, 70, 72},
    {20, 69, 73}, {38, 69, 73}, {39, 69, 73}, {21, 10, 42}, {22, 11, 43}, {23, 14, 46}, {24, 18, 50},
    {25, 78, 4},  {26, 79, 81}, {27, 24, 57}, {28, 25, 58}, {29, 13, 45}, {30, 19, 51}, {31, 3, 35},
    {32, 0, 1},   {33, 22, 7},  {36, 16, 48}, {37, 16, 48}, {40, 23, 55},
};
constexpr ShapeRow kDefault{0, 22, 54};

// Shape 13 gives 15 on side 2 and 47 on any other side; a shape without a row, such as 0 or 10,
// gives 22 or 54.
int32_t TableIndex(int32_t shape, int32_t side) {
  const ShapeRow* row = &kDefault;
  for (const ShapeRow& r : kShapes)
    if (r.shape == shape) row = &r;
  return side == 2 ? row->side2 : row->other;
}

// The scroll shape the middle-drag vector points to: its angle from straight
// up the screen, in 45-degree sectors centred on the eight directions.
int32_t MiddleDragShape(float dx, float dy) {
  // No vector has no angle: the pointer on the press point shows "up".
  if (dx == 0.0f && dy == 0.0f) return 2;
  // Positive dy counts as up here, so a vector with dx 0 and dy above 0 has angle 0 and keeps
  // shape 2.
  const Z_Vector up{0.0f, 1.0f, 0.0f, 0.0f};
  const Z_Vector v{dx, dy, 0.0f, 0.0f};
  const float degrees = Z_Vector::AngleToFull(up, v, false) * 57.29578f;
  // Each row covers 45 degrees from its start: 100 degrees falls in 67.5 to 112.5 and gives shape
  // 8.
  static constexpr struct {
    float from;
    int32_t shape;
  } kSectors[] = {{22.5f, 1}, {67.5f, 8}, {112.5f, 7}, {157.5f, 6}, {202.5f, 5}, {247.5f, 4}, {292.5f, 3}};
  // Shape 2 has no row because its sector straddles 0 degrees, from 337.5 round to 22.5.
  int32_t shape = 2;
  for (const auto& s : kSectors)
    if (degrees >= s.from && degrees < s.from + 45.0f) shape = s.shape;
  return shape;
}

bool InRange(int32_t index) { return index >= 0 && index < CursorSet::kCount; }

UICursorSprite* Sprite(uint32_t handle) { return UICursorSpritePool::Instance().Resolve(handle); }

}  // namespace

int32_t CursorSet::IndexForShape(int32_t shape, int32_t side, const ShapeContext& c) {
  // A gear index outside the set falls back to cursor 2.
  if (shape == kShapeGearTarget) return InRange(c.gearCursor) ? c.gearCursor : 2;
  if (shape == kShapeSpellTarget) {
    if (InRange(c.spellCursor)) return c.spellCursor;
    // A spell record's bad index counts as none: the passability fallback.
    if (side == 2) return c.pointPassable ? 22 : 0;
    return c.pointPassable ? 54 : 1;
  }
  // Mapped twice, first from the vector to one of the shapes 1 to 8 and then through the table:
  // shape 2 ends as cursor 33 on side 2 and 66 otherwise.
  if (shape == kShapeMiddleDrag) return TableIndex(MiddleDragShape(c.dragX, c.dragY), side);
  return TableIndex(shape, side);
}

void CursorSet::Relayout() {
  for (uint32_t handle : sprites_)
    if (UICursorSprite* sprite = handle ? Sprite(handle) : nullptr) sprite->Relayout();
}

bool CursorSet::HasCursor(int32_t index) const { return InRange(index) && sprites_[index] != 0; }

const UICursorSprite* CursorSet::Current() const {
  return InRange(currentIndex_) ? Sprite(sprites_[currentIndex_]) : nullptr;
}

bool CursorSet::Load() {
  // Gives back the handles of an earlier load before the arrays are filled again.
  Unload();
  CursorCache& cache = CursorCache::Instance();
  for (int32_t i = 0; i < kCount; ++i) {
    const NameTwoValueRecord* record = GetCursorRecord(i);
    if (!record || !record->present) continue;
    const uint32_t file = cache.Get(uint32_t(i));
    if (!file) return false;
    // Stored before the sprite is asked for, so that if that fails, Unload still finds the file
    // and releases it.
    files_[i] = file;
    const uint32_t sprite = UICursorSpritePool::Instance().Acquire(file);
    if (!sprite) return false;
    sprites_[i] = sprite;
    UICursorSprite* s = Sprite(sprite);
    s->sprite.extra = false;
    s->SetDepth(0.0f);
    Z_Color c = s->sprite.color;
    // Loaded cursors start fully transparent; SetShape gives the current one its alpha.
    c.SetAlpha(0.0f);
    s->sprite.SetColor(c);
  }
  loaded_ = true;
  side = 1;
  // Shape 0 has no table row, so on side 1 it asks for cursor 54, and Load fails when that cursor
  // was not loaded.
  SetShape(0, true);
  return Current() != nullptr;
}

void CursorSet::Unload() {
  for (int32_t i = 0; i < kCount; ++i) {
    // The sprite was acquired from the file, so it is released first. Zeroing both handles makes a
    // second Unload harmless.
    if (sprites_[i]) UICursorSpritePool::Instance().Release(sprites_[i]);
    if (files_[i]) CursorCache::Instance().Release(files_[i]);
    sprites_[i] = files_[i] = 0;
  }
  currentIndex_ = -1;
  loaded_ = hidden_ = false;
}

bool CursorSet::SetShape(int32_t shape, bool valid, const ShapeContext& context) {
  shape_ = shape;
  valid_ = valid;
  const int32_t index = IndexForShape(shape, side, context);
  // Asking for the same index again leaves its animation running instead of restarting it every
  // frame.
  if (index != currentIndex_) {
    currentIndex_ = HasCursor(index) ? index : -1;
    if (UICursorSprite* s = const_cast<UICursorSprite*>(Current())) {
      s->sprite.animation.RestartAtStartFrame();
      // No clock is passed in, so the animation starts at the time kept by the last Update that
      // had a current cursor.
      s->sprite.animation.Start(time_);
      s->sprite.animation.Update(time_);
    }
  }
  if (!Current()) return false;
  SetColor(valid ? Z_Color(1.0f, 1.0f, 1.0f, 1.0f) : Z_Color(0.5f, 0.5f, 0.5f, 0.75f));
  return true;
}

void CursorSet::Update(uint32_t now, int32_t x, int32_t y) {
  UICursorSprite* s = const_cast<UICursorSprite*>(Current());
  if (!s) return;
  time_ = now;
  SetPosition(x, y);
  s->sprite.animation.Update(now);
}

void CursorSet::SetPosition(int32_t x, int32_t y) {
  UICursorSprite* s = const_cast<UICursorSprite*>(Current());
  if (!s) return;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // The far limits are inclusive: x may equal the screen width.
  if (x > w) x = w;
  if (y > h) y = h;
  s->SetPixelPosition(float(x), float(y));
}

void CursorSet::SetColor(const Z_Color& colour) {
  if (UICursorSprite* s = const_cast<UICursorSprite*>(Current())) s->sprite.SetColor(colour);
}

void CursorSet::Draw() {
  if (hidden_) return;
  if (UICursorSprite* s = const_cast<UICursorSprite*>(Current())) s->sprite.Draw();
}

// Until a function is set here, click markers do nothing.
void (*CursorSet::playEffect)(int32_t, const Z_Vector&) = nullptr;

void CursorSet::PlayClickMarker(const Z_Vector& point) const {
  if (playEffect) playEffect(side == 1 ? 110 : 109, point);
}
