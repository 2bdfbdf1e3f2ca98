/*
 * Plays sound effects by id through a fixed set of sources, each driving one voice at a time. A
 * request gets its description from the game's callback, draws probability, sample and volume,
 * starts a voice and moves the source from the free to the active list, where the returned handle
 * finds it. Update has to be called repeatedly: it restarts repeating effects after a random delay
 * and returns finished sources to the free list.
 */
#include "audio/SoundSourcePool.h"

#include <memory>
#include <new>

#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "audio/SoundStreamMixer.h"
#include "audio/VoicePool.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_List.h"

namespace {

// One request from its start to its last repetition. voice is 0 while it waits between
// repetitions, and description is its own copy, which Stop and SetVolume change.
struct Source {
  uint32_t handle = 0;
  uint32_t voice = 0;
  int32_t id = -1;
  Z_Archive* archive = nullptr;
  uint8_t positional = 0;
  uint32_t repeatTick = 0;
  uint32_t repeatDelay = 0;  // ms
  float fadeIn = 0.0f;
  SoundEffectDescription description;
  SoundPlayParams params;

  void Reset() { *this = Source(); }
};

// The array owns the sources; the two lists hold pointers into it, and between calls a source is
// on exactly one of them.
std::unique_ptr<Source[]> gSources;
uint32_t gCount = 0;
Z_List<Source> gActive;
Z_List<Source> gFree;
Z_Archive* gArchive = nullptr;
SoundSourcePool::DescribeFn gDescribe = nullptr;
// Not reset by Shutdown, so handles from before a restart do not soon come back.
uint32_t gNextHandle = 0;

Source* Find(uint32_t handle) {
  if (handle == 0) return nullptr;
  for (Z_List<Source>::Node* n = gActive.Head(); n; n = n->next) {
    if (n->value->handle == handle) return n->value;
  }
  return nullptr;
}

// The delay before a repetition, ms. Delays from the database may be negative or
// not a number: those mean no delay, never a wait of years.
uint32_t DrawDelay(const SoundEffectDescription& d) {
  const float ms = SoundRandomRange(d.shortestDelay, d.longestDelay) * 1000.0f;
  if (!(ms > 0.0f)) return 0;
  // The constant rounds to 2^32 as a float, so a value that reaches the cast fits in 32 bits.
  return ms >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

// Plays one of the effect's samples as a voice; the source's handle, or 0.
uint32_t Start(Source& s) {
  const SoundEffectDescription& d = s.description;
  // A probability that is not a number plays never, like one of 0.
  if (!(d.probability >= 1.0f)) {
    if (!(d.probability > 0.0f)) return 0;
    if (SoundRandomRange(0.0f, 1.0f) > d.probability) return 0;
  }
  int32_t candidates[SoundEffectDescription::kSamples];
  uint32_t count = 0;
  for (int32_t sample : d.samples) {
    // Packs the used slots together: {7, -1, 9, -1, ...} leaves 7 and 9 with a count of 2, so the
    // draw is made among real samples only.
    if (sample != -1) candidates[count++] = sample;
  }
  if (count == 0) return 0;
  const int32_t sample = candidates[SoundRandomBelow(count)];
  // A repetition keeps its handle, so the caller's handle stays valid from one voice to the next.
  // 0 is skipped when the counter wraps, as it means failure.
  if (s.handle == 0) {
    if (++gNextHandle == 0) ++gNextHandle;
    s.handle = gNextHandle;
  }
  s.params.priority = d.priority;
  s.params.loop = d.loop;
  const float volume =
      d.lowestVolume == d.highestVolume ? d.lowestVolume : SoundRandomRange(d.lowestVolume, d.highestVolume);
  s.params.volume = s.params.baseVolume = volume;
  const uint32_t voice = VoicePool::Play(s.params, sample, s.archive, d.instanceLimit, s.id, s.fadeIn,
                                         s.positional != 0);
  if (voice == 0) return 0;
  s.voice = voice;
  return s.handle;
}

// Steps 1 to 5 of every request; fill sets the position or the path.
template <typename Fill>
uint32_t Begin(int32_t id, float volume, float fadeIn, bool positional, Fill fill) {
  if (!SoundSourcePool::IsInitialised() || !gDescribe) return 0;
  // Only looked at here; the source leaves the free list after its voice has started, so a failed
  // request changes neither list.
  Source* s = gFree.First();
  if (!s) return 0;
  SoundEffectDescription d;
  if (!gDescribe(id, d)) return 0;
  // A volume of 0 or more replaces the description's range; a negative one keeps the random draw.
  if (volume >= 0.0f) d.lowestVolume = d.highestVolume = volume;
  s->Reset();
  s->id = id;
  s->archive = gArchive;
  s->description = d;
  s->fadeIn = fadeIn;
  s->positional = positional ? 1 : 0;
  fill(*s);
  if (Start(*s) == 0) {
    s->Reset();
    return 0;
  }
  gFree.RemoveValue(s);
  gActive.Add(s);
  return s->handle;
}

}  // namespace

uint8_t SoundSourcePool::initialised_ = 0;

bool SoundSourcePool::Init(uint32_t count, Z_Archive* archive, DescribeFn describe) {
  // A repeated call keeps the first count, archive and callback.
  if (initialised_) return true;
  gSources.reset(new (std::nothrow) Source[count]);
  if (!gSources && count > 0) return false;
  gCount = count;
  gActive.Init(count > 0 ? count : 1, 0);
  gFree.Init(count > 0 ? count : 1, 0);
  for (uint32_t i = 0; i < count; ++i) gFree.Add(&gSources[i]);
  gArchive = archive;
  gDescribe = describe;
  initialised_ = 1;
  return true;
}

void SoundSourcePool::Shutdown() {
  if (!initialised_) return;
  // The lists point into gSources, so they are emptied before it is freed.
  gActive.Clear();
  gFree.Clear();
  gSources.reset();
  gCount = 0;
  gArchive = nullptr;
  gDescribe = nullptr;
  initialised_ = 0;
}

uint32_t SoundSourcePool::Play(int32_t id, float volume, float fadeIn) {
  return Begin(id, volume, fadeIn, false, [](Source&) {});
}

uint32_t SoundSourcePool::PlayAtPosition(int32_t id, float volume, float fadeIn, const Z_Vector& position,
                                         float inner, float outer) {
  return Begin(id, volume, fadeIn, true, [&](Source& s) {
    s.params.position = position;
    s.params.innerDistance = inner;
    s.params.outerDistance = outer;
  });
}

uint32_t SoundSourcePool::PlayAlongPath(int32_t id, float volume, float fadeIn, uint32_t pointCount,
                                        const Z_Vector* points, float inner, float outer) {
  return Begin(id, volume, fadeIn, true, [&](Source& s) {
    s.params.pointCount = points ? pointCount : 0;
    // Only the pointer is kept and repetitions use it again, so the points must outlive the source
    // or be let go with DetachPath.
    s.params.points = points;
    s.params.innerDistance = inner;
    s.params.outerDistance = outer;
  });
}

void SoundSourcePool::Stop(uint32_t handle, float fade) {
  Source* s = initialised_ ? Find(handle) : nullptr;
  if (!s) return;
  VoicePool::StopVoice(s->voice, fade);
  // Keeps Update from starting it again; the source stays active until an Update finds its voice
  // ended.
  s->description.repeat = 0;
}

void SoundSourcePool::Pause(uint32_t handle, float fade) {
  if (Source* s = initialised_ ? Find(handle) : nullptr) VoicePool::PauseVoice(s->voice, fade);
}

void SoundSourcePool::Resume(uint32_t handle, float fade) {
  if (Source* s = initialised_ ? Find(handle) : nullptr) VoicePool::ResumeVoice(s->voice, fade);
}

void SoundSourcePool::SetPosition(uint32_t handle, const Z_Vector& position) {
  if (Source* s = initialised_ ? Find(handle) : nullptr) VoicePool::SetVoicePosition(s->voice, position);
}

void SoundSourcePool::SetVolume(uint32_t handle, float volume) {
  Source* s = initialised_ ? Find(handle) : nullptr;
  if (!s) return;
  // The negated test also sends a volume that is not a number to 0.
  volume = !(volume > 0.0f) ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  // Equal bounds make later repetitions use this volume instead of a draw.
  s->description.lowestVolume = s->description.highestVolume = volume;
  if (s->voice) VoicePool::SetVoiceVolume(s->voice, volume, 0.0f, true);
}

void SoundSourcePool::DetachPath(uint32_t handle) {
  Source* s = initialised_ ? Find(handle) : nullptr;
  if (!s) return;
  // Later repetitions then play at the path's first point.
  if (s->params.points && s->params.pointCount > 0) s->params.position = s->params.points[0];
  s->params.points = nullptr;
  s->params.pointCount = 0;
  VoicePool::DetachPath(s->voice);
}

bool SoundSourcePool::IsPlaying(uint32_t handle) {
  const Source* s = initialised_ ? Find(handle) : nullptr;
  // False also during the wait between repetitions, though the handle is still valid.
  return s && s->voice != 0 && VoicePool::IsVoicePlaying(s->voice);
}

bool SoundSourcePool::IsLooping(uint32_t handle) {
  const Source* s = initialised_ ? Find(handle) : nullptr;
  return s && s->description.loop != 0;
}

void SoundSourcePool::Update() {
  if (!initialised_) return;
  const uint32_t now = SoundStreamMixer::Now();
  for (Z_List<Source>::Node* n = gActive.Head(); n;) {
    // Read first, because the node may be removed below.
    Z_List<Source>::Node* next = n->next;
    Source* s = n->value;
    if (s->voice != 0 && VoicePool::IsVoicePlaying(s->voice)) {
      n = next;
      continue;
    }
    if (s->voice != 0 && s->description.repeat) {
      // Ended: wait a random delay before the next repetition.
      s->voice = 0;
      // Ended at tick 1000 with a delay of 250 ms, it starts again at the first update past tick
      // 1250.
      s->repeatTick = now;
      s->repeatDelay = DrawDelay(s->description);
    } else if (!s->description.repeat) {
      // Ended, or stopped while it waited for its delay.
      s->Reset();
      gActive.Remove(n);
      gFree.Add(s);
    } else if (ElapsedTicks(now, s->repeatTick) > s->repeatDelay) {
      Start(*s);  // a failed start is tried again on later updates
    }
    n = next;
  }
}

uint32_t SoundSourcePool::VoiceOf(uint32_t handle) {
  const Source* s = initialised_ ? Find(handle) : nullptr;
  return s ? s->voice : 0;
}

uint32_t SoundSourcePool::ActiveCount() { return initialised_ ? gActive.Count() : 0; }
