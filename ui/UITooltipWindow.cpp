/*
 * Shows a small text window that waits, fades in, stays and fades out, placed at a fixed point, by
 * its owner widget or by the mouse. SetTexts fills sourceLines with the unwrapped text; Layout
 * wraps that into lines and records each line's offset in anchors_, and Place adds the window's
 * corner to those offsets. Start and Close only change the state, and Update moves it on with the
 * clock and sets the alpha. The font has to be set before the texts, because changing it empties
 * both line lists.
 */
#include "ui/UITooltipWindow.h"

#include "foundation/TimeUtil.h"
#include "render/UVAnimationCache.h"
#include "ui/FontCache.h"
#include "ui/UITooltipWindowDescriptor.h"
#include "ui/UIWidget.h"

UITooltipWindow::UITooltipWindow() {
  sourceLines.Init(4, 4);
  lines.Init(4, 4);
}

// Delegating to the default constructor gives the lists their setup and the handles their empty
// values before the assignment reads them.
UITooltipWindow::UITooltipWindow(const UITooltipWindow& o) : UITooltipWindow() { *this = o; }

UITooltipWindow& UITooltipWindow::operator=(const UITooltipWindow& o) {
  if (&o == this) return *this;
  descriptor = o.descriptor;
  placement = o.placement;
  x = o.x, y = o.y;
  offsetX = o.offsetX, offsetY = o.offsetY;
  sizing = o.sizing;
  width = o.width, height = o.height;
  maxWidth = o.maxWidth;
  hAlign = o.hAlign, vAlign = o.vAlign;
  paddingX = o.paddingX, paddingY = o.paddingY;
  fadeInMs = o.fadeInMs, fadeOutMs = o.fadeOutMs, delayMs = o.delayMs;
  backgroundColor = o.backgroundColor;
  textColor = o.textColor;
  textHeight = o.textHeight;
  key = o.key;
  // The background keeps this window's own animation until the setter below.
  const uint32_t held = backgroundAnimationHandle;
  background = o.background;
  background.SetAnimation(held);
  ownerScreen = o.ownerScreen;
  ownerWidget = o.ownerWidget;
  text = o.text;
  fadeStart = o.fadeStart;
  delayStart = o.delayStart;
  now = o.now;
  state = o.state;
  pointX = o.pointX, pointY = o.pointY;
  alpha_ = o.alpha_;
  // The index is not copied with the plain fields above: the setter compares it with this window's
  // old one, releases the old use and acquires a separate one. Copying the index first would make
  // the setter return early.
  SetBackgroundAnimation(o.backgroundAnimation);
  SetFont(o.fontIndex);
  // The source lines' glyphs point into the font's pages: they take this
  // window's font and are laid out again.
  o.sourceLines.CopyTo(sourceLines);
  for (auto* n = sourceLines.Head(); n; n = n->next) n->value.SetFont(font);
  Layout();
  return *this;
}

UITooltipWindow::~UITooltipWindow() { ReleaseResources(); }

// A null descriptor is stored, but all other settings stay as they were.
void UITooltipWindow::ApplyDescriptor(const UITooltipWindowDescriptor* d) {
  descriptor = d;
  if (!d) return;
  SetText(d->text);
  key = d->key;
  SetPlacement(int32_t(d->placement));
  SetX(d->x);
  SetY(d->y);
  SetOffsetX(d->offsetX);
  SetOffsetY(d->offsetY);
  SetSizing(int32_t(d->sizing));
  SetWidth(d->width);
  SetHeight(d->height);
  SetMaxWidth(d->maxWidth);
  SetHAlign(int32_t(d->hAlign));
  SetVAlign(int32_t(d->vAlign));
  SetPaddingX(d->paddingX);
  SetPaddingY(d->paddingY);
  fadeInMs = d->fadeInMs;
  fadeOutMs = d->fadeOutMs;
  delayMs = d->delayMs;
  SetBackgroundColor(d->backgroundColor);
  SetBackgroundAnimation(d->backgroundAnimation);
  textColor = d->textColor;
  // A changed index drops the source lines here. The text height assigned next reaches the lines
  // that SetTexts makes afterwards.
  SetFont(d->fontIndex);
  textHeight = d->textHeight;
}

void UITooltipWindow::ReleaseFont() {
  // The lines' glyphs point into the font's pages, which its last use frees.
  sourceLines.RemoveAll();
  lines.RemoveAll();
  anchors_.clear();
  if (font) FontCache::Instance().Release(font);
  font = 0;
}

