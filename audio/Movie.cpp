#include "audio/Movie.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/MoviePlayer.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/FileSystem.h"
#include "platform/MmTimer.h"
#include "platform/MovieDecoder.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "ui/ScreenQuad.h"

Movie::ClockFn Movie::clock = &platform::MmTimer::GetTime;

namespace {

// The smallest power of two at or above n (0 when there is none in 32 bits).
uint64_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

std::string HostPath(const Z_String& enginePath) { return platform::ResolvePath(enginePath.GetNarrow()); }

}  // namespace

Movie::Movie() = default;
Movie::~Movie() { Close(); }

bool Movie::Open(int32_t entry, uint32_t archive, bool wantAlpha, int32_t movieTarget) {
  if (decoder_) return false;
  Z_Archive* a = Z_Archive::FromHandle(archive);
  if (!a) return false;
  Z_String path;
  uint64_t offset = 0, size = 0;
  bool packed = false;
  // A packed entry's bytes are not the movie's: it cannot be decoded in place.
  if (!a->GetPath(path) || !a->GetEntryStorage(entry, offset, size, packed) || packed) return false;
  decoder_ = std::make_unique<platform::MovieDecoder>();
  if (!decoder_->OpenFileRange(HostPath(path).c_str(), offset, size)) {
    Close();
    return false;
  }
  alpha = wantAlpha && decoder_->HasAlpha();
  frameCount_ = decoder_->FrameCount();
  if (!Setup(movieTarget)) {
    Close();
    return false;
  }
  CreateSound();
  return true;
}

bool Movie::Setup(int32_t movieTarget) {
  if (!decoder_) return false;
  width = decoder_->Width();
  height = decoder_->Height();
  target = movieTarget;
  if (width == 0 || height == 0) return false;
  const uint64_t textureWidth = NextPowerOfTwo(width), textureHeight = NextPowerOfTwo(height);
  const platform::GfxCaps& caps = Z_Rasterizer::GetCaps();
  if (textureWidth > caps.maxTextureWidth || textureHeight > caps.maxTextureHeight) return false;

  surfaceType = -1;
  if (target == kTargetBackBuffer) {
    Z_DisplaySettings settings;
    Z_Rasterizer::GetDisplaySettings(settings);
    if (settings.backBufferFormat == 22) {
      format = alpha ? 21 : 22;
      surfaceType = alpha ? 5 : 3;
    } else if (settings.backBufferFormat == 23) {
      format = 23;
      surfaceType = 10;
    }
  } else {
    format = alpha ? MoviePlayer::AlphaFormat() : MoviePlayer::OpaqueFormat();
    surfaceType = alpha ? MoviePlayer::AlphaSurfaceType() : MoviePlayer::OpaqueSurfaceType();
  }
  if (surfaceType < 0 || platform::MovieDecoder::BytesPerPixel(format) == 0) return false;

  if (target == kTargetBackBuffer) {
    // The GL device has no lockable back buffer: the frame goes into a texture
    // drawn 1:1 on the screen. The size must still be one of the display modes.
    if (Z_Rasterizer::DisplayModeIndexFromSize(int(width), int(height)) < 0) return false;
  } else if (target != kTargetTexture) {
    return true;
  }
  texture = Z_TextureManager::CreateDynamicTexture(uint32_t(textureWidth), uint32_t(textureHeight), format);
  if (texture == 0) return false;
  u = textureWidth > width ? float(width) / float(textureWidth) : 1.0f;
  v = textureHeight > height ? float(height) / float(textureHeight) : 1.0f;
  return true;
}

