/*
 * Turns play requests into mixer streams and tracks each one by a handle in two lists over one
 * array, active and free. Play fills a slot and StartVoice gives it a stream or leaves it waiting.
 * When the mixer reports an end, OnStreamEnded only queues it; the next Update matches it to its
 * voice, then advances play time, asks the hearing callback and retries waiting voices. Finished
 * voices stay in the active list until Update moves them to the free one, so without regular
 * Update calls the pool fills up. Init must come first: until then the calls do nothing or return
 * zero.
 */
#include "audio/VoicePool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "audio/SampleCache.h"
#include "audio/SoundBuffer.h"
#include "audio/SoundStreamMixer.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_List.h"

namespace {

// Carries the voice's handle, not a pointer, because the slot may already hold another sound when
// the end is processed. The stream number tells an old stream of the same voice from its current
// one.
struct Ended {
  uint32_t voice = 0;
  uint32_t stream = 0;
};

std::recursive_mutex gVoiceLock;
std::mutex gEndedLock;

std::unique_ptr<SoundVoice[]> gVoices;
uint32_t gVoiceCount = 0;
Z_List<SoundVoice> gActive;
Z_List<SoundVoice> gFree;
// Indexed by a voice's counter. Counts voices that own a stream, so virtual and blocked ones do
// not use up an effect's limit.
std::vector<uint32_t> gCounters;
// Grows rather than drops: stealing and stops can end more streams between two
// updates than there are voices, and a lost end would leave a voice playing forever.
std::vector<Ended> gEnded;
std::vector<Ended> gEndedWork;  // Update's copy, used under the voice lock only
float gEffectVolume = 1.0f;
// The volume to return to while muted, since gEffectVolume itself is 0 then.
float gRemembered = 1.0f;
uint8_t gMuted = 0;
VoicePool::HearingFn gHearing = nullptr;
Z_Vector gListener{0.0f, 0.0f, 0.0f, 1.0f};
Z_Vector gDirection{0.0f, 0.0f, 1.0f, 0.0f};
Z_Vector gSecond{0.0f, 1.0f, 0.0f, 0.0f};
uint32_t gLastUpdate = 0;
// Neither Init nor Shutdown resets it, so a handle kept from before a restart does not soon match
// a new voice.
uint32_t gNextHandle = 0;

using VoiceLock = std::lock_guard<std::recursive_mutex>;

// 0..1; NaN is silence.
float Clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Packs the handle into the callback's data pointer; OnStreamEnded unpacks it the same way. It is
// never dereferenced.
void* HandleData(uint32_t handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

}  // namespace

uint8_t VoicePool::initialised_ = 0;

bool VoicePool::Init(uint32_t voiceCount, uint32_t counterCount, uint32_t arenaBytes, HearingFn hearing) {
  VoiceLock hold(gVoiceLock);
  if (initialised_) return true;
  if (!SampleCache::Init(arenaBytes)) return false;
  gVoices.reset(new (std::nothrow) SoundVoice[voiceCount]);
  if (!gVoices && voiceCount > 0) return false;
  gVoiceCount = voiceCount;
  gActive.Init(std::max(voiceCount, 1u), 0);
  gFree.Init(std::max(voiceCount, 1u), 0);
  for (uint32_t i = 0; i < voiceCount; ++i) gFree.Add(&gVoices[i]);
  gCounters.assign(counterCount, 0);
  {
    std::lock_guard<std::mutex> queue(gEndedLock);
    gEnded.clear();
    gEnded.reserve(2 * size_t{voiceCount});
  }
  // RetireEnded swaps the two queues, so both need the same capacity to spare the end callback an
  // allocation in ordinary use.
  gEndedWork.reserve(2 * size_t{voiceCount});
  gEffectVolume = gRemembered = 1.0f;
  gMuted = 0;
  gHearing = hearing;
  // Starts the clock here, so the first Update does not count the time before Init as play time.
  gLastUpdate = SoundStreamMixer::Now();
  initialised_ = 1;
  return true;
}

void VoicePool::Shutdown() {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  StopAll(0.0f);
  // A stop at once ends each stream at once; a few updates retire them all.
  for (int i = 0; i < 8 && AnyVoiceActive(); ++i) Update();
  // Whatever did not end (no streams to end it) gives its sample back here.
  for (uint32_t i = 0; i < gVoiceCount; ++i) ResetVoice(gVoices[i]);
  SampleCache::Shutdown();
  gActive.Clear();
  gFree.Clear();
  gVoices.reset();
  gVoiceCount = 0;
  gCounters.clear();
  {
    std::lock_guard<std::mutex> queue(gEndedLock);
    gEnded.clear();
  }
  gHearing = nullptr;
  initialised_ = 0;
}

// Linear search of the active list; the caller holds the voice lock. A voice that has finished but
// not yet been collected by Update is still found.
SoundVoice* VoicePool::Find(uint32_t handle) {
  if (!initialised_ || handle == 0) return nullptr;
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) {
    if (n->value->handle == handle) return n->value;
  }
  return nullptr;
}

