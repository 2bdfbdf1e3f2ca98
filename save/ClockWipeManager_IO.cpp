// Saving and loading the clock wipes of a battle.
#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "ui/ClockWipeManager.h"

// Entries go out from head to tail of the running list, each as 48 bytes with its key written
// twice, because both readers compare the two. Three wipes take 4 + 3 * 48 + 4 = 152 bytes, the
// last four being lastTime.
void ClockWipeManager::Save(Z_ByteWriter& out) const {
  out.WriteU32(running_.Count());
  for (auto* n = running_.Head(); n; n = n->next) {
    const ClockWipe& e = *n->value;
    out.WriteI32(e.key);
    out.WriteI32(e.key);
    out.WriteF32(e.x);
    out.WriteF32(e.y);
    out.WriteF32(e.width);
    out.WriteF32(e.height);
    out.WriteI32(e.uvAnimation);
    out.WriteU32(e.color.argb);
    out.WriteU32(e.durationMs);
    out.WriteF32(e.speed);
    out.WriteI32(e.linkedGear);
    out.WriteF32(e.progress);
  }
  out.WriteU32(lastTime);
}

namespace {

struct StoredEntry {
  int32_t key = -1, storedKey = -1;
  float x = 0, y = 0, width = 0, height = 0;
  int32_t uvAnimation = -1;
  uint32_t color = 0, durationMs = 0;
  float speed = 0;
  int32_t linkedGear = -1;
  float progress = 0;

  bool Read(Z_ByteReader& in) {
    return in.ReadI32(key) && in.ReadI32(storedKey) && in.ReadF32(x) && in.ReadF32(y) && in.ReadF32(width) &&
           in.ReadF32(height) && in.ReadI32(uvAnimation) && in.ReadU32(color) && in.ReadU32(durationMs) &&
           in.ReadF32(speed) && in.ReadI32(linkedGear) && in.ReadF32(progress);
  }
  bool Finite() const {
    for (float v : {x, y, width, height, speed, progress})
      if (!std::isfinite(v)) return false;
    return true;
  }
};

// A running entry: its key and eleven words.
constexpr uint64_t kEntryBytes = 12 * 4;

// Returns false whether or not a callback was given, so a caller can report and leave in one
// statement.
bool Failed(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

}  // namespace

// Walks the layout Save writes without allocating a wipe, though it does consume the reader's
// bytes. A broken rule is reported through fail; a short read returns false with no reason given.
bool ClockWipeManager::Check(Z_ByteReader& in, void (*fail)(const char*)) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > kPoolSize) return Failed(fail, "more clock wipes than the pool holds");
  if (!in.CanRead(count, kEntryBytes)) return Failed(fail, "the clock wipe count is beyond the bytes left");
  bool seen[kPoolSize] = {};
  for (uint32_t i = 0; i < count; ++i) {
    StoredEntry s;
    if (!s.Read(in)) return false;
    // The range test has to come before seen is indexed, and the sign test keeps a negative key
    // from reaching the cast.
    if (s.key < 0 || uint32_t(s.key) >= kPoolSize) return Failed(fail, "a clock wipe key is past the pool");
    if (s.key != s.storedKey) return Failed(fail, "a clock wipe's own key differs from its stored key");
    if (seen[s.key]) return Failed(fail, "a clock wipe key is stored twice");
    seen[s.key] = true;
    if (!s.Finite()) return Failed(fail, "a clock wipe's place or progress is not finite");
  }
  uint32_t last = 0;
  return in.ReadU32(last);
}

// Starts from an emptied pool and fills slots as entries are read, so the running wipes are gone
// even if the load then fails.
bool ClockWipeManager::Load(Z_ByteReader& in) {
  if (!initialized_) {
    if (!Init()) return false;
  } else {
    ClearAll();
  }
  uint32_t count = 0;
  bool ok = in.ReadU32(count) && count <= kPoolSize;
  for (uint32_t i = 0; ok && i < count; ++i) {
    StoredEntry s;
    // The key leads the entry and is among its fields: both must agree and
    // name a slot that is not yet running.
    ClockWipe* e = nullptr;
    // The order matters: a slot is claimed only once the entry is fully read, its keys agree and
    // its floats are finite.
    ok = s.Read(in) && s.key == s.storedKey && s.Finite() && (e = AllocateByKey(s.key)) != nullptr;
    if (!ok) break;
    e->x = s.x;
    e->y = s.y;
    e->width = s.width;
    e->height = s.height;
    e->color = Z_Color(s.color);
    e->durationMs = s.durationMs;
    e->speed = s.speed;
    e->linkedGear = s.linkedGear;
    e->progress = s.progress;
    e->SetPicture(s.uvAnimation);
  }
  uint32_t last = 0;
  if (ok) ok = in.ReadU32(last);
  // Entries before the bad one are already running by now, so a failure at the third of five wipes
  // also drops the first two.
  if (!ok) {
    ClearAll();
    lastTime = 0;
    return false;
  }
  lastTime = last;
  return true;
}
