/*
 * Builds a grey texture from a source picture and recomputes it as the strength changes. Create
 * takes the textures and fills a table of powers of the fade; Update stores the strength and now
 * and then calls Refill, which sends each source pixel's red through LevelFor. The low and high
 * levels bound the result, and a change to them shows only at the next refill.
 */
#include "terrain/FadeTexture.h"

#include <cstring>

#include "platform/GfxTypes.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

namespace {

// NaN counts as 0.
float Clamp01(float x) { return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

// Also resets the levels but not the enabled flag. Create calls this first, so SetLow and SetHigh
// must follow Create to last.
void FadeTexture::Free() {
  if (texture_) Z_TextureManager::ReleaseTexture(texture_);
  if (source_) Z_TextureManager::ReleaseTexture(source_);
  texture_ = source_ = 0;
  low_ = kDefaultLow;
  high_ = kDefaultHigh;
}

bool FadeTexture::Create(float fade) {
  Free();
  countdown_ = 0;
  strength_ = 0.0f;
  fade_ = Clamp01(fade);
  source_ = Z_TextureManager::GetIndexedTexture(kSourceTexture);
  const Z_Texture* source = Z_TextureManager::GetTexture(source_);
  if (!source || source->width == 0 || source->height == 0) {
    Free();
    return false;
  }
  texture_ = Z_TextureManager::CreateDynamicTexture(source->width, source->height, platform::GfxFormat::A8R8G8B8);
  if (!texture_) {
    Free();
    return false;
  }
  // fade^i, built by repeated products so every machine gets the same table.
  float f = 1.0f;
  // Entry 0 is 1 whatever the fade; with a fade of 0.5 the next are 0.5 and 0.25.
  for (float& entry : table_) {
    entry = f;
    f *= fade_;
  }
  return true;
}

void FadeTexture::Update(uint32_t now, float strength, bool force) {
  lastUpdate_ = now;
  strength_ = Clamp01(strength);
  if (countdown_ == 0 || force) {
    Refill();
    // Set to 5, the countdown takes five updates to reach 0, and the sixth refills.
    countdown_ = kRefillEvery - 1;
  } else {
    --countdown_;
  }
}

// Red at or below the threshold gives the low level. With strength 0.5, fade 0.5 and levels 96 and
// 255, red 129 lies 1.5 above 127.5, so entry 1 gives 96 + 0.5 * 159, cut to 175.
uint8_t FadeTexture::LevelFor(uint8_t red) const {
  const float threshold = strength_ * 255.0f;
  float f = float(red) - threshold;
  if (f < 0.0f) f = 0.0f;
  if (f > 255.0f) f = 255.0f;
  const float level = float(low_) + (1.0f - table_[int(f)]) * float(high_ - low_);
  return uint8_t(level);
}

void FadeTexture::Refill() {
  Z_Texture* target = Z_TextureManager::GetTexture(texture_);
  if (!target) return;
  Z_Texture* source = Z_TextureManager::GetTexture(source_);
  // Only a 32-bit source of the texture's own size is read pixel for pixel; a
  // compressed or smaller one would be read past its data, so it gives white.
  const bool readable = enabled_ && source && source->width == target->width && source->height == target->height &&
                        (source->format == platform::GfxFormat::A8R8G8B8 || source->format == platform::GfxFormat::X8R8G8B8);
  Z_Texture::LockedRect in, out;
  if (readable && !source->Lock(0, in, true)) return;
  if (!target->Lock(0, out, false)) {
    // The source is already locked here and must not stay so.
    if (readable) source->Unlock();
    return;
  }
  const uint32_t width = target->width, height = target->height;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(out.bits) + size_t(y) * out.pitch;
    if (!readable) {
      std::memset(row, 0xFF, size_t(width) * 4);
      continue;
    }
    const uint8_t* from = static_cast<const uint8_t*>(in.bits) + size_t(y) * in.pitch;
    for (uint32_t x = 0; x < width; ++x) {
      // Byte 2 is red in the little-endian layout of both accepted formats.
      const uint8_t level = LevelFor(from[x * 4 + 2]);
      row[x * 4 + 0] = level;
      row[x * 4 + 1] = level;
      row[x * 4 + 2] = level;
      row[x * 4 + 3] = 0xFF;
    }
  }
  if (readable) source->Unlock();
  target->Unlock();
  target->UpdateDynamic();
}

uint8_t FadeTexture::ToLevel(float x) { return uint8_t(Clamp01(x) * 255.0f); }

// The level set last wins: with high at 100, SetLow(0.5) makes both 127.
void FadeTexture::SetLow(float x) {
  low_ = ToLevel(x);
  if (low_ > high_) high_ = low_;
}

void FadeTexture::SetHigh(float x) {
  high_ = ToLevel(x);
  if (high_ < low_) low_ = high_;
}

bool FadeTexture::SetEnabled(bool enabled) {
  const bool previous = enabled_ != 0;
  enabled_ = enabled ? 1 : 0;
  // Turning it off leaves the old picture until the next refill writes white.
  if (enabled) Refill();
  return previous;
}
