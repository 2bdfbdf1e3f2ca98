/*
 * Supplies the default behaviour of a screen control: settings come from a descriptor, geometry
 * and colours from that descriptor's keyframes, and tooltips, mouse capture and events go to the
 * owner screen. The owner has to be set and Attach called before ApplyDescriptor, because the
 * tooltip lines are looked up in the owner's text table. Animate applies its values through the
 * virtual setters, so a control that overrides one also hears of animated changes. Without an
 * owner the calls meant for the screen do nothing.
 */
#include "ui/UIWidget.h"

#include "foundation/Z_TextTable.h"
#include "ui/EventHook.h"
#include "ui/ScreenAction.h"
#include "ui/UIScreen.h"
#include "ui/UIScrollBar.h"
#include "ui/UIWidgetDescriptor.h"

namespace {

// The descriptor's evaluators move its key track's cursor, nothing else.
UIWidgetDescriptor* Evaluator(const UIWidgetDescriptor* d) { return const_cast<UIWidgetDescriptor*>(d); }

}  // namespace

UIWidget::UIWidget() { tooltipLines.Init(8, 8); }

// Runs the default constructor first, so the tooltip list is initialised before the assignment
// copies into it.
UIWidget::UIWidget(const UIWidget& o) : UIWidget() { *this = o; }

UIWidget& UIWidget::operator=(const UIWidget& o) {
  // Without this test, assigning a widget to itself would drop its own descriptor, tooltip key and
  // flags further down.
  if (&o == this) return *this;
  owner = o.owner;
  o.tooltipLines.CopyTo(tooltipLines);
  key = o.key;
  id = o.id;
  layer = o.layer;
  inputTransparent = o.inputTransparent;
  position = o.position;
  width = o.width;
  height = o.height;
  color = o.color;
  disabledColor = o.disabledColor;
  // The copy starts unattached: ApplyDescriptor and Animate return at once and Notify runs no
  // hooks until Attach is called on it.
  descriptor = nullptr;
  tooltipKey = -1;
  hidden = disabled = focused = isChild = false;
  lastUpdateTime = 0;
  return *this;
}

UIWidget::~UIWidget() = default;

bool UIWidget::Attach(const UIWidgetDescriptor* d) {
  if (!d) return false;
  // Only the pointer is kept, so the descriptor must outlive the widget or be replaced by another
  // Attach.
  descriptor = d;
  key = d->key;
  id = d->id;
  return true;
}

void UIWidget::ApplyDescriptor() {
  if (!descriptor) return;
  key = descriptor->key;
  id = descriptor->id;
  layer = descriptor->layer;
  inputTransparent = descriptor->inputIgnored != 0;
  tooltipKey = descriptor->tooltipKey;
  const Z_TextTable* table = owner ? owner->GetTextTable() : nullptr;
  // With no table the lines already held stay, which keeps those copied from another widget. A
  // table with index 0 instead empties them and loads nothing.
  if (!table) return;
  tooltipLines.RemoveAll();
  if (table->GetIndex() == 0) return;
  for (const auto* n = descriptor->tooltipTextIds.Head(); n; n = n->next) {
    Z_String text;
    // A text id the table can't resolve is skipped, so there can be fewer lines than ids.
    if (Z_TextTable::GetText(table, n->value, text)) tooltipLines.AddTail(text);
  }
}

void UIWidget::ReleaseResources() {}

void UIWidget::Update(uint32_t now) { lastUpdateTime = now; }

void UIWidget::Animate(float t) {
  if (!descriptor) return;
  UIWidgetDescriptor* d = Evaluator(descriptor);
  Z_Vector p{0.0f, 0.0f, 0.0f, 1.0f};
  // Without a keyframe at or before t the size stays as it is.
  float w = width, h = height;
  // Position and colours start from zero rather than from the current values, so with no keyframe
  // applying the widget goes to the origin with colour 0, unlike the size.
  Z_Color c(0u), dc(0u);
  d->EvaluatePosition(t, p);
  d->EvaluateSize(t, w, h);
  d->EvaluateColor(t, c);
  d->EvaluateDisabledColor(t, dc);
  // A 2D widget takes only x and y from the keyframes and keeps its own z and w.
  if (Is3D()) SetPositionVector(p);
  else SetPosition(p.x, p.y);
  SetSize(w, h);
  SetColor(c);
  SetDisabledColor(dc);
}

const UIWidgetDescriptor* UIWidget::GetDescriptor() const { return descriptor; }
void UIWidget::SetOwner(UIScreen* screen) { owner = screen; }
void UIWidget::SetPositionVector(const Z_Vector& v) { position = v; }

void UIWidget::SetPosition(float x, float y) {
  position.x = x;
  position.y = y;
}

void UIWidget::SetSize(float w, float h) {
  width = w;
  height = h;
}

