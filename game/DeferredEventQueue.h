#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

// World events that happen at a later game time: a sound, a speech event, an
// animation on a unit, a catapult impact and a visual effect. The tick fires
// every due event in scheduling order (the list is not sorted by time); the
// frame fires the due sounds in between, so they start on time. At most 1000
// are pending: scheduling into a full queue does nothing and answers null.
class Z_ByteReader;
class Z_ByteWriter;

class DeferredEventQueue {
 public:
  static constexpr uint32_t kRecordCount = 1000;
  // The saved form's versions (the queue's, the event's) this program writes,
  // and their words in the version table.
  static constexpr uint32_t kQueueVersion = 2, kEventVersion = 2;
  static constexpr uint32_t kQueueWord = 4, kEventWord = 5;

  enum Type : uint32_t { kFree = 0, kSound = 1, kSpeech = 2, kUnitAnimation = 3, kCatapultImpact = 4, kEffect = 5 };

  struct Event {
    uint32_t id = 0;
    uint32_t dueTime = 0;
    uint32_t type = kFree;
    ObjectHandle unit = object_handle::kNone;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t animation = -1;
    uint8_t animationOption = 0;
    uint8_t soundFlag = 1;
    int32_t sound = -1;
    int32_t speechEvent = -1;
    int32_t effect = -1;
    float volume = 0.0f;
    int32_t channel = -1;
    int32_t player = -1;

    void Reset();
  };

  // What firing does: the audio, unit, catapult and effect sides install
  // their calls; an empty entry lets that kind of event pass unseen.
  struct Handlers {
    void (*playSound)(int32_t sound, float volume) = nullptr;
    // The sound started, or 0.
    uint32_t (*playSpeechEvent)(int32_t speechEvent, int32_t channel) = nullptr;
    void (*setSoundVolume)(uint32_t sound, float volume) = nullptr;
    // Called only for a live unit that is not dead or dying.
    void (*playUnitAnimation)(ObjectHandle unit, int32_t animation, uint8_t option) = nullptr;
    void (*catapultImpact)(const Z_Vector& at, int32_t player) = nullptr;
    void (*playEffect)(int32_t effect, const Z_Vector& at) = nullptr;
  };

  static DeferredEventQueue& Instance();
  static Handlers& InstalledHandlers();

  DeferredEventQueue();
  ~DeferredEventQueue();
  DeferredEventQueue(const DeferredEventQueue&) = delete;
  DeferredEventQueue& operator=(const DeferredEventQueue&) = delete;

  void Init();
  void Free();
  void Reset();
  void Update(uint32_t gameTime);
  void UpdateSounds(uint32_t gameTime);

  Event* ScheduleSound(uint32_t due, int32_t sound, float volume);
  Event* ScheduleSpeech(uint32_t due, int32_t speechEvent, float volume, int32_t channel);
  Event* ScheduleUnitAnimation(uint32_t due, ObjectHandle unit, int32_t animation, uint8_t option);
  Event* ScheduleCatapultImpact(uint32_t due, const Z_Vector& position, int32_t player);
  Event* ScheduleEffect(uint32_t due, int32_t effect, const Z_Vector& position);

  // Null when every record is pending (or before Init).
  Event* Allocate();
  // The free record with that id, now pending; null when none is free.
  Event* Claim(uint32_t id);
  void Release(Event* event);

  // ---- saved games ----
  // The pending events in list order, each under its id.
  void Save(Z_ByteWriter& out) const;
  // A stored queue read into events (the queue untouched), checking the
  // count against the bytes left and the queue's size, every id (inside the
  // pool, once, equal to the record's own), every type and every float; an
  // event stored as no longer waiting is read and left out. Queue version 1
  // holds the old fixed records. fail names the check that failed.
  static bool Parse(Z_ByteReader& in, uint32_t queueVersion, uint32_t eventVersion, std::vector<Event>& events,
                    void (*fail)(const char* check));
  // Every pending event freed, then each parsed event claimed under its id in
  // the stored order. False before Init, unless there is none to claim.
  bool Load(const std::vector<Event>& events);

  // Saved games' continuity: the free records in the order scheduling takes
  // them, and that order put back (false, nothing changed, when the ids are
  // not the free set).
  uint32_t FreeOrder(uint32_t* out, uint32_t capacity) const;
  bool OrderFree(const uint32_t* order, uint32_t count);

  uint32_t PendingCount() const { return pending_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  Z_List<Event>& Pending() { return pending_; }
  const Z_List<Event>& Pending() const { return pending_; }

 private:
  // A pending record of that type and due time; null when none is free.
  Event* Begin(uint32_t due, uint32_t type, uint8_t soundFlag);
  void Fire(Event& event);
  void FireDue(uint32_t gameTime, bool soundsOnly);

  std::unique_ptr<Event[]> records_;
  Z_List<Event> pending_;
  Z_List<Event> free_;
};
