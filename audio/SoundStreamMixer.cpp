/*
 * Runs a fixed array of streams as a voice pool: each stream waits in the free list until a play
 * request takes it, and sits in the active list until it goes idle again. A request probes the
 * sound for its kind, takes a free stream of that kind or displaces a less important one, opens
 * the sound there and starts it under a new handle. From then on the timer service refills it,
 * steps its fade and collects it at its end, while the handle calls look it up in the active list.
 * Both threads meet under one lock, and play requests work only between Init and Shutdown.
 */
#include "audio/SoundStreamMixer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/SoundBuffer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundPlayParams.h"
#include "foundation/Z_List.h"
#include "platform/MmTimer.h"

namespace {

// Recursive, so that code already holding it through StreamLock can call the methods here, which
// lock it again on the same thread.
std::recursive_mutex gStreamLock;
// While the mixer is up a stream belongs to one of these two lists. A move between them is made
// under the lock, together with the state change that calls for it.
Z_List<SoundStream> gActive;
Z_List<SoundStream> gFree;

using Lock = std::lock_guard<std::recursive_mutex>;

// Clamped to 0..1; NaN is silence.
float ClampVolume(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

uint8_t SoundStreamMixer::initialised_ = 0;
SoundStream* SoundStreamMixer::streams_ = nullptr;
uint32_t SoundStreamMixer::streamCount_ = 0;
float SoundStreamMixer::masterVolume_ = 1.0f;
float SoundStreamMixer::rememberedVolume_ = 1.0f;
uint8_t SoundStreamMixer::masterMuted_ = 0;
uint32_t SoundStreamMixer::timerId_ = 0;
uint32_t SoundStreamMixer::timerPeriod_ = 0;
uint32_t SoundStreamMixer::nextHandle_ = 0;
bool SoundStreamMixer::runTimer = true;
uint32_t (*SoundStreamMixer::tickSource)() = &platform::MmTimer::GetTime;

std::recursive_mutex& SoundStreamMixer::StreamLock() { return gStreamLock; }

// The start of a fade and its later steps both read this clock, so a fade's elapsed time is the
// difference of two of its ticks. A null tickSource falls back to the timer's own time.
uint32_t SoundStreamMixer::Now() { return tickSource ? tickSource() : platform::MmTimer::GetTime(); }

// Works in two stages: the streams are built and bound under the lock, then the timer is started
// with the lock released. A failure in either stage frees the streams again and leaves the mixer
// down.
bool SoundStreamMixer::Init(const SoundDeviceConfig& config) {
  {
    Lock hold(gStreamLock);
    if (initialised_ || config.timerPeriod == 0 || config.timerResolution == 0) return false;
    if (config.kindCount > 0 && (!config.kinds || !config.counts)) return false;
    // Summed in 64 bits so that large counts cannot wrap past the check below: two counts of
    // 0x80000000 give 0x100000000 here, but would give 0 in 32 bits.
    uint64_t total = 0;
    for (uint32_t i = 0; i < config.kindCount; ++i) total += config.counts[i];
    // Never more streams than the device has buffers.
    if (total == 0 || total > SoundDevice::BufferCount()) return false;

    streams_ = new (std::nothrow) SoundStream[total];
    if (!streams_) return false;
    streamCount_ = static_cast<uint32_t>(total);
    gActive.Init(streamCount_, streamCount_);
    gFree.Init(streamCount_, streamCount_);
    uint32_t next = 0;
    bool ok = true;
    for (uint32_t i = 0; i < config.kindCount && ok; ++i) {
      // The index next runs on across the kinds: counts of 3 and 2 bind streams 0 to 2 to the
      // first kind and 3 to 4 to the second.
      for (uint32_t n = 0; n < config.counts[i] && ok; ++n, ++next) {
        SoundBuffer* buffer = SoundDevice::TakeBuffer(config.kinds[i]);
        // A stream without a buffer could never play: the record asks for more
        // buffers of a kind than the device made.
        ok = buffer != nullptr && buffer->HasBuffer();
        if (ok) {
          streams_[next].Bind(buffer);
          gFree.Add(&streams_[next]);
        }
      }
    }
    masterVolume_ = rememberedVolume_ = 1.0f;
    masterMuted_ = 0;
    if (!ok) {
      gFree.Clear();
      delete[] streams_;
      streams_ = nullptr;
      streamCount_ = 0;
      return false;
    }
    // Set before the timer starts, because OnTimer returns without any work while this is 0.
    initialised_ = 1;
  }

  platform::MmTimer::Caps caps;
  bool ok = platform::MmTimer::GetDevCaps(caps);
  if (ok) {
    // Fitted to what the timer device supports: with a range of 5 to 1000 a request for 1 becomes
    // 5. The fitted value is kept because EndPeriod must be given the same one as BeginPeriod.
    timerPeriod_ = std::clamp(config.timerPeriod, caps.periodMin, caps.periodMax);
    platform::MmTimer::BeginPeriod(timerPeriod_);
    // Without the timer timerId_ stays 0 and Init still succeeds. The period has been begun all
    // the same, and Shutdown ends it.
    if (runTimer) {
      timerId_ = platform::MmTimer::SetEvent(timerPeriod_, config.timerResolution, &TimerCallback, nullptr, true);
      ok = timerId_ != 0;
      if (!ok) platform::MmTimer::EndPeriod(timerPeriod_);
    }
  }
  if (!ok) {
    Lock hold(gStreamLock);
    initialised_ = 0;
    gFree.Clear();
    delete[] streams_;
    streams_ = nullptr;
    streamCount_ = 0;
    timerPeriod_ = 0;
    return false;
  }
  return true;
}

void SoundStreamMixer::Shutdown() {
  if (!initialised_) return;
  // KillEvent waits for a running callback, which may be waiting for the stream lock.
  if (timerId_) platform::MmTimer::KillEvent(timerId_);
  timerId_ = 0;
  platform::MmTimer::EndPeriod(timerPeriod_);
  timerPeriod_ = 0;
  Lock hold(gStreamLock);
  // Paused and stopping streams are stopped too, so the owner of each unfinished sound gets its
  // end callback before the array is freed. nextHandle_ is not reset, so a later Init carries on
  // numbering where this one left off.
  for (uint32_t i = 0; i < streamCount_; ++i) {
    if (streams_[i].State() != SoundStream::kIdle) streams_[i].Stop(0.0f);
  }
  gActive.Clear();
  gFree.Clear();
  delete[] streams_;
  streams_ = nullptr;
  streamCount_ = 0;
  initialised_ = 0;
}

void SoundStreamMixer::TimerCallback(uint32_t, void*) { OnTimer(); }

// Two passes under one hold of the lock. The first only changes states, so the list stays intact
// while it is walked; the second moves the streams that went idle. Callers on other threads
// therefore never see an ended stream in the active list.
void SoundStreamMixer::OnTimer() {
  Lock hold(gStreamLock);
  if (!initialised_) return;
  // Read once, so that all fades in this service are measured against the same tick.
  const uint32_t now = Now();
  using Node = Z_List<SoundStream>::Node;
  for (Node* n = gActive.Head(); n; n = n->next) {
    SoundStream* s = n->value;
    // A paused stream is skipped: its buffer is stopped, so there is nothing to refill. It keeps
    // its place in the active list and can still be found by its handle.
    if (s->State() != SoundStream::kPlaying && s->State() != SoundStream::kStopping) continue;
    // Fill comes first and decides: false means the sound was heard to its end or its buffer could
    // not be written, and the stop runs the end callback. FadeStep can also end the stream, when a
    // fade to stop is complete.
    if (s->Fill()) s->FadeStep(now);
    else s->Stop(0.0f);
  }
  for (Node* n = gActive.Head(); n;) {
    // Read before the removal, which takes n out of the list.
    Node* next = n->next;
    SoundStream* s = n->value;
    if (s->State() == SoundStream::kIdle) {
      gActive.Remove(n);
      gFree.Add(s);
    }
    n = next;
  }
}

// A stream is only given out for exactly its own kind, so the kind that opening the sound writes
// into it equals the one it was bound with.
SoundStream* SoundStreamMixer::FindStream(uint32_t kind, int32_t priority) {
  using Node = Z_List<SoundStream>::Node;
  for (Node* n = gFree.Head(); n; n = n->next) {
    if (n->value->Kind() == kind) return n->value;
  }
  // A negative priority compares as a large one.
  Node* victim = nullptr;
  // Picks the lowest priority strictly below the new one, the first in the list on a tie. With 50,
  // 20 and 20 active, a request of 50 displaces the first 20, while a request of 20 gets nothing.
  // A stream of priority -1 counts as 4294967295 and is never displaced.
  for (Node* n = gActive.Head(); n; n = n->next) {
    SoundStream* s = n->value;
    if (s->Kind() != kind) continue;
    const uint32_t p = static_cast<uint32_t>(s->Priority());
    if (p < static_cast<uint32_t>(priority) &&
        (!victim || p < static_cast<uint32_t>(victim->value->Priority()))) {
      victim = n;
    }
  }
  if (!victim) return nullptr;
  SoundStream* s = victim->value;
  // The displaced sound's callback runs inside this call and still gets the old handle, since
  // Begin assigns the new one later. The stream then goes to the free list, where Begin expects to
  // find it.
  s->Stop(0.0f);
  gActive.Remove(victim);
  gFree.Add(s);
  return s;
}

uint32_t SoundStreamMixer::Begin(SoundStream* s, SoundStream::EndCallback callback, void* data, float fadeIn,
                                 float start) {
  // 0 means no sound to callers, so the counter steps over it when it wraps: 0xFFFFFFFF is
  // followed by 1.
  if (++nextHandle_ == 0) ++nextHandle_;
  s->SetHandle(nextHandle_);
  // Must come before Start, which fills the buffer from wherever the decoder stands.
  if (start > 0.0f && std::isfinite(start)) s->Seek(start);
  // A failed start leaves the stream idle and still in the free list, so nothing has to be undone.
  if (!s->Start(fadeIn, callback, data)) return 0;
  gFree.RemoveValue(s);
  gActive.Add(s);
  return s->Handle();
}

template <typename Probe, typename Open>
uint32_t SoundStreamMixer::Play(SoundPlayParams& params, Probe probe, Open open, SoundStream::EndCallback callback,
                                void* data, float fadeIn, float start) {
  uint32_t kind = params.kind;
  int32_t type = -1;
  // Probing comes first because the stream is chosen by the kind it yields, and so that an
  // unreadable sound displaces nothing.
  if (!probe(kind, type)) return 0;
  params.kind = static_cast<uint16_t>(kind);
  params.decoder = type;
  SoundStream* s = FindStream(params.kind, params.priority);
  if (!s) return 0;
  // Set before opening, which sends the sound's first level to the buffer multiplied by this.
  // While muted the master is 0, so new sounds start silent.
  s->SetGroupVolume(masterVolume_);
  if (!open(*s)) return 0;
  return Begin(s, callback, data, fadeIn, start);
}

uint32_t SoundStreamMixer::PlaySample(SoundPlayParams& params, const void* memory, uint32_t size,
                                      SoundStream::EndCallback callback, void* data, float fadeIn, float start) {
  Lock hold(gStreamLock);
  if (!initialised_) return 0;
  return Play(
      params, [&](uint32_t& kind, int32_t& type) { return SoundDecoder::Probe(kind, type, memory, size); },
      [&](SoundStream& s) { return s.OpenSample(params, memory, size); }, callback, data, fadeIn, start);
}

uint32_t SoundStreamMixer::PlayEntry(SoundPlayParams& params, int32_t entry, Z_Archive* archive,
                                     SoundStream::EndCallback callback, void* data, float fadeIn, float start) {
  Lock hold(gStreamLock);
  if (!initialised_ || !archive) return 0;
  return Play(
      params, [&](uint32_t& kind, int32_t& type) { return SoundDecoder::Probe(kind, type, entry, archive); },
      [&](SoundStream& s) { return s.OpenEntry(params, entry, archive); }, callback, data, fadeIn, start);
}

// A handle whose sound has ended matches nothing, even if its stream plays again, because each
// start gives the stream a new handle. The handle calls then do nothing or return 0.
SoundStream* SoundStreamMixer::Active(uint32_t handle) {
  if (!initialised_ || handle == 0) return nullptr;
  for (Z_List<SoundStream>::Node* n = gActive.Head(); n; n = n->next) {
    if (n->value->Handle() == handle) return n->value;
  }
  return nullptr;
}

void SoundStreamMixer::Pause(uint32_t handle, float fade) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  // A stopping stream is left alone, so a pause cannot hold up its end.
  if (s && s->State() == SoundStream::kPlaying) s->Pause(fade);
}

void SoundStreamMixer::Resume(uint32_t handle, float fade) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  // A stream fading towards its pause still counts as playing, so that state is accepted too: a
  // resume with a fade replaces the fade to pause.
  if (s && (s->State() == SoundStream::kPlaying || s->State() == SoundStream::kPaused)) {
    s->Resume(fade);
    // The stream stops itself when its buffer refuses to play again, so a resume can also end the
    // sound.
    FreeIfIdle(s);
  }
}

