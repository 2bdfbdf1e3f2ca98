#include "ui/UITooltipWindow.h"

#include "ui/UITooltipWindowDescriptor.h"

UITooltipWindow& UITooltipWindow::operator=(const UITooltipWindow& o) {
  if (&o == this) return *this;
  owner = o.owner;
  descriptor = o.descriptor;
  key = o.key;
  ownerWidget = o.ownerWidget;
  o.lines.CopyTo(lines);
  startTime = o.startTime;
  lastUpdate = o.lastUpdate;
  state = o.state;
  mouseX = o.mouseX;
  mouseY = o.mouseY;
  return *this;
}

void UITooltipWindow::ApplyDescriptor(const UITooltipWindowDescriptor* d) {
  descriptor = d;
  key = d ? d->key : -1;
}

void UITooltipWindow::Reset() {
  ownerWidget = nullptr;
  lines.RemoveAll();
  startTime = lastUpdate = 0;
  state = 0;
}

void UITooltipWindow::SetOwnerWidget(UIWidget* widget, const Z_ValueList<Z_String>& text) {
  ownerWidget = widget;
  text.CopyTo(lines);
}