void Movie::Close() {
  if (sound_) {
    sound_->Stop();
    soundDevice_->ReleaseBuffer(sound_);
    sound_ = nullptr;
    soundDevice_ = nullptr;
  }
  if (decoder_) {
    decoder_.reset();
    surfaceType = -1;
    width = height = 0;
  }
  if (texture != 0) {
    Z_TextureManager::ReleaseTexture(texture);
    texture = 0;
  }
  u = v = 1.0f;
  shown_.clear();
  shownPitch_ = 0;
  pending_ = started_ = false;
  pendingTime_ = 0;
  firstPts_ = lastTime_ = frameCount_ = -1;
  framesShown = 0;
  soundWrite_ = lastPlay_ = lastFeedClock_ = 0;
  soundAhead_ = 0;
  feedClockValid_ = false;
}

bool Movie::DecodeNext() {
  int64_t pts = -1;
  if (decoder_->DecodeFrame(pts) != platform::MovieDecoder::Result::Frame) return false;
  if (firstPts_ < 0 && pts >= 0) firstPts_ = pts;
  int64_t t = pts >= 0 && firstPts_ >= 0 ? pts - firstPts_ : -1;
  // Missing or backward times are spaced by the frame duration.
  if (lastTime_ < 0) {
    t = 0;
  } else if (t <= lastTime_) {
    t = lastTime_ + decoder_->FrameDurationMs();
  }
  // A corrupt time far in the future would hold the caller for ever.
  if (lastTime_ >= 0 && t - lastTime_ > kLongestFrameGapMs) return false;
  pendingTime_ = t;
  lastTime_ = t;
  pending_ = true;
  return true;
}

bool Movie::Step() {
  if (!decoder_) return false;
  if (!pending_ && !DecodeNext()) return false;
  const uint32_t now = clock();
  const bool due = !started_ || int64_t(uint32_t(now - startClock_)) >= pendingTime_;
  if (!due) {
    FeedSound();
    if (target == kTargetBackBuffer) return CopyFrame();
    return true;
  }
  if (!started_) {
    started_ = true;
    startClock_ = now;
    if (sound_) {
      FeedSound();  // what came with the first picture, before the cursor moves
      sound_->Play();
    }
  }
  if (!Show()) return false;
  if (frameCount_ > 0 && int64_t(framesShown) >= frameCount_) return false;
  if (!DecodeNext()) return false;
  FeedSound();
  return true;
}

bool Movie::Show() {
  const uint32_t bpp = platform::MovieDecoder::BytesPerPixel(format);
  shownPitch_ = width * bpp;
  shown_.resize(size_t(shownPitch_) * height);
  if (!decoder_->CopyFrame(format, shown_.data(), shownPitch_, height)) return false;
  pending_ = false;
  ++framesShown;
  return CopyFrame();
}

bool Movie::CopyFrame() {
  if (shown_.empty()) return false;
  if (target == kTargetBackBuffer) {
    Z_Rasterizer::WaitForDeviceReset();
    Z_DisplaySettings settings;
    Z_Rasterizer::GetDisplaySettings(settings);
    const bool matches = (settings.backBufferFormat == 23 && format == 23) ||
                         (settings.backBufferFormat == 22 && format != 23);
    if (!matches) return false;
  }
  Z_Texture* t = Z_TextureManager::GetTexture(texture);
  if (!t) return false;
  Z_Texture::LockedRect rect;
  if (!t->Lock(0, rect, false) || !rect.bits) return false;
  const uint32_t rows = std::min(height, t->height);
  const uint32_t bytes = std::min(shownPitch_, rect.pitch);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch, shown_.data() + size_t(y) * shownPitch_,
                bytes);
  t->Unlock();
  t->UpdateDynamic();
  if (target == kTargetBackBuffer) DrawToScreen();
  return true;
}

bool Movie::Refresh() { return decoder_ && CopyFrame(); }

void Movie::DrawToScreen() {
  if (texture == 0 || shown_.empty()) return;
  int screenWidth = 0, screenHeight = 0;
  Z_Rasterizer::GetScreenSize(screenWidth, screenHeight);
  ScreenQuad quad;
  quad.texture = texture;
  const float uv[4][2] = {{0.0f, v}, {u, v}, {0.0f, 0.0f}, {u, 0.0f}};
  quad.SetRect(float((screenWidth - int(width)) / 2), float((screenHeight - int(height)) / 2), float(width),
               float(height), uv);
  ScreenQuad::Queue(&quad);
}

