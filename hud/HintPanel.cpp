/*
 * Shows short timed notices as rows of an image and a text on the battle screen. The public
 * posting calls turn a kind, a style or a type into an entry with a look and a duration; Post then
 * gives it the first free row or, when the rows are full, a place in the queue. Posting draws
 * nothing: TimedUpdate, run each frame, ends, promotes, slides and fades the entries and writes
 * them to the controls. Rows and queue both stay packed from index 0, and the code relies on it.
 */
#include "hud/HintPanel.h"

#include <algorithm>
#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"

HintPanel::Services HintPanel::services;

namespace {

// The look a kind or a style gives a notice.
struct Look {
  int32_t image = -1, textId = -1;
  float seconds = 0.0f;
};

// A style's look; no record gives nothing (no image, no text, 0 s).
Look StyleLook(int32_t style) {
  Look look;
  const SixValueRecord* r = style >= 0 ? GetTable151Record(style) : nullptr;
  if (!r || !r->present) return look;
  look.image = r->value1.Int();
  const float seconds = r->value2.Float();
  // A table value of -1 means no time given, so it becomes 0 s here and KindLook can pass it on
  // without another test.
  look.seconds = seconds == -1.0f ? 0.0f : seconds;
  look.textId = r->value6.Int();
  return look;
}

// A kind's look: each field of -1 falls back to the style's.
Look KindLook(int32_t kind) {
  const SevenValueRecord* r = kind >= 0 ? GetTable152Record(kind) : nullptr;
  if (!r || !r->present) return Look{};
  // Only an image, time or text of -1 takes the style's. A kind with -1 s and a style with 3 s
  // gives 3 s; if both hold -1 the result is 0 s.
  const Look style = StyleLook(r->value1.Int());
  Look look;
  look.image = r->value2.Int() == -1 ? style.image : r->value2.Int();
  look.seconds = r->value3.Float() == -1.0f ? style.seconds : r->value3.Float();
  look.textId = r->value7.Int() == -1 ? style.textId : r->value7.Int();
  return look;
}

void HintSetAlpha(UIWidget* w, float alpha) {
  Z_Color c = w->color;
  c.SetAlpha(alpha);
  w->SetColor(c);
}

// The alpha is the top byte of the packed colour: 0x80 gives 128 / 255, about 0.5.
float HintAlphaOf(const Z_Color& c) { return float(c.argb >> 24) / 255.0f; }

}  // namespace

uint32_t HintDurationMs(float seconds) {
  // NaN and infinity both end here as 0, so the conversion below sees only positive finite
  // numbers.
  if (!std::isfinite(seconds) || seconds <= 0.0f) return 0;
  const double ms = double(seconds) * 1000.0;
  // Converting a value beyond the u32 range is undefined, so the top is tested first, in double.
  // 2.5 s gives 2500.
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
}

HintPanel* HintPanel::current_ = nullptr;

HintPanel::~HintPanel() {
  // A newer panel may have taken the pointer already; only the current one may clear it.
  if (current_ == this) current_ = nullptr;
}

bool HintPanel::Create(int32_t index) {
  // The controls exist only once the base screen is built, so a failed build leaves the panel
  // inactive and not current.
  if (!UIScreen::Create(index)) return false;
  TakeControls();
  return true;
}

void HintPanel::TakeControls() {
  // The panel the game reaches: the one built last.
  current_ = this;
  // A passive overlay: the mouse goes through it to what lies below.
  interactive = false;
  // Labels are 2107 to 2113 and images 2098 to 2104, in row order. A control that is absent or of
  // another type becomes null, which the drawing code skips.
  for (int32_t i = 0; i < kRows; ++i) {
    labels_[i] = dynamic_cast<UILabel*>(GetControlById(kFirstLabel + i));
    images_[i] = dynamic_cast<UIImage*>(GetControlById(kFirstImage + i));
  }
  // The full-strength alphas are read once, before any fade. TimedUpdate scales these stored
  // values, since scaling a control's current alpha would compound from frame to frame.
  if (images_[0]) imageAlpha_ = HintAlphaOf(images_[0]->color);
  if (labels_[0]) {
    labelAlpha_[0] = HintAlphaOf(labels_[0]->textColor);
    labelAlpha_[1] = HintAlphaOf(labels_[0]->disabledTextColor);
  }
  ClearEntries();
  baseY = kBaseY;
  active = 1;
}

