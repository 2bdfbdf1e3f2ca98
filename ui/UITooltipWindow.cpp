#include "ui/UITooltipWindow.h"

#include "ui/UITooltipWindowDescriptor.h"

void UITooltipWindow::ApplyDescriptor(const UITooltipWindowDescriptor* d) {
  descriptor = d;
  key = d ? d->key : -1;
}