void Movie::CreateSound() {
  platform::SndDevice* device = MoviePlayer::SoundSystem();
  if (!device || !decoder_->HasSound()) return;
  const platform::SndFormat f = platform::SndPcmFormat(2, 44100, 16);
  platform::SndBuffer* b = nullptr;
  if (device->CreateBuffer(f, kSoundBufferBytes, platform::kSndCtrlVolume, &b) != platform::SndResult::Ok) return;
  sound_ = b;
  soundDevice_ = device;  // the buffer goes back to the device that made it
  soundWrite_ = 0;
  soundAhead_ = 0;
  lastPlay_ = lastFeedClock_ = 0;
  feedClockValid_ = false;
}

// Writes the decoded sound after what the buffer holds, and pads with
// silence only when the play cursor would otherwise reach bytes already
// played. What the cursor has gone past is cleared, so a feed that falls
// behind lets it meet silence rather than sound a lap old.
void Movie::FeedSound() {
  if (!sound_) return;
  uint32_t play = 0;
  if (sound_->GetCurrentPosition(&play) != platform::SndResult::Ok) return;
  const uint32_t now = clock();
  uint64_t played = (play + kSoundBufferBytes - lastPlay_) % kSoundBufferBytes;
  // The cursor's offset cannot tell whole laps of the looping buffer apart:
  // after a stall of a second or more on this thread it would look as if
  // little had played, and bytes heard a lap ago would be taken for sound
  // still to come. The time since the last feed counts the laps.
  if (feedClockValid_) {
    const uint64_t elapsed = uint64_t(uint32_t(now - lastFeedClock_)) * kSoundBufferBytes / 1000u;
    if (elapsed > played) played += (elapsed - played + kSoundBufferBytes / 2) / kSoundBufferBytes * kSoundBufferBytes;
  }
  lastFeedClock_ = now;
  feedClockValid_ = started_;
  ClearSound(lastPlay_, uint32_t(std::min<uint64_t>(played, kSoundBufferBytes)));
  lastPlay_ = play;
  if (soundAhead_ <= played) {  // fell behind: go on at the cursor
    soundAhead_ = 0;
    soundWrite_ = play;
  } else {
    soundAhead_ -= played;
  }
  const uint32_t room = kSoundBufferBytes - 4 - uint32_t(soundAhead_);
  const uint32_t fresh = std::min(decoder_->QueuedSoundFrames() * 4, room);
  const uint32_t silence = soundAhead_ + fresh < kSoundMinimumAheadBytes
                               ? kSoundMinimumAheadBytes - uint32_t(soundAhead_) - fresh
                               : 0;
  const uint32_t bytes = (fresh + silence) & ~3u;
  if (bytes == 0) return;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (sound_->Lock(soundWrite_, bytes, &first, &firstBytes, &second, &secondBytes) != platform::SndResult::Ok) return;
  for (auto [region, size] : {std::pair<void*, uint32_t>{first, firstBytes}, {second, secondBytes}}) {
    if (!region || size == 0) continue;
    auto* out = static_cast<int16_t*>(region);
    const uint32_t frames = size / 4;
    const uint32_t got = decoder_->TakeSound(out, frames);
    std::memset(out + size_t(got) * 2, 0, size_t(frames - got) * 4);
  }
  sound_->Unlock(first, firstBytes, second, secondBytes);
  soundWrite_ = (soundWrite_ + bytes) % kSoundBufferBytes;
  soundAhead_ += bytes;
}

void Movie::ClearSound(uint32_t offset, uint32_t bytes) {
  if (bytes == 0) return;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (sound_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes) != platform::SndResult::Ok) return;
  if (first) std::memset(first, 0, firstBytes);
  if (second) std::memset(second, 0, secondBytes);
  sound_->Unlock(first, firstBytes, second, secondBytes);
}
