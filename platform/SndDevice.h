#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/SndListener.h"
#include "platform/SndTypes.h"

namespace platform {

class SndBuffer;

// The sound device: secondary buffers mixed in software into one 44100 Hz 16-bit
// stereo stream. The backend is chosen when the device opens (see SndBackend).
// One recursive device lock guards every buffer, the listener and the mix; the
// mixer holds it while it reads the buffers, and a buffer's Lock holds it until
// Unlock.
class SndDevice {
 public:
  // Null when the device cannot be made. An SDL device that SDL cannot open says so
  // on stderr and becomes a null device, so the game runs silent.
  static SndDevice* Open(SndBackend backend);
  // Stops the output, releases every buffer still held and deletes the device.
  void Close();
  // Ends the output (the SDL device is closed, the null thread joined), so no
  // mixing runs afterwards; buffers may then be released safely. Close does it too.
  void StopOutput();

  SndBackend Backend() const { return backend_; }

  // Only the output format (44100 Hz, 16-bit, stereo PCM) is accepted.
  SndResult SetPrimaryFormat(const SndFormat& format);
  SndFormat PrimaryFormat() const;
  // Starts the output stream (the primary buffer plays, looping).
  SndResult PlayPrimary();

  // A buffer of bytes bytes (a whole number of sample frames, up to 0x0FFFFFFF) in a
  // format the mixer reads, with the capability flags (SndBufferFlags); filled with silence.
  SndResult CreateBuffer(const SndFormat& format, uint32_t bytes, uint32_t flags, SndBuffer** out);
  void ReleaseBuffer(SndBuffer* buffer);
  uint32_t BufferCount() const;

  SndListener* Listener() { return &listener_; }

  // Capture backend: mixes frames sample frames (interleaved left, right) on the
  // calling thread. False on other backends.
  bool Render(int16_t* out, uint32_t frames);

  // The game window's activation: buffers without kSndGlobalFocus are silent while
  // the window is inactive. Process-wide; the window starts active.
  static void SetAppActive(bool active);
  static bool AppActive();

  // Tests: CreateBuffer fails once a device holds this many buffers (0: no limit).
  static void SetBufferLimitForTests(uint32_t limit);

  std::recursive_mutex& DeviceLock() const { return lock_; }

 private:
  explicit SndDevice(SndBackend backend);
  ~SndDevice();
  bool OpenSdl();
  void StartNullThread();
  void NullThreadMain();
  static void SdlCallback(void* user, uint8_t* stream, int bytes);
  // Mixes frames into out under the device lock.
  void Mix(int16_t* out, uint32_t frames);

  SndBackend backend_;
  mutable std::recursive_mutex lock_;
  std::vector<SndBuffer*> buffers_;
  std::vector<int32_t> accumulator_;
  SndListener listener_{this};
  SndFormat primary_;
  bool primaryPlaying_ = false;

  uint32_t sdlDevice_ = 0;
  bool sdlAudioUp_ = false;

  struct NullThread;
  std::unique_ptr<NullThread> nullThread_;

  static std::atomic<bool> appActive_;
  static std::atomic<uint32_t> bufferLimit_;
};

}  // namespace platform
