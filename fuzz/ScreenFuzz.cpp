// Any bytes given to the screen definition reader load or fail cleanly; a
// loaded definition evaluates every descriptor along its timeline, finds its
// timed entries and copies, and a reset definition holds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Z_ByteReader.h"
#include "ui/ScreenDefinition.h"

namespace {

void Walk(UIWidgetDescriptor& d) {
  for (float t = -0.25f; t <= 1.25f; t += 0.125f) {
    Z_Vector p{0, 0, 0, 1};
    Z_Color c;
    float w = 0, h = 0;
    (void)d.EvaluatePosition(t, p);
    (void)d.EvaluateSize(t, w, h);
    (void)d.EvaluateKeyColor(t, 5, c);
  }
  for (UIWidgetDescriptor* child = d.children.First(); child; child = d.children.Next()) Walk(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScreenDefinition def;
  Z_ByteReader in(data, size);
  if (def.Read(in)) {
    for (auto& block : def.blocks)
      for (auto* n = block.used.Head(); n; n = n->next) Walk(*n->value);
    (void)def.FindTimedEntry(0);
    ScreenDefinition copy;
    copy.CopyFrom(def);
    if (copy.CountWidgetDescriptors() != def.CountWidgetDescriptors()) std::abort();
  }
  def.Reset();
  if (def.CountWidgetDescriptors() != 0 || def.timedEntryCount != 0 || def.tooltipWindows.capacity != 0)
    std::abort();
  return 0;
}
