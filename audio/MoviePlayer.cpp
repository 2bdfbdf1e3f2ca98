/*
 * Lends out movies from a fixed pool and chooses the texture formats they decode into. Init must
 * succeed before Take can return one; Take and Give only move pointers between the free and active
 * lists, while the movies array owns the objects. An opening Movie reads the formats and the sound
 * device back from here.
 */
#include "audio/MoviePlayer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/Movie.h"
#include "render/Z_Rasterizer.h"

// In order of preference: Init keeps the first supported row of each kind, so if 22 is unsupported
// and 20 supported, opaque movies use 20 with surface type 1.
const MoviePlayer::FormatRow MoviePlayer::kFormats[kFormatRows] = {
    {22, 3, false}, {20, 1, false}, {23, 10, false}, {24, 9, false},
    {21, 5, true},  {26, 7, true},  {25, 8, true},
};

namespace {

struct PlayerState {
  std::unique_ptr<Movie[]> movies;
  std::vector<Movie*> free;    // taken from the back
  std::vector<Movie*> active;  // in taking order
  uint32_t opaqueFormat = 0;
  int32_t opaqueType = -1;
  uint32_t alphaFormat = 0;
  int32_t alphaType = -1;
  platform::SndDevice* sound = nullptr;
};

PlayerState& P() {
  static PlayerState p;
  return p;
}

}  // namespace

bool MoviePlayer::Init() {
  Shutdown();
  PlayerState& p = P();
  p.movies = std::make_unique<Movie[]>(kPoolSize);
  // Pushed in reverse, so Take hands out movies[0] first.
  for (uint32_t i = kPoolSize; i-- > 0;) p.free.push_back(&p.movies[i]);
  for (const FormatRow& row : kFormats) {
    if (!row.alpha && p.opaqueType < 0 && Z_Rasterizer::IsTextureFormatSupported(row.format)) {
      p.opaqueFormat = row.format;
      p.opaqueType = row.surfaceType;
    }
    if (row.alpha && p.alphaType < 0 && Z_Rasterizer::IsTextureFormatSupported(row.format)) {
      p.alphaFormat = row.format;
      p.alphaType = row.surfaceType;
    }
  }
  // Only an opaque format is required. Without an alpha one alphaType stays -1, and Movie::Setup
  // refuses an alpha movie for a texture.
  if (p.opaqueType < 0) {
    Shutdown();
    return false;
  }
  return true;
}

void MoviePlayer::SetSoundSystem(platform::SndDevice* device) { P().sound = device; }
platform::SndDevice* MoviePlayer::SoundSystem() { return P().sound; }

// Leaves the sound device set, so one given before Init survives Init's own call here.
void MoviePlayer::Shutdown() {
  PlayerState& p = P();
  for (Movie* m : p.active) m->Close();
  p.active.clear();
  p.free.clear();
  p.movies.reset();
  p.opaqueFormat = p.alphaFormat = 0;
  p.opaqueType = p.alphaType = -1;
}

Movie* MoviePlayer::Take() {
  PlayerState& p = P();
  if (p.free.empty()) return nullptr;
  Movie* m = p.free.back();
  p.free.pop_back();
  p.active.push_back(m);
  return m;
}

void MoviePlayer::Give(Movie* movie) {
  PlayerState& p = P();
  const auto it = std::find(p.active.begin(), p.active.end(), movie);
  if (it == p.active.end()) return;  // not one of ours, or given back already
  // Movie::Open refuses while a decoder is held, so the movie is closed before it can be taken
  // again.
  movie->Close();
  p.active.erase(it);
  p.free.push_back(movie);
}

void MoviePlayer::RefreshAll() {
  // Back-buffer movies are skipped: their Step copies the shown frame again even when no new one
  // is due.
  for (Movie* m : P().active)
    if (m->IsOpen() && m->target == Movie::kTargetTexture) m->Refresh();
}

bool MoviePlayer::IsInitialised() { return P().movies != nullptr; }
uint32_t MoviePlayer::ActiveCount() { return uint32_t(P().active.size()); }
uint32_t MoviePlayer::OpaqueFormat() { return P().opaqueFormat; }
int32_t MoviePlayer::OpaqueSurfaceType() { return P().opaqueType; }
uint32_t MoviePlayer::AlphaFormat() { return P().alphaFormat; }
int32_t MoviePlayer::AlphaSurfaceType() { return P().alphaType; }