void VoicePool::ReleaseSample(SoundVoice& v) {
  if (!v.holdsSample) return;
  SampleCache::Release(v.sample);
  v.holdsSample = 0;
}

// The counted flag makes this safe to repeat: RetireEnded calls it and then ResetVoice calls it
// again, yet the counter drops once.
void VoicePool::Uncount(SoundVoice& v) {
  if (!v.counted) return;
  v.counted = 0;
  if (v.counter >= 0 && static_cast<uint32_t>(v.counter) < gCounters.size() && gCounters[v.counter] > 0) {
    --gCounters[v.counter];
  }
}

// Gives back the sample and the count and marks the voice finished, but leaves the lists alone.
// Code walking gActive can therefore call it without losing its place; Update does the unlinking.
void VoicePool::ResetVoice(SoundVoice& v) {
  ReleaseSample(v);
  Uncount(v);
  v.stream = 0;
  v.state = SoundVoice::kFinished;
  v.silenceTick = v.silenceTimeout = 0;
}

bool VoicePool::IsInstanceLimitReached(const SoundVoice& v) {
  if (v.counter < 0 || static_cast<uint32_t>(v.counter) >= gCounters.size()) return false;
  const uint32_t count = gCounters[v.counter];
  // With a limit of 2, counts 0, 1 and 2 pass and a count of 3 refuses. A limit of -1 becomes
  // 4294967295, which no count exceeds.
  if (count == 0) return false;
  // Unsigned: a limit of n lets n + 1 play, and a negative one never refuses.
  if (count > static_cast<uint32_t>(v.limit)) return true;
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) {
    const SoundVoice* other = n->value;
    if (other == &v || other->counter != v.counter || other->state == SoundVoice::kFinished) continue;
    // Two instances at nearly the same play position are refused even below the limit. A new sound
    // at 0.0 s is turned away while another is at 0.08 s, but not once that one has reached 0.2 s.
    if (std::fabs(other->elapsed - v.elapsed) <= 0.1f) return true;
  }
  return false;
}