void SoundStreamMixer::Stop(uint32_t handle, float fade) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  // A stream already stopping keeps its running fade; a second call neither restarts nor shortens
  // it. A paused one stops at once whatever the fade.
  if (s && (s->State() == SoundStream::kPlaying || s->State() == SoundStream::kPaused)) {
    s->Stop(fade);
    FreeIfIdle(s);
  }
}

void SoundStreamMixer::FreeIfIdle(SoundStream* s) {
  // Free at once rather than at the next service: a sound started right after
  // the stop may need this very stream.
  if (s->State() != SoundStream::kIdle) return;
  gActive.RemoveValue(s);
  gFree.Add(s);
}

void SoundStreamMixer::SetVolume(uint32_t handle, float volume, float fade) {
  Lock hold(gStreamLock);
  if (SoundStream* s = Active(handle)) s->SetVolume(volume, fade);
}

// Not heard at once: this is the level that a later resume with a fade rises to.
void SoundStreamMixer::SetBaseVolume(uint32_t handle, float volume) {
  Lock hold(gStreamLock);
  if (SoundStream* s = Active(handle)) s->SetBaseVolume(volume);
}

float SoundStreamMixer::GetBaseVolume(uint32_t handle) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  return s ? s->BaseVolume() : 0.0f;
}

