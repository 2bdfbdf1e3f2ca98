// Any bytes given as the clock wipes' saved block load or fail cleanly; a
// block that loads is drawn, advanced, saved again and loads again to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "fuzz/RecordingDevice.h"
#include "ui/ClockWipeManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (StartRecordingDevice(), true);
  (void)started;
  ClockWipeManager& m = ClockWipeManager::Global();
  Z_ByteReader in(data, size);
  if (!m.Load(in)) {
    if (m.RunningCount() != 0) std::abort();
    return 0;
  }
  Z_ByteWriter first;
  m.Save(first);
  Z_ByteReader again(first.Bytes().data(), first.Bytes().size());
  if (!m.Load(again)) std::abort();
  Z_ByteWriter second;
  m.Save(second);
  if (first.Bytes() != second.Bytes()) std::abort();
  // Every entry shown, drawn and advanced: the fans stay inside the buffer.
  m.ClearShown();
  for (auto* n = m.Running().Head(); n; n = n->next) m.Show(m.HandleOf(*n->value));
  m.Draw();
  m.Update(m.lastTime + 250);
  m.Draw();
  if (m.RunningCount() + m.FreeCount() != ClockWipeManager::kPoolSize) std::abort();
  return 0;
}