// Used for new voices, virtual ones that become audible and blocked ones trying again. Returns the
// handle both when a stream starts and when the voice must wait, so the state tells which. On 0
// the voice has been reset to finished.
uint32_t VoicePool::StartVoice(SoundVoice& v) {
  if (v.handle == 0) {
    // A voice that restarts keeps its handle, so the game's copy stays valid. When the counter
    // wraps to 0 it steps on to 1, because 0 means failure.
    if (++gNextHandle == 0) ++gNextHandle;
    v.handle = gNextHandle;
  }
  const bool loops = v.params.loop != 0;
  bool hold = false;  // waits without a stream: blocked or virtual
  if (IsInstanceLimitReached(v)) {
    if (!loops) {
      ResetVoice(v);
      return 0;
    }
    v.state = SoundVoice::kBlocked;
    hold = true;
  }
  float hearingFade = 0.0f;
  if (!hold && v.positional && gHearing) {
    float volume = v.baseVolume, pan = v.params.pan;
    gHearing(v, gListener, gDirection, gSecond, volume, pan, hearingFade);
    v.params.pan = pan;
    v.params.volume = v.params.baseVolume = volume * gEffectVolume;
    // An inaudible voice waits without a stream or an instance count. This applies to one-shot
    // sounds too, which can become audible before their play time runs out.
    if (volume == 0.0f) {
      v.state = SoundVoice::kVirtual;
      hold = true;
    }
  }
  const uint8_t* memory = nullptr;
  uint32_t size = 0;
  if (!hold) {
    if (!SampleCache::Acquire(v.sample, memory, size)) {
      ResetVoice(v);
      return 0;
    }
    v.holdsSample = 1;
    if (v.length == 0.0f) v.length = SoundStreamMixer::GetSampleLength(memory, size);
    // Without a length the play time cannot be tracked (nor wrapped when it loops).
    if (!(v.length > 0.0f) || !std::isfinite(v.length)) {
      ResetVoice(v);
      return 0;
    }
    const float sinceCreated = static_cast<float>(ElapsedTicks(SoundStreamMixer::Now(), v.created)) / 1000.0f;
    // Only the unused part of the fade-in remains for a late start: a 2 s fade-in on a voice
    // created 0.5 s ago gives 1.5 s, plus the hearing fade.
    const float fade = hearingFade + std::max(0.0f, v.fadeIn - sinceCreated);
    SoundPlayParams params = v.params;
    const uint32_t stream = SoundStreamMixer::PlaySample(params, memory, size, &VoicePool::OnStreamEnded,
                                                         HandleData(v.handle), fade, v.elapsed);
    if (stream == 0) {
      // No stream was available: a one-shot is dropped, while a loop gives back its sample and is
      // tried again on later updates.
      ReleaseSample(v);
      if (!loops) {
        ResetVoice(v);
        return 0;
      }
      v.state = SoundVoice::kBlocked;
      hold = true;
    } else {
      // The kind is kept because SetVoicePan and SetVoicePosition use it to choose which of the
      // two reaches the stream.
      v.params.kind = params.kind;
      v.params.decoder = params.decoder;
      v.stream = stream;
      v.state = SoundVoice::kPlaying;
      if (v.counter >= 0 && static_cast<uint32_t>(v.counter) < gCounters.size()) {
        ++gCounters[v.counter];
        v.counted = 1;
      }
      return v.handle;
    }
  }
  // A waiting voice needs its length too, since UpdateVoice wraps or ends its play time by it. The
  // sample is held just long enough to measure it.
  if (v.length == 0.0f) {
    if (SampleCache::Acquire(v.sample, memory, size)) {
      v.length = SoundStreamMixer::GetSampleLength(memory, size);
      SampleCache::Release(v.sample);
    }
    if (!(v.length > 0.0f) || !std::isfinite(v.length)) {
      ResetVoice(v);
      return 0;
    }
  }
  return v.handle;
}

