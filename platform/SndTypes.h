#pragma once
#include <cstdint>

// Shared terms of the sound layer: PCM formats, buffer flags, results and backends.
namespace platform {

// An uncompressed PCM format. The mixer reads 8-bit unsigned or 16-bit signed
// samples, mono or stereo, at 11025, 22050 or 44100 Hz.
struct SndFormat {
  uint16_t tag = 1;  // 1: PCM
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// A PCM format with its block align and byte rate worked out.
inline SndFormat SndPcmFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample) {
  SndFormat f;
  f.channels = channels;
  f.samplesPerSecond = samplesPerSecond;
  f.bitsPerSample = bitsPerSample;
  f.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  f.averageBytesPerSecond = samplesPerSecond * f.blockAlign;
  return f;
}

// The one output format the device mixes into.
constexpr uint32_t kSndOutputRate = 44100;
constexpr uint16_t kSndOutputChannels = 2;
constexpr uint16_t kSndOutputBits = 16;

// Capabilities asked for when a buffer is created.
enum SndBufferFlags : uint32_t {
  kSndCtrlPan = 0x1,
  kSndCtrlVolume = 0x2,
  kSndCtrl3D = 0x4,
  kSndMuteAtMaxDistance = 0x8,  // 3-D: silent beyond the maximum distance
  kSndGlobalFocus = 0x10,       // heard while the game's window is inactive
};

enum class SndResult : uint8_t {
  Ok,
  Lost,            // the buffer lost its memory: Restore, then try again
  InvalidParam,    // an argument out of range
  InvalidCall,     // not allowed in this state (for example Lock while locked)
  Failed,          // the device or the system refused
};

// Status bits of a buffer.
enum SndStatus : uint32_t {
  kSndPlaying = 0x1,
  kSndLooping = 0x4,
  kSndBufferLost = 0x2,
};

// How the mixed stream leaves the process.
enum class SndBackend : uint8_t {
  Sdl,      // SDL's audio callback; falls back to Null when SDL opens no device
  Null,     // nothing is heard; a thread advances the cursors in real time
  Capture,  // tests: Render mixes on the calling thread
};

// Volumes and pans in hundredths of a decibel.
constexpr int32_t kSndVolumeMin = -10000;
constexpr int32_t kSndVolumeMax = 0;
constexpr int32_t kSndPanLeft = -10000;
constexpr int32_t kSndPanRight = 10000;

struct SndVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

}  // namespace platform
