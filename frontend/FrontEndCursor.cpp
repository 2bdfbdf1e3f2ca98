/*
 * Keeps one cursor sprite for the program, made on first use, and moves and draws it while it is
 * bound and not hidden. Create has to succeed before Update or Draw does anything.
 */
#include "frontend/FrontEndCursor.h"

#include "control/Z_Input.h"
#include "ui/CursorCache.h"
#include "ui/UICursorSprite.h"

namespace {

struct CursorState {
  uint32_t cursor = 0;
  UICursorSprite sprite;
  bool hidden = false;
};
CursorState& Cursor() {
  static CursorState state;
  return state;
}

}  // namespace

bool FrontEndCursor::Create() {
  CursorState& s = Cursor();
  if (s.cursor) return true;
  const uint32_t cursor = CursorCache::Instance().Get(kCursor);
  if (!cursor) return false;
  if (!s.sprite.Bind(cursor)) {
    // A reference that could not be bound goes straight back to the cache, and a later Create can
    // try again.
    CursorCache::Instance().Release(cursor);
    return false;
  }
  s.cursor = cursor;
  s.sprite.SetDepth(0.0f);
  return true;
}

void FrontEndCursor::Release() {
  CursorState& s = Cursor();
  s.sprite.Unbind();
  if (s.cursor) CursorCache::Instance().Release(s.cursor);
  // Marks the cursor as gone, so a second Release gives nothing back twice.
  s.cursor = 0;
}

bool FrontEndCursor::IsCreated() { return Cursor().cursor != 0; }

void FrontEndCursor::Update(uint32_t now) {
  CursorState& s = Cursor();
  if (s.hidden || !s.cursor) return;
  int32_t x = 0, y = 0;
  if (!Z_Input::GetCursorClientPos(x, y)) x = y = 0;
  s.sprite.SetPixelPosition(float(x), float(y));
  s.sprite.sprite.animation.Update(now);
}

void FrontEndCursor::Draw() {
  CursorState& s = Cursor();
  if (s.hidden || !s.cursor) return;
  s.sprite.sprite.Draw();
}

void FrontEndCursor::SetHidden(bool hidden) { Cursor().hidden = hidden; }
bool FrontEndCursor::IsHidden() { return Cursor().hidden; }
const UICursorSprite& FrontEndCursor::Sprite() { return Cursor().sprite; }
