/*
 * Turns a kind word into a platform sound buffer and streams bytes into it. Create picks the
 * format and control flags; after that Write and WriteSilence share one locked copy that moves the
 * write cursor, while the play cursor is read from the platform buffer. Without a buffer the
 * setters do nothing, and Play and the writes return false. Whether pan or the three-dimensional
 * settings apply is fixed by the kind at creation.
 */
#include "audio/SoundBuffer.h"

#include <cstring>

#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"

using platform::SndResult;

platform::SndFormat SoundBuffer::FormatOfKind(uint32_t kind) {
  // If several bits of a group are set the first test wins: mono over stereo, the lowest rate, 8
  // bits over 16.
  const uint16_t channels = (kind & kSoundKindMono) ? 1 : (kind & kSoundKindStereo) ? 2 : 0;
  const uint32_t rate = (kind & kSoundKind11025)   ? 11025
                        : (kind & kSoundKind22050) ? 22050
                        : (kind & kSoundKind44100) ? 44100
                                                   : 0;
  const uint16_t bits = (kind & kSoundKind8Bit) ? 8 : (kind & kSoundKind16Bit) ? 16 : 0;
  return platform::SndPcmFormat(channels, rate, bits);
}

bool SoundBuffer::Create(platform::SndDevice* device, uint32_t kind, bool globalFocus) {
  Release();
  kind_ = kind;
  format_ = FormatOfKind(kind);
  if (!device || format_.channels == 0 || format_.samplesPerSecond == 0 || format_.bitsPerSample == 0) return false;
  const bool threeD = (kind & kSoundKind3D) != 0;
  // Pan control is requested only for flat buffers and 3D control only for the others, so the
  // setters below test Is3D() first.
  uint32_t flags = threeD ? platform::kSndCtrl3D | platform::kSndCtrlVolume | platform::kSndMuteAtMaxDistance
                          : platform::kSndCtrlPan | platform::kSndCtrlVolume;
  if (globalFocus) flags |= platform::kSndGlobalFocus;
  platform::SndBuffer* b = nullptr;
  if (device->CreateBuffer(format_, kBytes, flags, &b) != SndResult::Ok) return false;
  device_ = device;
  buffer_ = b;
  buffer3D_ = threeD;
  size_ = kBytes;
  writeCursor_ = 0;
  return true;
}

void SoundBuffer::Release() {
  // buffer_ and device_ are set together in Create, so a held buffer has the device that must take
  // it back.
  if (buffer_) {
    buffer_->Stop();
    device_->ReleaseBuffer(buffer_);
  }
  buffer_ = nullptr;
  device_ = nullptr;
  buffer3D_ = false;
  writeCursor_ = 0;
}

bool SoundBuffer::Play() {
  if (!buffer_) return false;
  SndResult r = buffer_->Play();
  if (r == SndResult::Lost) {
    buffer_->Restore();
    r = buffer_->Play();
  }
  return r == SndResult::Ok;
}

void SoundBuffer::Stop() {
  if (buffer_) buffer_->Stop();
}

void SoundBuffer::Rewind() {
  if (buffer_) buffer_->SetCurrentPosition(0);
  writeCursor_ = 0;
}

uint32_t SoundBuffer::GetPlayCursor() const {
  uint32_t play = 0;
  if (buffer_) buffer_->GetCurrentPosition(&play);
  return play;
}

bool SoundBuffer::Put(const void* bytes, uint32_t n) {
  // More than the buffer holds would lock past its end.
  if (!buffer_ || n > size_) return false;
  if (n == 0) return true;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A range that crosses the end comes back in two pieces: at cursor 30000 a write of 4000 gives
  // 2768 bytes at p1 and 1232 at p2.
  SndResult r = buffer_->Lock(writeCursor_, n, &p1, &n1, &p2, &n2);
  if (r == SndResult::Lost) {
    buffer_->Restore();
    r = buffer_->Lock(writeCursor_, n, &p1, &n1, &p2, &n2);
  }
  if (r != SndResult::Ok) return false;
  if (bytes) {
    std::memcpy(p1, bytes, n1);
    if (n2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
  } else {
    // 8-bit PCM is unsigned with its midpoint at 0x80; 16-bit PCM is signed around 0.
    const int silence = format_.bitsPerSample == 8 ? 0x80 : 0;
    std::memset(p1, silence, n1);
    if (n2) std::memset(p2, silence, n2);
  }
  buffer_->Unlock(p1, n1, p2, n2);
  // The same write leaves the cursor at 34000 % 32768 = 1232. The sum is taken in 64 bits so it
  // cannot overflow before the modulo.
  writeCursor_ = static_cast<uint32_t>((static_cast<uint64_t>(writeCursor_) + n) % size_);
  return true;
}

// Put takes null as a request for silence, so a null source with a length is refused here.
bool SoundBuffer::Write(const void* bytes, uint32_t n) { return (bytes || n == 0) && Put(bytes, n); }
bool SoundBuffer::WriteSilence(uint32_t n) { return Put(nullptr, n); }

void SoundBuffer::SetVolume(int32_t attenuation) {
  if (buffer_) buffer_->SetVolume(attenuation);
}

void SoundBuffer::SetPan(int32_t pan) {
  if (buffer_ && !Is3D()) buffer_->SetPan(pan);
}

void SoundBuffer::SetPosition(float x, float y, float z) {
  if (buffer_ && Is3D()) buffer_->SetPosition({x, y, z});
}

void SoundBuffer::SetVelocity(float x, float y, float z) {
  if (buffer_ && Is3D()) buffer_->SetVelocity({x, y, z});
}

void SoundBuffer::SetMinDistance(float d) {
  if (buffer_ && Is3D()) buffer_->SetMinDistance(d);
}

void SoundBuffer::SetMaxDistance(float d) {
  if (buffer_ && Is3D()) buffer_->SetMaxDistance(d);
}

void SoundBuffer::SetConeAngles(uint32_t inside, uint32_t outside) {
  if (buffer_ && Is3D()) buffer_->SetConeAngles(inside, outside);
}

void SoundBuffer::SetConeOrientation(float x, float y, float z) {
  if (buffer_ && Is3D()) buffer_->SetConeOrientation({x, y, z});
}

void SoundBuffer::SetConeOutsideVolume(int32_t attenuation) {
  if (buffer_ && Is3D()) buffer_->SetConeOutsideVolume(attenuation);
}