uint32_t VoicePool::Play(const SoundPlayParams& params, int32_t entry, Z_Archive* archive, int32_t limit,
                         int32_t counter, float fadeIn, bool positional) {
  VoiceLock hold(gVoiceLock);
  if (!initialised_ || !archive) return 0;
  SoundVoice* slot = gFree.First();
  SoundVoice* victim = nullptr;
  if (!slot) {
    uint32_t lowest = 0;
    for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) {
      SoundVoice* v = n->value;
      // Voices without a stream are passed over: stealing one would free no stream.
      if (v->stream == 0) continue;
      const uint32_t p = static_cast<uint32_t>(SoundStreamMixer::GetPriority(v->stream));
      // Only a strictly lower priority can be stolen, and the first of equals wins. For a new
      // sound of priority 2 against voices of 3, 1 and 1, the first 1 goes; against 2 and 3, Play
      // returns 0.
      if (p < static_cast<uint32_t>(params.priority) && (!victim || p < lowest)) {
        victim = v;
        lowest = p;
      }
    }
    if (!victim) return 0;
  }
  // Built and started outside the pool, so a failed start leaves both the free slot and the victim
  // untouched. The stream knows the voice by handle, so copying it into the slot afterwards is
  // harmless, and the voice lock keeps Update from looking for it before then.
  SoundVoice nv;
  nv.positional = positional ? 1 : 0;
  nv.baseVolume = params.baseVolume;
  nv.limit = limit;
  nv.counter = counter;
  nv.fadeIn = fadeIn;
  nv.created = SoundStreamMixer::Now();
  nv.params = params;
  nv.params.volume = params.volume * gEffectVolume;
  nv.params.baseVolume = params.baseVolume * gEffectVolume;
  nv.sample = SampleCache::Register(archive, entry);
  if (nv.sample == 0) return 0;
  if (StartVoice(nv) == 0) return 0;
  if (victim) {
    if (victim->stream) SoundStreamMixer::Stop(victim->stream, 0.0f);
    // The victim is reset at once rather than when its stream's end arrives. That end will find no
    // voice with the old handle and be skipped.
    ResetVoice(*victim);
    gActive.RemoveValue(victim);
    slot = victim;
  } else {
    gFree.RemoveValue(slot);
  }
  *slot = nv;
  gActive.Add(slot);
  return slot->handle;
}

void VoicePool::StopVoice(uint32_t handle, float fade) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (!v) return;
  // Without a stream no end will ever be reported, so these states must finish here. A voice with
  // a stream stays kStopping until RetireEnded sees its end, and UpdateVoice leaves its fading
  // volume alone meanwhile.
  if (v->state == SoundVoice::kBlocked || v->state == SoundVoice::kVirtual) {
    ResetVoice(*v);
  } else if (v->stream) {
    v->state = SoundVoice::kStopping;
    SoundStreamMixer::Stop(v->stream, fade);
  }
}

void VoicePool::PauseVoice(uint32_t handle, float fade) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (v && v->stream) SoundStreamMixer::Pause(v->stream, fade);
}

void VoicePool::ResumeVoice(uint32_t handle, float fade) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (v && v->stream) SoundStreamMixer::Resume(v->stream, fade);
}

bool VoicePool::IsVoicePlaying(uint32_t handle) {
  VoiceLock hold(gVoiceLock);
  return Find(handle) != nullptr;
}

bool VoicePool::AnyVoiceActive() {
  VoiceLock hold(gVoiceLock);
  return initialised_ && !gActive.IsEmpty();
}

void VoicePool::StopAll(float fade) {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  // Stopping does not unlink nodes, so following n->next afterwards is valid.
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) StopVoice(n->value->handle, fade);
}

void VoicePool::PauseAll(float fade) {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) PauseVoice(n->value->handle, fade);
}

void VoicePool::ResumeAll(float fade) {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) ResumeVoice(n->value->handle, fade);
}

void VoicePool::SetVoiceVolume(uint32_t handle, float volume, float fade, bool storeAsBase) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (!v) return;
  volume = Clamp01(volume);
  // UpdateVoice passes false: the hearing result must not become the base, or distance would be
  // applied again each frame to an already lowered volume.
  if (storeAsBase) v->baseVolume = volume;
  const float heard = volume * gEffectVolume;
  v->params.volume = v->params.baseVolume = heard;
  if (v->stream) {
    SoundStreamMixer::SetBaseVolume(v->stream, heard);
    SoundStreamMixer::SetVolume(v->stream, heard, fade);
  }
}

void VoicePool::SetVoicePan(uint32_t handle, float pan) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (!v) return;
  v->params.pan = pan;
  // A 3D stream is placed by position instead, so the pan is only stored.
  if (v->stream && !(v->params.kind & kSoundKind3D)) SoundStreamMixer::SetPan(v->stream, pan);
}

