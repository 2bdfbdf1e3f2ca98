#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// A movie the kit encodes with FFmpeg's encoders: colour bars with a block
// that moves one step a frame, and a tone whose pitch changes each second.
struct MovieSpec {
  enum class Codec : uint8_t {
    Vp8Vorbis,  // WebM: VP8 pictures, Vorbis sound (lossy)
    Ffv1,       // Matroska: lossless FFV1 pictures (BGRA with alpha, or BGR0), Vorbis sound
  };
  Codec codec = Codec::Vp8Vorbis;
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t fps = 15;
  uint32_t frames = 15;
  bool sound = true;
  // FFV1 only: the pictures carry an alpha ramp across their width.
  bool alpha = false;
  // Pictures after this one are stamped gapSeconds later than they belong
  // (a damaged file's timestamps); -1 for none.
  int32_t gapAfterFrame = -1;
  uint32_t gapSeconds = 11;
};

// Frame i of the movie as BGRA rows of width x 4 bytes.
std::vector<uint8_t> MoviePicture(const MovieSpec& spec, uint32_t frame);
// The tone's pitch in Hz during the given second of the movie.
uint32_t MovieTonePitch(uint32_t second);

// Encodes the movie into out (a complete file).
bool BuildMovie(const MovieSpec& spec, std::vector<uint8_t>& out, std::string& error);

class QvxWriter;
// The demo's movie archive entries: 2 the intro, 3 the attract movie (640 x 480,
// 3 s at 15 frames a second, VP8 and Vorbis, stored unpacked); 0 and 1 are absent.
bool AddDemoMovies(QvxWriter& writer, std::string& error);

}  // namespace kit