void SoundStreamMixer::SetPan(uint32_t handle, float pan) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  if (s && !s->Is3D()) s->SetPan(pan);
}

void SoundStreamMixer::SetPosition(uint32_t handle, const Z_Vector& position) {
  Lock hold(gStreamLock);
  if (SoundStream* s = Active(handle)) s->SetPosition(position);
}

float SoundStreamMixer::GetLength(uint32_t handle) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  return s ? s->Length() : 0.0f;
}

// The time reached at the last service, since only Fill moves it on; it advances in steps of the
// timer period.
float SoundStreamMixer::GetPosition(uint32_t handle) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  return s ? s->Position() : 0.0f;
}

// 0 is also a valid priority, so the result alone does not tell whether the handle was found.
int32_t SoundStreamMixer::GetPriority(uint32_t handle) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  return s ? s->Priority() : 0;
}

bool SoundStreamMixer::IsActive(uint32_t handle) {
  Lock hold(gStreamLock);
  SoundStream* s = Active(handle);
  return s && (s->State() == SoundStream::kPlaying || s->State() == SoundStream::kStopping ||
               s->State() == SoundStream::kPaused);
}

// Uses a decoder of its own and takes no stream, so no playing sound is displaced. The lock is
// held while the entry is opened, and the timer's service waits for that long.
float SoundStreamMixer::GetEntryLength(int32_t entry, Z_Archive* archive) {
  Lock hold(gStreamLock);
  if (!initialised_ || !archive) return 0.0f;
  uint32_t kind = 0;
  int32_t type = -1;
  if (!SoundDecoder::Probe(kind, type, entry, archive)) return 0.0f;
  SoundDecoder decoder;
  if (!decoder.OpenEntry(entry, archive, type, nullptr, true)) return 0.0f;
  return decoder.GetLength();
}