// The handles are zeroed once released, so a second call, such as the destructor's after an
// explicit one, releases nothing twice.
void UITooltipWindow::ReleaseResources() {
  if (backgroundAnimationHandle) UVAnimationCache::Instance().Release(backgroundAnimationHandle);
  backgroundAnimationHandle = 0;
  background.SetAnimation(0);
  ReleaseFont();
  // The indexes go with the uses, so setting them again takes new ones.
  backgroundAnimation = -1;
  fontIndex = -1;
}

// ---------------------------------------------------------------------------
// Setters

void UITooltipWindow::SetPlacement(int32_t p) {
  if (p == placement) return;
  placement = p;
  Layout();
}

void UITooltipWindow::SetPosition(float nx, float ny) {
  if (nx == x && ny == y) return;
  x = nx;
  y = ny;
  background.SetPosition(nx, ny);
  Layout();
}

// Layout ends in Place, which is what moves the window; x itself is read only with placement 0.
void UITooltipWindow::SetX(float v) {
  x = v;
  Layout();
}

void UITooltipWindow::SetY(float v) {
  y = v;
  Layout();
}

void UITooltipWindow::SetOffset(float nx, float ny) {
  offsetX = nx;
  offsetY = ny;
  Layout();
}

void UITooltipWindow::SetOffsetX(float v) {
  offsetX = v;
  Layout();
}

void UITooltipWindow::SetOffsetY(float v) {
  offsetY = v;
  Layout();
}

void UITooltipWindow::SetSizing(int32_t s) {
  // Files may carry other values; they would leave the line width undefined.
  if (s != 1) s = 0;
  if (s == sizing) return;
  sizing = s;
  Layout();
}

void UITooltipWindow::SetSize(float w, float h) {
  width = w;
  height = h;
  background.SetSize(w, h);
  Layout();
}

void UITooltipWindow::SetWidth(float w) {
  if (w == width) return;
  width = w;
  Layout();
}

void UITooltipWindow::SetHeight(float h) {
  if (h == height) return;
  height = h;
  Layout();
}

// The limit sets the line width only when sizing is 1; otherwise the lines wrap to width.
void UITooltipWindow::SetMaxWidth(float w) {
  if (w == maxWidth) return;
  maxWidth = w;
  Layout();
}

void UITooltipWindow::SetHAlign(int32_t a) {
  if (a == hAlign) return;
  hAlign = a;
  Layout();
}

void UITooltipWindow::SetVAlign(int32_t a) {
  if (a == vAlign) return;
  vAlign = a;
  Layout();
}

void UITooltipWindow::SetPadding(float px, float py) {
  paddingX = px;
  paddingY = py;
  Layout();
}

void UITooltipWindow::SetPaddingX(float v) {
  paddingX = v;
  Layout();
}

void UITooltipWindow::SetPaddingY(float v) {
  paddingY = v;
  Layout();
}

void UITooltipWindow::SetBackgroundColor(const Z_Color& c) {
  backgroundColor = c;
  background.SetColor(c);
}

// Index -1 means no animation and leaves the handle at 0. The early return keeps the use already
// held when the index is unchanged.
void UITooltipWindow::SetBackgroundAnimation(int32_t index) {
  if (index == backgroundAnimation) return;
  if (backgroundAnimationHandle) UVAnimationCache::Instance().Release(backgroundAnimationHandle);
  backgroundAnimationHandle = 0;
  backgroundAnimation = index;
  if (index != -1) backgroundAnimationHandle = UVAnimationCache::Instance().Acquire(uint32_t(index));
  background.SetAnimation(backgroundAnimationHandle);
}

// Index -1 leaves the window without a font, and Layout then produces no lines. With an unchanged
// index the source lines survive.
void UITooltipWindow::SetFont(int32_t index) {
  if (index == fontIndex) return;
  ReleaseFont();
  fontIndex = index;
  if (index != -1) font = FontCache::Instance().Get(uint32_t(index));
  Layout();
}

void UITooltipWindow::SetMousePoint(float px, float py) {
  pointX = px;
  pointY = py;
  // Only the place follows the mouse; the lines stay as they are.
  if (placement == 2) Place();
}

// ---------------------------------------------------------------------------
// Showing

void UITooltipWindow::ClearTexts() {
  sourceLines.RemoveAll();
  lines.RemoveAll();
  anchors_.clear();
}