void HintPanel::Release() {
  // Entries and control pointers go before the base screen is released, so none of them is kept
  // past it.
  ClearEntries();
  for (auto& l : labels_) l = nullptr;
  for (auto& i : images_) i = nullptr;
  active = 0;
  UIScreen::Release();
}

void HintPanel::ClearEntries() {
  for (HintEntry& e : rows) e = HintEntry{};
  for (HintEntry& e : queued) e = HintEntry{};
}

uint32_t HintPanel::Now() const { return services.tickCount ? services.tickCount() : lastNow_; }

float HintPanel::Pitch() const { return (labels_[0] ? labels_[0]->height : 0.0f) + kGap; }

int32_t HintPanel::Capacity() const {
  // Down to the top of the console; without one, the whole screen height.
  const MainHud* hud = MainHud::Current();
  const UIWidget* frame = hud ? hud->Control(194) : nullptr;
  const float bottom = frame ? frame->position.y : 1.0f;
  const float rowsThere = (bottom - baseY) / Pitch();
  // Written as a negated test so that a NaN also gives 0, as does a base line at or below the
  // bottom.
  if (!(rowsThere > 0.0f)) return 0;
  // Only whole rows count: 0.6 of height with a pitch of 0.125 is 4.8, so 4 rows. The large case
  // is caught before the cast.
  return rowsThere >= float(kRows) ? kRows : int32_t(rowsThere);
}

// ---------------------------------------------------------------------------
// Posting

void HintPanel::Post(HintEntry entry, float seconds) {
  const uint32_t now = Now();
  entry.used = 1;
  entry.duration = HintDurationMs(seconds);
  entry.start = now;
  entry.y = 0.0f;
  entry.row = -1;
  entry.lastAnimate = 0;
  const int32_t capacity = Capacity();
  // Rows stay packed from the top: the first free place is the bottom one.
  for (int32_t i = 0; i < capacity; ++i) {
    if (rows[i].used) continue;
    entry.row = i;
    // Placed one pitch under the current height of the row above, which may still be sliding, so
    // the two don't overlap.
    entry.y = i > 0 ? rows[i - 1].y + Pitch() : baseY;
    rows[i] = entry;
    return;
  }
  // Full: the oldest row not already ending makes way.
  for (int32_t i = 0; i < kRows; ++i) {
    HintEntry& r = rows[i];
    if (!r.used) continue;
    const uint32_t shown = ElapsedTicks(now, r.start);
    // The first test keeps the subtraction from wrapping for very short notices. A 5000 ms row
    // shown for 2000 ms is cut to 2050 and starts its fade now. The next post finds that row
    // ending and cuts the following one.
    if (r.duration >= kFadeMs && shown < r.duration - kFadeMs) {
      r.duration = shown + kFadeMs;
      break;
    }
  }
  for (HintEntry& q : queued)
    if (!q.used) {
      q = entry;
      return;
    }
  // All four waiting: the notice is dropped.
}

void HintPanel::PostEvent(int32_t kind) {
  const Look look = KindLook(kind);
  HintEntry e;
  e.image = look.image;
  e.textId = look.textId;
  e.kind = kind;
  Post(e, look.seconds);
}