float SoundStreamMixer::GetSampleLength(const void* memory, uint32_t size) {
  Lock hold(gStreamLock);
  if (!initialised_) return 0.0f;
  uint32_t kind = 0;
  int32_t type = -1;
  if (!SoundDecoder::Probe(kind, type, memory, size)) return 0.0f;
  SoundDecoder decoder;
  if (!decoder.OpenMemory(memory, size, type, nullptr, true)) return 0.0f;
  return decoder.GetLength();
}

// Walks the whole array, free streams included. Without a fade, handing a stream its own level
// sends it out again under the new master: a level of 0.5 under a master of 0.5 reaches the buffer
// as 0.25, about -2400 hundredths of a decibel.
void SoundStreamMixer::ApplyMaster(float volume, float fade) {
  masterVolume_ = volume;
  for (uint32_t i = 0; i < streamCount_; ++i) {
    streams_[i].SetGroupVolume(volume);
    streams_[i].SetVolume(streams_[i].Volume(), fade);
  }
}

void SoundStreamMixer::SetMasterVolume(float volume, float fade) {
  Lock hold(gStreamLock);
  if (!initialised_) return;
  volume = ClampVolume(volume);
  // While muted the new level is only remembered, and is heard once the mute is lifted.
  if (masterMuted_) {
    rememberedVolume_ = volume;
    return;
  }
  ApplyMaster(volume, fade);
}

float SoundStreamMixer::GetMasterVolume() {
  Lock hold(gStreamLock);
  if (!initialised_) return 0.0f;
  // Reports the level that unmuting will restore, not the 0 in force during the mute.
  return masterMuted_ ? rememberedVolume_ : masterVolume_;
}

void SoundStreamMixer::MuteMaster(bool on) {
  Lock hold(gStreamLock);
  // A repeated mute must do nothing: masterVolume_ is already 0 by then, and remembering it would
  // lose the level to restore.
  if (!initialised_ || (masterMuted_ != 0) == on) return;
  if (on) {
    rememberedVolume_ = masterVolume_;
    ApplyMaster(0.0f, 0.0f);
    masterMuted_ = 1;
  } else {
    masterMuted_ = 0;
    ApplyMaster(rememberedVolume_, 0.0f);
  }
}

// Takes no lock: the caller holds StreamLock while using the stream, and the pointer is good only
// until Shutdown.
SoundStream* SoundStreamMixer::StreamAt(uint32_t i) {
  return initialised_ && i < streamCount_ ? &streams_[i] : nullptr;
}

// Counts paused and stopping streams as well as playing ones.
uint32_t SoundStreamMixer::ActiveCount() {
  Lock hold(gStreamLock);
  return initialised_ ? gActive.Count() : 0;
}