void VoicePool::SetVoicePosition(uint32_t handle, const Z_Vector& position) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (!v) return;
  v->params.position = position;
  if (v->stream && (v->params.kind & kSoundKind3D)) SoundStreamMixer::SetPosition(v->stream, position);
}

void VoicePool::DetachPath(uint32_t handle) {
  VoiceLock hold(gVoiceLock);
  SoundVoice* v = Find(handle);
  if (!v) return;
  if (v->params.points && v->params.pointCount > 0) v->params.position = v->params.points[0];
  v->params.points = nullptr;
  v->params.pointCount = 0;
}

// Scales from baseVolume, not from the current volume, so that sound can return after a mute to 0:
// base 0.8 at volume 0.5 gives 0.4. Attenuation from hearing is left out until the next Update
// applies it again. The caller holds the voice lock.
void VoicePool::ApplyEffectVolume(float volume, float fade) {
  for (Z_List<SoundVoice>::Node* n = gActive.Head(); n; n = n->next) {
    SoundVoice* v = n->value;
    const float heard = volume * v->baseVolume;
    v->params.volume = v->params.baseVolume = heard;
    if (v->stream) {
      SoundStreamMixer::SetBaseVolume(v->stream, heard);
      SoundStreamMixer::SetVolume(v->stream, heard, fade);
    }
  }
  gEffectVolume = volume;
}

void VoicePool::SetSoundEffectVolume(float volume, float fade) {
  // Also from the battle loader's thread: under the voice lock like every change.
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  volume = Clamp01(volume);
  if (gMuted) {
    gRemembered = volume;
    return;
  }
  ApplyEffectVolume(volume, fade);
}

float VoicePool::GetSoundEffectVolume() {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return 0.0f;
  return gMuted ? gRemembered : gEffectVolume;
}

void VoicePool::MuteSoundEffects(bool on, float fade) {
  VoiceLock hold(gVoiceLock);
  // Repeating the same request must do nothing: a second mute would remember 0 as the volume to
  // restore.
  if (!initialised_ || (gMuted != 0) == on) return;
  if (on) {
    gRemembered = gEffectVolume;
    ApplyEffectVolume(0.0f, fade);
    gMuted = 1;
  } else {
    gMuted = 0;
    ApplyEffectVolume(gRemembered, fade);
  }
}

void VoicePool::SetListenerPosition(const Z_Vector& position) {
  VoiceLock hold(gVoiceLock);
  gListener = position;
}

void VoicePool::SetListenerOrientation(const Z_Vector& direction, const Z_Vector& second) {
  VoiceLock hold(gVoiceLock);
  gDirection = direction;
  gSecond = second;
}

// Takes only the queue lock, since the caller may hold the stream lock and the voice lock must not
// be taken after that one.
void VoicePool::OnStreamEnded(uint32_t stream, void* data) {
  std::lock_guard<std::mutex> queue(gEndedLock);
  gEnded.push_back(Ended{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), stream});
}

void VoicePool::RetireEnded() {
  gEndedWork.clear();
  {
    std::lock_guard<std::mutex> queue(gEndedLock);
    // The swap keeps the queue lock short, so ending streams do not wait while voices are retired.
    gEndedWork.swap(gEnded);
  }
  for (const Ended& e : gEndedWork) {
    SoundVoice* v = Find(e.voice);
    // Only the end of the voice's own stream: a voice may have had several.
    if (!v || v->stream != e.stream) continue;
    Uncount(*v);
    // A silenced voice lost its stream on purpose, so it lives on as virtual with its play time
    // kept. Any other voice is finished, and the walk later in the same Update frees it.
    if (v->state == SoundVoice::kSilenced) {
      ReleaseSample(*v);
      v->stream = 0;
      v->state = SoundVoice::kVirtual;
    } else {
      ResetVoice(*v);
    }
  }
}