// Appends to the lines already there, so call ClearTexts first to replace them. An empty list
// changes nothing.
void UITooltipWindow::SetTexts(const Z_ValueList<Z_String>& texts) {
  if (texts.IsEmpty()) return;
  UIText model;
  model.SetColor(textColor);
  model.SetHAlign(1);
  model.SetVAlign(1);
  model.SetFont(font);
  model.SetHeight(textHeight);
  for (auto* n = texts.Head(); n; n = n->next) {
    model.SetText(n->value);
    sourceLines.AddTail(model);
  }
  Layout();
}

// A delayStart of 0 means "not stamped yet": the wait is counted from the next Update, not from
// this call.
void UITooltipWindow::Start() {
  delayStart = 0;
  state = kWaiting;
}

// Dropping the owner also stops Place, so the window is not positioned again until an owner widget
// is set.
void UITooltipWindow::Hide() {
  state = kHidden;
  delayStart = fadeStart = 0;
  ownerWidget = nullptr;
}

void UITooltipWindow::Update(uint32_t t) {
  // Close takes no time argument and works from this stored value.
  now = t;
  background.animation.Update(t);
  switch (state) {
    case kWaiting:
      if (delayStart == 0) delayStart = t;
      if (ElapsedTicks(t, delayStart) <= delayMs) return;
      if (fadeInMs > 0) {
        state = kFadingIn;
        // The fade is counted from the moment the delay ran out, not from this update. With a
        // delay of 500 stamped at 1000, an update at 1516 sets fadeStart to 1500, so the next one
        // at 1532 already counts 32 ms.
        fadeStart = delayStart + delayMs;
        SetAlpha(0.0f);
      } else {
        state = kShown;
        SetAlpha(1.0f);
      }
      return;
    case kFadingIn: {
      const uint32_t e = ElapsedTicks(t, fadeStart);
      // The test for 0 guards the division in case fadeInMs is changed while the fade runs.
      if (fadeInMs > 0 && e <= fadeInMs) {
        SetAlpha(float(e) / float(fadeInMs));
        return;
      }
      state = kShown;
      SetAlpha(1.0f);
      return;
    }
    case kFadingOut: {
      // Close leaves 0 here for a fully shown window, so its fade starts at this update with alpha
      // 1.
      if (fadeStart == 0) fadeStart = t;
      const uint32_t e = ElapsedTicks(t, fadeStart);
      // Without a fade-out time there is nothing to fade: the window goes at once.
      if (fadeOutMs == 0 || e > fadeOutMs) {
        Hide();
        return;
      }
      SetAlpha(1.0f - float(e) / float(fadeOutMs));
      return;
    }
    default:
      return;
  }
}

// A window still waiting was never shown and goes at once; a hidden one is left alone.
void UITooltipWindow::Close() {
  switch (state) {
    case kWaiting:
      Hide();
      return;
    case kFadingIn: {
      // The fade-out starts from the alpha the fade-in reached: its start
      // lies as far back as the fade-out would have taken to get there.
      state = kFadingOut;
      delayStart = 0;
      const float a = alpha_ < 0.0f ? 0.0f : (alpha_ > 1.0f ? 1.0f : alpha_);
      // With alpha 0.25, a fade-out of 400 ms and now at 10000, the start becomes 10000 - 300 =
      // 9700. An update at 10000 then gives 1 - 300 / 400 = 0.25, so the brightness does not jump.
      fadeStart = now - uint32_t((1.0f - a) * float(fadeOutMs));
      // 0 would mean "start at the next update", from full alpha.
      if (fadeStart == 0) fadeStart = uint32_t(-1);
      return;
    }
    case kShown:
      state = kFadingOut;
      delayStart = fadeStart = 0;
      return;
    case kFadingOut:
      delayStart = 0;
      return;
    default:
      return;
  }
}

void UITooltipWindow::Draw() {
  if (!IsVisible()) return;
  background.Draw(false);
  for (auto* n = lines.Head(); n; n = n->next) n->value.Draw();
}

void UITooltipWindow::OnScreenResize() {
  background.Relayout();
  // Hiding first clears the owner, so the Layout below wraps the text again but places nothing.
  Hide();
  for (auto* n = sourceLines.Head(); n; n = n->next) {
    UIText& line = n->value;
    const Z_String own = line.text;
    line.Rebuild();
    line.SetText(own);
  }
  Layout();
}

// ---------------------------------------------------------------------------
// Layout