void UIWidget::SetColor(const Z_Color& c) { color = c; }
void UIWidget::SetDisabledColor(const Z_Color& c) { disabledColor = c; }
int32_t UIWidget::GetType() const { return kWidgetBase; }
bool UIWidget::Is3D() const { return false; }
bool UIWidget::IsTabStop() const { return true; }
void UIWidget::Draw() {}
void UIWidget::Prepare(int32_t) {}
void UIWidget::OnScreenResize() {}
void UIWidget::Show() { hidden = false; }
void UIWidget::Hide() { hidden = true; }
void UIWidget::Enable() { disabled = false; }
void UIWidget::Disable() { disabled = true; }
void UIWidget::FocusGained() { focused = true; }
void UIWidget::FocusLost() { focused = false; }

// Looks at the rectangle only; the hidden, disabled and input-transparent flags are left to the
// caller. With x 0.25 and width 0.5, a point from 0.25 to 0.75 hits.
bool UIWidget::HitTest(float x, float y) const {
  return x >= position.x && x <= position.x + width && y >= position.y && y <= position.y + height;
}

bool UIWidget::IntersectsRect(float left, float top, float right, float bottom) const {
  // Tests for a gap on each of the four sides and negates the result. A widget spanning 0.25 to
  // 0.5 meets a rectangle whose left is 0.5, because 0.5 < 0.5 is false and so no gap is found.
  return !(position.x + width < left || right < position.x || position.y + height < top || bottom < position.y);
}

void UIWidget::SetGroupValue(float) {}
void UIWidget::ApplyTextTable(const Z_TextTable*) {}

void UIWidget::MouseEnter() {
  // The key is passed on even when it is -1, so the screen is told about widgets without a tooltip
  // too.
  if (owner) owner->ShowTooltip(tooltipKey);
}

void UIWidget::MouseLeave() {
  if (owner) owner->HideTooltip();
}

void UIWidget::OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) {
  if (!bar) return;
  float v = bar->GetValue();
  switch (action) {
    case 0: v -= bar->GetStep(); break;
    case 1: v += bar->GetStep(); break;
    case 2: v = value; break;
    default: break;
  }
  // Stepping forward by 0.1 from 0.95 gives 1.05, which is stored as 1. An unknown action still
  // writes the current value back, clamped.
  bar->SetValue(v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
}

// The base ignores mouse and keyboard input; a control overrides just the handlers it reacts to.
void UIWidget::OnLButtonDown(float, float, uint32_t) {}
void UIWidget::OnLButtonUp(float, float, uint32_t) {}
void UIWidget::OnLDoubleClick(float, float, uint32_t) {}
void UIWidget::OnRButtonDown(float, float, uint32_t) {}
void UIWidget::OnRButtonUp(float, float, uint32_t) {}
void UIWidget::OnRDoubleClick(float, float, uint32_t) {}
void UIWidget::OnMButtonDown(float, float, uint32_t) {}
void UIWidget::OnMButtonUp(float, float, uint32_t) {}
void UIWidget::OnMDoubleClick(float, float, uint32_t) {}
void UIWidget::OnMouseMove(float, float, uint32_t) {}
void UIWidget::OnMouseWheel(int32_t) {}
void UIWidget::OnChar(uint32_t) {}
void UIWidget::OnKeyBackspace(uint32_t) {}
void UIWidget::OnKeyDelete(uint32_t) {}
void UIWidget::OnKeyHome(uint32_t) {}
void UIWidget::OnKeyEnd(uint32_t) {}
void UIWidget::OnKeyInsert(uint32_t) {}
void UIWidget::OnKeyEnter(uint32_t) {}
void UIWidget::OnKeyEnterUp() {}
void UIWidget::OnKeyEscape(uint32_t) {}
void UIWidget::OnKeyLeft(uint32_t) {}
void UIWidget::OnKeyRight(uint32_t) {}
void UIWidget::OnKeyUp(uint32_t) {}
void UIWidget::OnKeyDown(uint32_t) {}
void UIWidget::OnCut() {}
void UIWidget::OnCopy() {}
void UIWidget::OnPaste() {}
void UIWidget::OnSelectAll() {}

void UIWidget::Notify(int32_t kind, int32_t arg) {
  // Hook actions act on the owner; a widget without one has nowhere to run them.
  if (descriptor && owner) {
    for (const auto* h = descriptor->eventHooks.Head(); h; h = h->next) {
      if (h->value.eventKind != kind) continue;
      // Matching hooks run in list order, and each one's actions in their own order; several hooks
      // may share a kind.
      for (const auto* a = h->value.actions.Head(); a; a = a->next) a->value.Run(*owner);
    }
  }
  // Input is checked only after the hooks have run. Disabled input therefore silences
  // OnControlEvent but not the hook actions.
  if (owner && owner->IsInputEnabled()) owner->OnControlEvent(kind, this, arg);
}

void UIWidget::CaptureMouse() {
  if (owner) owner->SetCapture(this);
}

void UIWidget::ReleaseMouse() {
  if (owner) owner->ReleaseCapture();
}

uint32_t UIWidget::GetTextTableId() const {
  const Z_TextTable* t = owner ? owner->GetTextTable() : nullptr;
  // ApplyDescriptor loads no tooltip lines for a table with index 0, so 0 stands for "no texts"
  // there as well.
  return t ? uint32_t(t->GetIndex()) : 0;
}