void VoicePool::UpdateVoice(SoundVoice& v, float dt, uint32_t now) {
  v.elapsed += dt;
  if (v.elapsed > v.length) {
    if (v.params.loop) {
      // A loop of 2.0 s at 5.3 s continues at 1.3 s. StartVoice has made sure the length is
      // positive and finite.
      v.elapsed = std::fmod(v.elapsed, v.length);
    } else if (v.state == SoundVoice::kVirtual) {
      // A virtual one-shot has no stream to report its end, so its play time decides. One with a
      // stream waits for that stream's end.
      ResetVoice(v);
      return;
    }
  }
  if (v.positional && gHearing) {
    float volume = v.baseVolume, pan = v.params.pan, fade = 0.0f;
    gHearing(v, gListener, gDirection, gSecond, volume, pan, fade);
    if (volume > 0.0f) {
      if (v.state == SoundVoice::kSilenced) {
        v.state = SoundVoice::kPlaying;
        v.silenceTick = v.silenceTimeout = 0;
      }
      // Not an else: a voice just brought back from silence gets its new volume and pan in this
      // same pass.
      if (v.state == SoundVoice::kPlaying) {
        SetVoiceVolume(v.handle, volume, fade, false);
        SetVoicePan(v.handle, pan);
      } else if (v.state == SoundVoice::kVirtual) {
        StartVoice(v);
      }
    } else if (v.state == SoundVoice::kPlaying) {
      v.state = SoundVoice::kSilenced;
      v.silenceTick = now;
      // Seconds to milliseconds, so 0.25 becomes 250. The finite check comes first because
      // converting infinity to an integer is undefined.
      v.silenceTimeout = fade > 0.0f && std::isfinite(fade) ? static_cast<uint32_t>(fade * 1000.0f) : 0;
      SoundStreamMixer::SetVolume(v.stream, 0.0f, fade);
    } else if (v.state == SoundVoice::kBlocked) {
      // An inaudible blocked voice stops asking for a stream each update and waits to be heard
      // instead.
      v.state = SoundVoice::kVirtual;
    }
  }
  if (v.state == SoundVoice::kSilenced && v.silenceTimeout != 0 &&
      ElapsedTicks(now, v.silenceTick) >= v.silenceTimeout) {
    v.silenceTick = v.silenceTimeout = 0;
    SoundStreamMixer::Stop(v.stream, 0.0f);  // its end turns it virtual next update
  }
  // Comes last, so a voice just turned virtual above is not tried. Voices without a position also
  // reach this retry.
  if (v.state == SoundVoice::kBlocked) StartVoice(v);
}

void VoicePool::Update() {
  VoiceLock hold(gVoiceLock);
  if (!initialised_) return;
  // Ends are handled before the walk, so voices they finish are freed in this pass. A voice
  // finished by UpdateVoice is collected on the next one.
  RetireEnded();
  const uint32_t now = SoundStreamMixer::Now();
  const float dt = static_cast<float>(ElapsedTicks(now, gLastUpdate)) / 1000.0f;
  gLastUpdate = now;
  using Node = Z_List<SoundVoice>::Node;
  for (Node* n = gActive.Head(); n;) {
    // Taken before the node may be removed from the list.
    Node* next = n->next;
    SoundVoice* v = n->value;
    if (v->state == SoundVoice::kFinished) {
      ResetVoice(*v);
      v->handle = 0;
      gActive.Remove(n);
      gFree.Add(v);
    } else {
      UpdateVoice(*v, dt, now);
    }
    n = next;
  }
}

bool VoicePool::GetVoice(uint32_t handle, SoundVoice& out) {
  VoiceLock hold(gVoiceLock);
  const SoundVoice* v = Find(handle);
  if (v) out = *v;
  return v != nullptr;
}

uint32_t VoicePool::InstanceCount(int32_t counter) {
  VoiceLock hold(gVoiceLock);
  return counter >= 0 && static_cast<uint32_t>(counter) < gCounters.size() ? gCounters[counter] : 0;
}

// Includes virtual and blocked voices, and finished ones that Update has not collected yet.
uint32_t VoicePool::ActiveCount() {
  VoiceLock hold(gVoiceLock);
  return initialised_ ? gActive.Count() : 0;
}