void UITooltipWindow::Layout() {
  if (!(textHeight > 0.0f)) return;
  lines.RemoveAll();
  anchors_.clear();
  if (!font) return;
  const float lineWidth = (sizing == 1 ? maxWidth : width) - 2.0f * paddingX;
  if (!(lineWidth > 0.0f)) return;
  float top = paddingY, widest = 0.0f;
  auto add = [&](const UIText& source, const Z_String& part) {
    // The gap goes between lines only, so the first one starts exactly at paddingY.
    if (!lines.IsEmpty()) top += source.GetLineGap();
    UIText line(source);
    line.SetHAlign(1);
    line.SetVAlign(1);
    line.SetText(part);
    line.SetPosition(paddingX, top);
    lines.AddTail(line);
    // Offsets are stored in pairs, x then y, relative to the window's corner, in the same order as
    // lines. Place relies on that pairing.
    anchors_.push_back(paddingX);
    anchors_.push_back(top);
    if (line.width > widest) widest = line.width;
    top += line.height;
  };
  for (auto* n = sourceLines.Head(); n; n = n->next) {
    const UIText& source = n->value;
    if (source.width <= lineWidth) {
      add(source, source.text);
      continue;
    }
    // Split at the last space that fits; a word wider than the line ends
    // the split, and the rest of this source line is not shown.
    const uint32_t length = source.Length();
    uint32_t start = 0;
    while (start < length) {
      const uint32_t brk = source.FindBreak(start, lineWidth);
      Z_String part = source.text;
      if (brk >= length) {
        part.KeepRange(int32_t(start), int32_t(length) - 1);
        add(source, part);
        break;
      }
      const uint32_t end = source.PreviousSpace(brk);
      // A break before the current start would make no progress, so the split ends here.
      if (end < start) break;
      part.KeepRange(int32_t(start), int32_t(end));
      add(source, part);
      // The space stays at the end of the finished part. If it is at index 5, characters 0 to 5
      // form the first line and the next starts at 6.
      start = end + 1;
    }
  }
  // The window shrinks to its text, replacing any width and height set before. With padding 0.01,
  // two lines of 0.03 and a gap of 0.005, top ends at 0.075 and the height is 0.085.
  if (sizing == 1) {
    width = 2.0f * paddingX + widest;
    height = top + paddingY;
    background.SetSize(width, height);
  }
  Place();
  // The new lines carry their source's colour, so a visible window has to give them the current
  // fade alpha again.
  if (IsVisible()) SetAlpha(alpha_);
}

// Moves the background and the existing lines without wrapping again. The result is not written
// back to x and y, so clamping never alters the requested position.
void UITooltipWindow::Place() {
  if (!ownerWidget) return;
  float px = 0.0f, py = 0.0f;
  if (placement == 0) {
    px = x;
    py = y;
  } else {
    float rx = pointX, ry = pointY;
    if (placement == 1) {
      rx = ownerWidget->position.x;
      ry = ownerWidget->position.y;
    }
    // The alignment tells which part of the window sits at the reference point: 0 its left edge, 1
    // its centre, 2 its right edge.
    switch (hAlign) {
      case 0: px = rx + offsetX; break;
      case 1: px = rx + offsetX - width * 0.5f; break;
      case 2: px = rx + offsetX - width; break;
      default: break;
    }
    // Vertically, 0 puts the window above the point, 1 centres it on the point and 2 puts it
    // below.
    switch (vAlign) {
      case 0: py = ry + offsetY - height; break;
      case 1: py = ry + offsetY - height * 0.5f; break;
      case 2: py = ry + offsetY; break;
      default: break;
    }
  }
  // Keeps the window on the screen, which spans 0 to 1 on both axes. A width of 0.25 at 0.9 moves
  // to 0.75. The far edge is tested last, so it wins for a window larger than the screen.
  if (px < 0.0f) px = 0.0f;
  if (px + width > 1.0f) px = 1.0f - width;
  if (py < 0.0f) py = 0.0f;
  if (py + height > 1.0f) py = 1.0f - height;
  background.SetPosition(px, py);
  size_t i = 0;
  for (auto* n = lines.Head(); n && i + 1 < anchors_.size(); n = n->next, i += 2)
    n->value.SetPosition(px + anchors_[i], py + anchors_[i + 1]);
}

// Scales the alpha of the configured colours, not of the ones now shown, so repeated calls during
// a fade do not add up. A background alpha of 128 at a = 0.5 gives about 0.25.
void UITooltipWindow::SetAlpha(float a) {
  a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;  // NaN is 0
  alpha_ = a;
  Z_Color bg = backgroundColor;
  bg.SetAlpha(float(backgroundColor.Alpha()) / 255.0f * a);
  background.SetColor(bg);
  Z_Color tc = textColor;
  tc.SetAlpha(float(textColor.Alpha()) / 255.0f * a);
  for (auto* n = lines.Head(); n; n = n->next) n->value.SetColor(tc);
}