void HintPanel::PostEventWithText(int32_t kind, const std::u16string& text) {
  const Look look = KindLook(kind);
  HintEntry e;
  e.image = look.image;
  // textId stays -1, which makes TimedUpdate draw the literal text. The look's own text is
  // appended here instead: "Red" and "has left" give "Red has left".
  e.kind = kind;
  // Joined, never used as a format.
  e.text = text;
  Z_String kindText;
  if (look.textId != -1 && GetTextTable() && Z_TextTable::GetText(GetTextTable(), look.textId, kindText)) {
    e.text += u' ';
    e.text.append(kindText.GetWide(), size_t(kindText.GetLength()));
  }
  Post(e, look.seconds);
}

void HintPanel::PostEventForPlayer(int32_t kind, int32_t player) {
  PostEventWithText(kind, services.playerName ? services.playerName(player) : std::u16string());
}

void HintPanel::PostMessage(const std::u16string& text) {
  // The text id of kind 0 is ignored; only its image and time are used.
  const Look look = KindLook(0);
  HintEntry e;
  e.image = look.image;
  e.text = text;
  e.kind = 0;
  Post(e, look.seconds);
}

void HintPanel::PostStyled(int32_t textId, int32_t style, int32_t image) {
  const Look look = StyleLook(style);
  HintEntry e;
  // The caller's image wins over the style's. The entry's kind stays -1, so it isn't found under
  // any event kind.
  e.image = image != -1 ? image : look.image;
  e.textId = textId;
  Post(e, look.seconds);
}

void HintPanel::PostTypeHint(int32_t subject, int32_t type) {
  // Indexed by HintSubject, so the order must follow that enum. The range test below protects the
  // lookup.
  static constexpr int32_t kStyles[5] = {kUnitStyle, kBuildingStyle, kTechniqueStyle, kGearStyle, kSpellStyle};
  if (type == -1 || subject < 0 || subject > kSpell) return;
  int32_t textId = -1, image = -1;
  if (!services.typeHint || !services.typeHint(subject, type, textId, image)) return;
  PostStyled(textId, kStyles[subject], image);
}

bool HintPanel::IsKindShowing(int32_t kind) const {
  for (const HintEntry& e : rows)
    if (e.used && e.kind == kind) return true;
  for (const HintEntry& e : queued)
    if (e.used && e.kind == kind) return true;
  return false;
}

void HintPanel::EndKind(int32_t kind) {
  const uint32_t now = Now();
  for (HintEntry& e : rows)
    if (e.used && e.kind == kind) {
      const uint32_t shown = ElapsedTicks(now, e.start);
      // The minimum keeps a row that is already in its last 50 ms from being lengthened.
      e.duration = std::min(e.duration, shown + kFadeMs);
    }
  // A waiting one goes at once; the queue closes up.
  int32_t kept = 0;
  // Order is kept while the gaps close: A, B, A, C without A becomes B, C. TimedUpdate looks only
  // at queued[0], so a gap there would hold back the rest.
  for (int32_t i = 0; i < kQueued; ++i)
    if (queued[i].used && queued[i].kind != kind) queued[kept++] = queued[i];
  for (int32_t i = kept; i < kQueued; ++i) queued[i] = HintEntry{};
}

// ---------------------------------------------------------------------------
// The frame

