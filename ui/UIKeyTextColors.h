#pragma once
#include "foundation/Z_Color.h"
#include "ui/UIWidgetDescriptor.h"

// The text and disabled-text colours of a widget's keyframes at a timeline
// position, given to the widget's own setters (labels, check boxes, edit
// boxes and choice lists keep their text colours apart from the picture's).
template <typename W>
void AnimateKeyTextColors(W& widget, float timelinePosition) {
  if (!widget.descriptor) return;
  // The evaluators move the descriptor's key track cursor, nothing else.
  auto* d = const_cast<UIWidgetDescriptor*>(widget.descriptor);
  Z_Color text(0u), disabledText(0u);
  d->EvaluateKeyColor(timelinePosition, 0, text);
  d->EvaluateKeyColor(timelinePosition, 1, disabledText);
  widget.SetTextColor(text);
  widget.SetDisabledTextColor(disabledText);
}
