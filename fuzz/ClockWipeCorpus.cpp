// fuzz-clockwipe-corpus <folder>: writes saved clock-wipe blocks into
// folder/clockwipe.
#include <cstdio>
#include <filesystem>

#include "foundation/Z_ByteWriter.h"
#include "fuzz/CorpusFile.h"
#include "fuzz/RecordingDevice.h"
#include "ui/ClockWipeManager.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-clockwipe-corpus <folder>\n");
    return 2;
  }
  StartRecordingDevice();
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "clockwipe";
  ClockWipeManager m;
  if (!m.Init()) return 1;
  Z_ByteWriter none;
  m.Save(none);
  WriteSeed(dir, "empty", none.Bytes());
  // Three entries out of key order, one linked to a gear, one half done.
  for (int i = 0; i < 4; ++i) m.Allocate();
  m.Free(m.HandleOf(*m.Entry(1)));
  for (int32_t key : {0, 2, 3}) {
    ClockWipe& e = *m.Entry(key);
    e.x = 0.1f * float(key);
    e.y = 0.8f;
    e.width = 0.05f;
    e.height = 0.0667f;
    e.durationMs = 1000u * uint32_t(key + 1);
    e.speed = key == 3 ? 2.0f : 1.0f;
    e.progress = 0.25f * float(key);
  }
  m.Entry(2)->linkedGear = 17;
  m.lastTime = 90000;
  Z_ByteWriter three;
  m.Save(three);
  WriteSeed(dir, "three", three.Bytes());
  m.Shutdown();
  return 0;
}