void HintPanel::TimedUpdate(uint32_t now) {
  lastNow_ = now;
  float panelBottom = 0.0f;
  const bool underPlayers = services.gameType && services.gameType() == 3 && services.playersPanelBottom &&
                            services.playersPanelBottom(panelBottom);
  // Set before anything else is placed, because Capacity and the row targets below both measure
  // from it.
  baseY = underPlayers ? panelBottom + kGap : kBaseY;
  // Everything is hidden first; the drawing loop shows again only the rows in use, so emptied rows
  // vanish without a step of their own.
  for (int32_t i = 0; i < kRows; ++i) {
    if (labels_[i]) labels_[i]->Hide();
    if (images_[i]) images_[i]->Hide();
  }
  if (!active) return;
  const float pitch = Pitch();
  // Rows whose time ran out: the rows below close up and a waiting notice
  // comes in at the bottom.
  for (int32_t i = 0; i < kRows;) {
    HintEntry& r = rows[i];
    if (!r.used || ElapsedTicks(now, r.start) <= r.duration) {
      ++i;
      continue;
    }
    // The index isn't advanced after a removal, since the row moved into this place may have run
    // out too. Moved rows keep their old y, which is what makes them slide.
    for (int32_t k = i; k + 1 < kRows; ++k) {
      rows[k] = rows[k + 1];
      if (rows[k].used) rows[k].row = k;
    }
    rows[kRows - 1] = HintEntry{};
    if (queued[0].used) {
      int32_t place = 0;
      while (place < kRows && rows[place].used) ++place;
      if (place < kRows && place < Capacity()) {
        HintEntry e = queued[0];
        // Its time counts from now, not from when it was posted, so waiting costs it nothing. It
        // also can't expire within this same loop.
        e.start = now;
        e.row = place;
        e.y = place > 0 ? rows[place - 1].y + pitch : baseY;
        e.lastAnimate = 0;
        rows[place] = e;
        for (int32_t q = 0; q + 1 < kQueued; ++q) queued[q] = queued[q + 1];
        queued[kQueued - 1] = HintEntry{};
      }
    }
  }
  for (int32_t i = 0; i < kRows; ++i) {
    HintEntry& r = rows[i];
    if (!r.used) continue;
    // Row i - 1 has already moved this frame, so the rows follow each other and stay at least a
    // pitch apart.
    const float target = i > 0 ? rows[i - 1].y + pitch : baseY;
    // A lastAnimate of 0 marks a row not drawn before; it gets no elapsed time and so doesn't
    // jump.
    const uint32_t since = r.lastAnimate == 0 ? 0 : ElapsedTicks(now, r.lastAnimate);
    // A row too high, as when the base line moves down, is set in place at once; only upward moves
    // are animated. At 0.004 pitch per ms, one full pitch takes 250 ms.
    if (r.y < target) {
      r.y = target;
    } else if (r.y > target) {
      // Up at four pitches a second, never past the place.
      r.y = std::max(r.y - float(since) * 0.004f * pitch, target);
    }
    r.y = std::min(r.y, 1.0f);
    r.lastAnimate = now;
    const uint32_t elapsed = ElapsedTicks(now, r.start);
    float factor = 1.0f;
    // 0.02 is 1 / kFadeMs: 25 ms after the start gives 0.5. With a duration of 3000, 2975 ms gives
    // 0.5 again and 3000 gives 0. The 64-bit sum can't wrap for very long times.
    if (elapsed < kFadeMs) factor = float(elapsed) * 0.02f;
    else if (uint64_t(elapsed) + kFadeMs > r.duration) factor = 1.0f - float(uint64_t(elapsed) + kFadeMs - r.duration) * 0.02f;
    factor = std::clamp(factor, 0.0f, 1.0f);
    if (UIImage* image = images_[i]) {
      HintSetAlpha(image, imageAlpha_ * factor);
      image->SetPosition(images_[0]->position.x, r.y);
      image->SetImageIndex(r.image);
      image->Show();
    }
    if (UILabel* label = labels_[i]) {
      Z_Color t = label->textColor, d = label->disabledTextColor;
      t.SetAlpha(labelAlpha_[0] * factor);
      d.SetAlpha(labelAlpha_[1] * factor);
      label->SetTextColor(t);
      label->SetDisabledTextColor(d);
      label->SetPosition(labels_[0]->position.x, r.y);
      // Laid out again only when the row's text changes.
      if (r.textId != -1) label->SetTextId(r.textId);
      else if (label->textId != -1 || std::u16string(label->text.GetWide(), size_t(label->text.GetLength())) != r.text)
        label->SetText(Z_String(r.text.c_str()));
      label->Show();
    }
  }
}
