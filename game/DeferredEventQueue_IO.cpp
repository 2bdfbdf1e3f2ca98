// The deferred world events in a saved game: the pending events in list
// order, each under its id. Stored record (after the id): own id, due time,
// type, unit, animation, the animation option byte, sound, speech event,
// effect, volume, position, channel, the pending byte and (event version 2)
// the player. The sound flag follows from the type.
#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/DeferredEventQueue.h"

namespace {

// A record after its stored id: four words, a byte, four words, the position,
// a word and the pending byte; version 2 adds the player.
constexpr uint64_t kRecordBytes1 = 4 * 4 + 1 + 4 * 4 + 16 + 4 + 1;
constexpr uint64_t kRecordBytes2 = kRecordBytes1 + 4;
// The old form: ten words.
constexpr uint64_t kOldRecordBytes = 40;

bool Fails(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

bool Finite(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The old fixed record: id, due time, type, unit, animation, the option as a
// word, sound, speech event, effect, volume. The rest as an old queue knew it:
// no position, channel or player, and waiting.
bool ReadOldRecord(Z_ByteReader& in, DeferredEventQueue::Event& e, uint8_t& pending) {
  uint32_t option = 0;
  if (!in.ReadU32(e.id) || !in.ReadU32(e.dueTime) || !in.ReadU32(e.type) || !in.ReadU32(e.unit) ||
      !in.ReadI32(e.animation) || !in.ReadU32(option) || !in.ReadI32(e.sound) || !in.ReadI32(e.speechEvent) ||
      !in.ReadI32(e.effect) || !in.ReadF32(e.volume))
    return false;
  e.animationOption = uint8_t(option);
  e.position = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  e.channel = -1;
  e.player = -1;
  pending = 1;
  return true;
}

bool ReadRecord(Z_ByteReader& in, uint32_t version, DeferredEventQueue::Event& e, uint8_t& pending) {
  if (!in.ReadU32(e.id) || !in.ReadU32(e.dueTime) || !in.ReadU32(e.type) || !in.ReadU32(e.unit) ||
      !in.ReadI32(e.animation) || !in.ReadU8(e.animationOption) || !in.ReadI32(e.sound) ||
      !in.ReadI32(e.speechEvent) || !in.ReadI32(e.effect) || !in.ReadF32(e.volume) || !in.ReadF32(e.position.x) ||
      !in.ReadF32(e.position.y) || !in.ReadF32(e.position.z) || !in.ReadF32(e.position.w) ||
      !in.ReadI32(e.channel) || !in.ReadU8(pending))
    return false;
  e.player = -1;
  return version < 2 || in.ReadI32(e.player);
}

}  // namespace

void DeferredEventQueue::Save(Z_ByteWriter& out) const {
  out.WriteU32(pending_.Count());
  for (auto* n = pending_.Head(); n; n = n->next) {
    const Event& e = *n->value;
    out.WriteU32(e.id);
    out.WriteU32(e.id);
    out.WriteU32(e.dueTime);
    out.WriteU32(e.type);
    out.WriteU32(e.unit);
    out.WriteI32(e.animation);
    out.WriteU8(e.animationOption);
    out.WriteI32(e.sound);
    out.WriteI32(e.speechEvent);
    out.WriteI32(e.effect);
    out.WriteF32(e.volume);
    out.WriteF32(e.position.x);
    out.WriteF32(e.position.y);
    out.WriteF32(e.position.z);
    out.WriteF32(e.position.w);
    out.WriteI32(e.channel);
    out.WriteU8(1);
    out.WriteI32(e.player);
  }
}

bool DeferredEventQueue::Parse(Z_ByteReader& in, uint32_t queueVersion, uint32_t eventVersion,
                               std::vector<Event>& events, void (*fail)(const char*)) {
  events.clear();
  if (queueVersion < 1 || queueVersion > kQueueVersion) return Fails(fail, "the event queue version is not 1..2");
  // A table too old to hold the event's word has the first event version.
  if (eventVersion == 0) eventVersion = 1;
  if (eventVersion > kEventVersion) return Fails(fail, "the event version is not 1..2");
  const uint64_t recordBytes =
      queueVersion == 1 ? kOldRecordBytes : (eventVersion >= 2 ? kRecordBytes2 : kRecordBytes1);
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (!in.CanRead(n, 4 + recordBytes)) return Fails(fail, "the event count is beyond the bytes left");
  if (n > kRecordCount) return Fails(fail, "more events than the queue holds");
  std::vector<uint8_t> seen(kRecordCount, 0);
  events.reserve(n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t id = 0;
    uint8_t pending = 0;
    Event e;
    e.Reset();
    if (!in.ReadU32(id)) return false;
    if (!(queueVersion == 1 ? ReadOldRecord(in, e, pending) : ReadRecord(in, eventVersion, e, pending))) return false;
    if (id >= kRecordCount) return Fails(fail, "an event id is past the queue");
    if (seen[id]++) return Fails(fail, "an event id is stored twice");
    if (e.id != id) return Fails(fail, "an event's own id differs from its stored id");
    if (e.type < kSound || e.type > kEffect) return Fails(fail, "an event's type is outside 1..5");
    if (!Finite(e.position) || !std::isfinite(e.volume)) return Fails(fail, "an event's position or volume is not finite");
    // Sounds and speech are also fired by the frame's sound pass.
    e.soundFlag = e.type == kSound || e.type == kSpeech ? 1 : 0;
    if (pending) events.push_back(e);
  }
  return true;
}

uint32_t DeferredEventQueue::FreeOrder(uint32_t* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* node = free_.Head(); node && n < capacity; node = node->next) out[n++] = node->value->id;
  return n;
}

bool DeferredEventQueue::OrderFree(const uint32_t* order, uint32_t count) {
  if (!records_ || count != free_.Count()) return false;
  std::vector<uint8_t> seen(kRecordCount, 0);
  for (uint32_t k = 0; k < count; ++k) {
    if (order[k] >= kRecordCount || seen[order[k]] || records_[order[k]].type != kFree) return false;
    seen[order[k]] = 1;
  }
  free_.RemoveAll();
  for (uint32_t k = 0; k < count; ++k) free_.Add(&records_[order[k]]);
  return true;
}

bool DeferredEventQueue::Load(const std::vector<Event>& events) {
  // A queue never set up (no battle's world) can take back an empty one.
  if (!records_) return events.empty();
  Reset();
  for (const Event& stored : events) {
    Event* e = Claim(stored.id);
    if (!e) return false;
    *e = stored;
  }
  return true;
}
