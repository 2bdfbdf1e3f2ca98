// Movies from a kit-made movie archive on the recording device: the format
// table, texture sizes, frames decoded exactly when due, the sound they carry,
// and damaged entries that must end cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/Movie.h"
#include "audio/MoviePlayer.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/MmTimer.h"
#include "platform/MovieDecoder.h"
#include "platform/SndBuffer.h"
#include "platform/SndDevice.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitMovie.h"
#include "tools/kit/QvxWriter.h"

using platform::MovieDecoder;

namespace {

// Nothing reads or writes its value. Its address merely gives Z_Rasterizer::Init a non-null window
// to be set up with.
int g_window;
// Milliseconds as the movies see them through Movie::clock. Time stands still unless a test adds
// to it, so a frame's due moment can be hit to the millisecond.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

// EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
// value. A failed build marks the test as failed and still hands back whatever bytes there are.
std::vector<uint8_t> Encode(const kit::MovieSpec& spec) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(kit::BuildMovie(spec, bytes, error)) << error;
  return bytes;
}

// FFV1 loses nothing, so decoded pictures can be compared byte for byte with the kit's source
// picture. At 10 frames a second, frame f is due at f * 100 ms, which the clock steps in the tests
// rely on.
kit::MovieSpec Lossless(uint32_t w, uint32_t h, uint32_t frames, bool alpha, bool sound = false) {
  kit::MovieSpec s;
  s.codec = kit::MovieSpec::Codec::Ffv1;
  s.width = w;
  s.height = h;
  s.frames = frames;
  s.fps = 10;
  s.alpha = alpha;
  s.sound = sound;
  return s;
}

// The kit's picture packed by hand into a texture format's rows.
std::vector<uint8_t> Expected(const kit::MovieSpec& spec, uint32_t frame, uint32_t format) {
  // The kit's picture has four bytes a pixel in the order blue, green, red, alpha, with no padding
  // between rows.
  const std::vector<uint8_t> bgra = kit::MoviePicture(spec, frame);
  const uint32_t bpp = MovieDecoder::BytesPerPixel(format);
  std::vector<uint8_t> out(size_t(spec.width) * spec.height * bpp);
  for (size_t i = 0; i < size_t(spec.width) * spec.height; ++i) {
    const uint32_t b = bgra[i * 4], g = bgra[i * 4 + 1], r = bgra[i * 4 + 2], a = bgra[i * 4 + 3];
    uint8_t* o = &out[i * bpp];
    uint16_t v = 0;
    // Formats 20 to 22 write whole bytes, and their continue goes on to the next pixel, past the
    // 16-bit store below the switch. The others build v by dropping low bits. For format 23,
    // r=255, g=128, b=8 gives 31<<11 | 32<<5 | 1 = 0xFC01.
    switch (format) {
      case 20: o[0] = uint8_t(b), o[1] = uint8_t(g), o[2] = uint8_t(r); continue;
      case 21: o[0] = uint8_t(b), o[1] = uint8_t(g), o[2] = uint8_t(r), o[3] = uint8_t(a); continue;
      case 22: o[0] = uint8_t(b), o[1] = uint8_t(g), o[2] = uint8_t(r), o[3] = 0; continue;  // X is 0
      case 23: v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
      // The top bit is set whatever the source alpha is, so a decoder that leaves it clear fails
      // the comparison.
      case 24: v = uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
      // One bit of alpha remains: 128 and above become 1, 127 and below become 0.
      case 25: v = uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
      case 26: v = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    }
    // Low byte first, so 0xFC01 is stored as 01 FC.
    o[0] = uint8_t(v), o[1] = uint8_t(v >> 8);
  }
  return out;
}

// Runs movies against a recording graphics system and a clock the tests move by hand. The archive
// is shared by the whole suite, while the rasterizer, the movie pool and the clock are set up
// afresh for each test. A test takes a Movie from the pool, opens an archive entry on it, steps it
// as g_now advances, and compares the texture's rows with the kit's own picture. Tests that need
// another device shut down MoviePlayer, then the rasterizer, and build both again.
class MovieTest : public testing::Test {
 protected:
  // Archive entries.
  enum : int32_t { kSmall, kSmallAlpha, kDemo, kLarge, kPacked, kEmpty, kGarbage, kTruncated, kEntries };

  // Entries are found by position, so the Add calls must keep the order of the enum above; one
  // inserted in the middle shifts every later constant. small_ and smallAlpha_ are kept because
  // tests work out the expected pictures from them.
  static void SetUpTestSuite() {
    small_ = Lossless(21, 13, 6, false, true);
    smallAlpha_ = Lossless(21, 13, 3, true);
    kit::QvxWriter w;
    w.Add(u"", u"small.mkv", Encode(small_), false);
    w.Add(u"", u"alpha.mkv", Encode(smallAlpha_), false);
    kit::MovieSpec demo;  // VP8 and Vorbis, as the demo's movies
    demo.width = 64;
    demo.height = 48;
    demo.frames = 30;
    demo.fps = 15;
    w.Add(u"", u"demo.webm", Encode(demo), false);
    w.Add(u"", u"large.mkv", Encode(Lossless(640, 480, 1, false)), false);
    // Same bytes as kSmall, with only the last argument changed, so a refusal to open this entry
    // can't be blamed on the movie itself.
    w.Add(u"", u"packed.mkv", Encode(small_), true);
    w.Add(u"", u"empty.mkv", {}, false);
    std::vector<uint8_t> garbage(4000);
    // A fixed pattern instead of random bytes (7, 138, 13, ...), so each run feeds the decoder the
    // same input.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    w.Add(u"", u"garbage.mkv", garbage, false);
    std::vector<uint8_t> cut = Encode(small_);
    // Keeps the first two thirds of a valid movie, so the data stops partway through.
    cut.resize(cut.size() * 2 / 3);
    w.Add(u"", u"cut.mkv", cut, false);
    archive_ = new KitArchiveFile(w);
  }
  static void TearDownTestSuite() {
    delete archive_;
    archive_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(archive_->Handle(), 0u);
    // A new system is made for every rasterizer start and is handed over before Init. Limits such
    // as unsupported formats or texture sizes must be set on it before that too, for Init to see
    // them.
    system_ = new platform::GfxRecordingSystem();
    Z_Rasterizer::SetSystem(system_);
    Start();
    Movie::clock = &FakeClock;
    g_now = 1000;
  }
  // The movie player goes down before the rasterizer whose textures its movies use. The clock is a
  // static that outlives the fixture, so it must be put back or later code would go on reading
  // g_now.
  void TearDown() override {
    MoviePlayer::Shutdown();
    MoviePlayer::SetSoundSystem(nullptr);
    Z_Rasterizer::Kill();
    Movie::clock = &platform::MmTimer::GetTime;
  }
  // The rasterizer has to be up before MoviePlayer::Init, which chooses its movie formats from
  // what the device takes.
  void Start(uint32_t backBuffer = 22) {
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    s.backBufferFormat = backBuffer;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    ASSERT_TRUE(MoviePlayer::Init());
  }
  // The texture's system-memory rows of the movie's picture.
  static std::vector<uint8_t> TextureRows(const Movie& m) {
    Z_Texture* t = Z_TextureManager::GetTexture(m.texture);
    const uint32_t bpp = MovieDecoder::BytesPerPixel(m.format);
    std::vector<uint8_t> out;
    Z_Texture::LockedRect r;
    // A missing texture or failed lock gives an empty result, which can't equal an expected
    // picture, so the calling test fails instead of crashing.
    if (!t || !t->Lock(0, r, true)) return out;
    // Copies just the picture: the texture may be larger than the movie, and its rows are r.pitch
    // bytes apart. For a movie 21 wide at 4 bytes a pixel, 84 bytes are taken from each row.
    for (uint32_t y = 0; y < m.height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch;
      out.insert(out.end(), row, row + size_t(m.width) * bpp);
    }
    t->Unlock();
    return out;
  }

  static kit::MovieSpec small_, smallAlpha_;
  static KitArchiveFile* archive_;
  platform::GfxRecordingSystem* system_ = nullptr;
};

kit::MovieSpec MovieTest::small_, MovieTest::smallAlpha_;
KitArchiveFile* MovieTest::archive_ = nullptr;

TEST_F(MovieTest, FormatTableFollowsWhatTheDeviceTakes) {
  struct Case {
    std::vector<uint32_t> unsupported;
    bool init;
    uint32_t opaque;
    int32_t opaqueType;
    uint32_t alpha;
    int32_t alphaType;
  };
  // Each row takes formats away and names the ones that must be chosen instead. Losing all the
  // alpha formats still lets Init succeed, with format 0 and surface type -1 for alpha. Losing the
  // opaque ones makes Init fail and leaves alpha unset as well, although 21 is still supported in
  // that row.
  const Case cases[] = {
      {{}, true, 22, 3, 21, 5},
      {{22, 20}, true, 23, 10, 21, 5},
      {{22, 20, 24, 21}, true, 23, 10, 26, 7},
      {{21, 26, 25}, true, 22, 3, 0, -1},
      {{22, 20, 23, 24}, false, 0, -1, 0, -1},
  };
  for (const Case& c : cases) {
    // The formats are chosen during Init, so each case needs a full restart on a new system.
    MoviePlayer::Shutdown();
    Z_Rasterizer::Kill();
    system_ = new platform::GfxRecordingSystem();
    system_->unsupportedTextureFormats = c.unsupported;
    Z_Rasterizer::SetSystem(system_);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    EXPECT_EQ(MoviePlayer::Init(), c.init);
    EXPECT_EQ(MoviePlayer::OpaqueFormat(), c.opaque);
    EXPECT_EQ(MoviePlayer::OpaqueSurfaceType(), c.opaqueType);
    EXPECT_EQ(MoviePlayer::AlphaFormat(), c.alpha);
    EXPECT_EQ(MoviePlayer::AlphaSurfaceType(), c.alphaType);
  }
}

TEST_F(MovieTest, PoolHandsOutThirtyTwo) {
  std::vector<Movie*> taken;
  while (Movie* m = MoviePlayer::Take()) taken.push_back(m);
  EXPECT_EQ(taken.size(), 32u);
  EXPECT_EQ(MoviePlayer::ActiveCount(), 32u);
  // If the second Give counted, two movies would be free. The first Take below must return this
  // same movie and the next must find the pool empty, which shows that just one was freed.
  MoviePlayer::Give(taken[5]);
  MoviePlayer::Give(taken[5]);  // twice: ignored
  EXPECT_EQ(MoviePlayer::Take(), taken[5]);
  EXPECT_EQ(MoviePlayer::Take(), nullptr);
}

TEST_F(MovieTest, ALargeMovieGetsAPowerOfTwoTextureAndCorners) {
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kLarge, archive_->Handle(), false, Movie::kTargetTexture));
  EXPECT_FALSE(m->Open(kLarge, archive_->Handle(), false, Movie::kTargetTexture));  // already open
  EXPECT_EQ(m->width, 640u);
  EXPECT_EQ(m->height, 480u);
  Z_Texture* t = Z_TextureManager::GetTexture(m->texture);
  ASSERT_NE(t, nullptr);
  // 640 and 480 round up to the next powers of two, 1024 and 512. The picture then fills only part
  // of the texture, so its far corner lies at u = 640/1024 = 0.625 and v = 480/512 = 0.9375.
  EXPECT_EQ(t->width, 1024u);
  EXPECT_EQ(t->height, 512u);
  EXPECT_FLOAT_EQ(m->u, 0.625f);
  EXPECT_FLOAT_EQ(m->v, 0.9375f);
  EXPECT_EQ(m->format, 22u);
  EXPECT_EQ(m->surfaceType, 3);
  // Giving a movie back without closing it first must also release its texture, hence one fewer
  // active. The pool keeps the object, so its fields can still be read afterwards and must be
  // reset.
  const uint32_t before = Z_TextureManager::ActiveCount();
  MoviePlayer::Give(m);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), before - 1);
  EXPECT_EQ(m->surfaceType, -1);
  EXPECT_EQ(m->texture, 0u);
}

TEST(MovieDecoder, LosslessFramesArriveExactlyInEveryFormat) {
  for (bool alpha : {false, true}) {
    // An odd width and height catch row arithmetic that only works for rounded sizes.
    const kit::MovieSpec spec = Lossless(19, 7, 3, alpha);
    const std::vector<uint8_t> bytes = Encode(spec);
    MovieDecoder d;
    ASSERT_TRUE(d.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(d.HasAlpha(), alpha);
    for (uint32_t f = 0; f < spec.frames; ++f) {
      int64_t t = -1;
      ASSERT_EQ(d.DecodeFrame(t), MovieDecoder::Result::Frame) << f;
      EXPECT_EQ(t, int64_t(f) * 100);
      for (uint32_t format = 20; format <= 26; ++format) {
        const uint32_t bpp = MovieDecoder::BytesPerPixel(format);
        // Filled with a marker value so that bytes CopyFrame fails to write show up as a mismatch
        // instead of passing as black.
        std::vector<uint8_t> got(size_t(spec.width) * spec.height * bpp, 0xCD);
        ASSERT_TRUE(d.CopyFrame(format, got.data(), spec.width * bpp, spec.height));
        if (format == 22)  // the X byte is no part of the picture
          for (size_t i = 3; i < got.size(); i += 4) got[i] = 0;
        EXPECT_EQ(got, Expected(spec, f, format)) << "format " << format << " frame " << f;
      }
    }
    int64_t t = 0;
    EXPECT_EQ(d.DecodeFrame(t), MovieDecoder::Result::End);
    std::vector<uint8_t> small(10);
    // A 19 pixel row in format 22 needs 76 bytes and the picture has 7 rows, against the 4 bytes
    // and 1 row offered here.
    EXPECT_FALSE(d.CopyFrame(22, small.data(), 4, 1));  // target too small
    // The pitch and height given are ample, so the format alone must cause the refusal. It has to
    // come before any write, as the buffer really holds 10 bytes.
    EXPECT_FALSE(d.CopyFrame(27, small.data(), 1000, 100));  // not a movie format
  }
}

TEST(MovieDecoder, LossyFramesMatchTheirSourceWithinTheCodecsTolerance) {
  kit::MovieSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.frames = 5;
  const std::vector<uint8_t> bytes = Encode(spec);
  MovieDecoder d;
  ASSERT_TRUE(d.OpenMemory(bytes.data(), bytes.size()));
  EXPECT_TRUE(d.HasSound());
  EXPECT_FALSE(d.HasAlpha());
  for (uint32_t f = 0; f < spec.frames; ++f) {
    int64_t t = 0;
    ASSERT_EQ(d.DecodeFrame(t), MovieDecoder::Result::Frame);
    std::vector<uint8_t> got(64 * 48 * 4);
    ASSERT_TRUE(d.CopyFrame(21, got.data(), 64 * 4, 48));
    const std::vector<uint8_t> want = kit::MoviePicture(spec, f);
    // Sums the differences of blue, green and red and leaves alpha out. 64 * 48 * 3 is 9216
    // values, so a mean of 12 allows a total of 110592 for the frame.
    double error = 0;
    for (size_t i = 0; i < got.size(); i += 4)
      for (int c = 0; c < 3; ++c) error += std::abs(int(got[i + c]) - int(want[i + c]));
    EXPECT_LT(error / (64 * 48 * 3), 12.0) << f;  // mean error per channel, colour bars through 4:2:0
  }
}

TEST_F(MovieTest, FramesShowWhenDueAndTheMovieEndsAtItsLastFrame) {
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kSmall, archive_->Handle(), false, Movie::kTargetTexture));
  // The first step shows frame 0 at once; the next is due 100 ms later.
  EXPECT_TRUE(m->Step());
  EXPECT_EQ(m->framesShown, 1u);
  EXPECT_EQ(TextureRows(*m), Expected(small_, 0, 22));
  // The clock goes from 1000 to 1099, one millisecond short of frame 1; the next addition reaches
  // 1100, exactly when it is due.
  g_now += 99;
  EXPECT_TRUE(m->Step());
  EXPECT_EQ(m->framesShown, 1u);  // not due: nothing decoded or copied
  g_now += 1;
  EXPECT_TRUE(m->Step());
  EXPECT_EQ(m->framesShown, 2u);
  EXPECT_EQ(TextureRows(*m), Expected(small_, 1, m->format));
  // A late caller catches up one frame a step.
  g_now += 1000;
  // Frames 2 to 5 are all overdue by now, yet each Step shows just one of them. The limit of 100
  // keeps a movie that never ends from hanging the test.
  uint32_t steps = 0;
  while (m->Step() && steps < 100) ++steps;
  EXPECT_EQ(m->framesShown, small_.frames);
  EXPECT_EQ(TextureRows(*m), Expected(small_, small_.frames - 1, m->format));
  // Ended: it never starts over.
  g_now += 5000;
  EXPECT_FALSE(m->Step());
  EXPECT_EQ(m->framesShown, small_.frames);
  MoviePlayer::Give(m);
  EXPECT_FALSE(m->Step());  // closed
}

// Three openings of one pooled movie: alpha asked for and present, present but not asked for, and
// asked for but absent. Only the first may pick the alpha format. Close makes the movie ready for
// another Open without giving it back.
TEST_F(MovieTest, AlphaIsKeptOnlyWhenAskedForAndPresent) {
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kSmallAlpha, archive_->Handle(), true, Movie::kTargetTexture));
  EXPECT_TRUE(m->alpha);
  EXPECT_EQ(m->format, 21u);
  EXPECT_EQ(m->surfaceType, 5);
  ASSERT_TRUE(m->Step());
  EXPECT_EQ(TextureRows(*m), Expected(smallAlpha_, 0, 21));
  m->Close();
  ASSERT_TRUE(m->Open(kSmallAlpha, archive_->Handle(), false, Movie::kTargetTexture));
  EXPECT_FALSE(m->alpha);
  EXPECT_EQ(m->format, 22u);
  m->Close();
  ASSERT_TRUE(m->Open(kSmall, archive_->Handle(), true, Movie::kTargetTexture));
  EXPECT_FALSE(m->alpha);  // asked for, but the movie has none
  MoviePlayer::Give(m);
}

TEST_F(MovieTest, BackBufferMoviesNeedADisplayModeSizeAndAMatchingFormat) {
  Movie* m = MoviePlayer::Take();
  // The movie is 21 by 13, which is no display mode. A refused Open must leave the movie closed,
  // so that the same object can open the 640 by 480 entry next.
  EXPECT_FALSE(m->Open(kSmall, archive_->Handle(), false, Movie::kTargetBackBuffer));
  EXPECT_FALSE(m->IsOpen());
  ASSERT_TRUE(m->Open(kLarge, archive_->Handle(), false, Movie::kTargetBackBuffer));
  EXPECT_EQ(m->format, 22u);
  EXPECT_EQ(m->surfaceType, 3);
  EXPECT_FALSE(m->Step());  // one frame: shown, and the movie ends
  EXPECT_EQ(m->framesShown, 1u);
  MoviePlayer::Give(m);

  // On an R5G6B5 back buffer the movie is decoded as R5G6B5.
  MoviePlayer::Shutdown();
  Z_Rasterizer::Kill();
  system_ = new platform::GfxRecordingSystem();
  Z_Rasterizer::SetSystem(system_);
  Start(23);
  m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kLarge, archive_->Handle(), false, Movie::kTargetBackBuffer));
  EXPECT_EQ(m->format, 23u);
  EXPECT_EQ(m->surfaceType, 10);
  MoviePlayer::Give(m);
}

TEST_F(MovieTest, RefreshAllCopiesTheFrameOnShowAgain) {
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kSmall, archive_->Handle(), false, Movie::kTargetTexture));
  ASSERT_TRUE(m->Step());
  // Step isn't called again after this, and the clock stands still, so only RefreshAll can bring
  // these pixels back.
  const std::vector<uint8_t> shown = TextureRows(*m);
  // The device lost the texture's contents.
  Z_Texture* t = Z_TextureManager::GetTexture(m->texture);
  Z_Texture::LockedRect r;
  ASSERT_TRUE(t->Lock(0, r, false));
  // Clears the system-memory copy too. Without this, releasing and restoring the device textures
  // could bring the picture back from that copy and the test would prove nothing about RefreshAll.
  std::memset(r.bits, 0, size_t(r.pitch) * t->height);
  t->Unlock();
  Z_TextureManager::ReleaseDefaultPoolTextures();
  Z_TextureManager::RestoreDefaultPoolTextures();
  MoviePlayer::RefreshAll();
  EXPECT_EQ(TextureRows(*m), shown);
  MoviePlayer::Give(m);
}

TEST_F(MovieTest, DamagedEntriesFailOrEndWithoutHanging) {
  Movie* m = MoviePlayer::Take();
  // The casts give the braced list a single element type, which the range-for needs to deduce it;
  // enumerators mixed with plain ints would not compile. 9999 and -1 lie outside the archive's
  // entries on either side.
  for (int32_t entry : {int32_t(kPacked), int32_t(kEmpty), int32_t(kGarbage), 9999, -1}) {
    EXPECT_FALSE(m->Open(entry, archive_->Handle(), false, Movie::kTargetTexture)) << entry;
    EXPECT_FALSE(m->IsOpen());
  }
  EXPECT_FALSE(m->Open(kSmall, 0, false, Movie::kTargetTexture));
  // A cut file opens and plays what it has, then ends.
  if (m->Open(kTruncated, archive_->Handle(), false, Movie::kTargetTexture)) {
    // Each step moves the clock by one frame period, so waiting can't use up the limit of 1000.
    // Reaching it would mean that the movie never ends.
    uint32_t steps = 0;
    while (m->Step() && steps < 1000) {
      g_now += 100;
      ++steps;
    }
    EXPECT_LT(steps, 1000u);
    EXPECT_LT(m->framesShown, small_.frames);
  }
  MoviePlayer::Give(m);

  // A device whose textures are smaller than the picture refuses the movie.
  MoviePlayer::Shutdown();
  Z_Rasterizer::Kill();
  system_ = new platform::GfxRecordingSystem();
  // The 640 wide movie needs a 1024 texture, which this device can't make, while the 21 by 13 one
  // still fits. That shows the refusal depends on the movie's size and doesn't spoil the pool
  // entry for the next Open.
  system_->caps.maxTextureWidth = system_->caps.maxTextureHeight = 512;
  Z_Rasterizer::SetSystem(system_);
  Start();
  m = MoviePlayer::Take();
  EXPECT_FALSE(m->Open(kLarge, archive_->Handle(), false, Movie::kTargetTexture));
  EXPECT_TRUE(m->Open(kSmall, archive_->Handle(), false, Movie::kTargetTexture));
  MoviePlayer::Give(m);
}

TEST(MovieDecoder, ReadsStayInsideTheEntrysRange) {
  const std::vector<uint8_t> movie = Encode(Lossless(8, 8, 2, false));
  // The movie sits between other bytes; a cut range must not read on into them.
  std::vector<uint8_t> file(100, 0x11);
  file.insert(file.end(), movie.begin(), movie.end());
  file.insert(file.end(), movie.begin(), movie.end());  // a second copy right after
  // mkstemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/vorns-movie-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
  close(fd);
  MovieDecoder d;
  // The range starts after the 100 filler bytes and ends where the second copy begins. Reading on
  // past it would meet another valid movie, which could raise the frame count above 2.
  ASSERT_TRUE(d.OpenFileRange(name, 100, movie.size()));
  uint32_t frames = 0;
  int64_t t = 0;
  while (d.DecodeFrame(t) == MovieDecoder::Result::Frame && frames < 10) ++frames;
  EXPECT_EQ(frames, 2u);  // the copy after the range is never read
  // The length alone equals the whole file, so starting at 100 it ends 100 bytes too far.
  EXPECT_FALSE(d.OpenFileRange(name, 100, file.size()));  // past the file's end
  EXPECT_FALSE(d.OpenFileRange("/nonexistent/movie", 0, 10));
  unlink(name);
}

TEST_F(MovieTest, TheMoviesToneReachesTheDeviceAtItsPitch) {
  platform::SndDevice* device = platform::SndDevice::Open(platform::SndBackend::Capture);
  ASSERT_NE(device, nullptr);
  // Set before Open, so the device is there when the movie sets up its sound. The end of the test
  // goes in reverse: the movie is given back, the player lets go of the device, and only then is
  // it closed.
  MoviePlayer::SetSoundSystem(device);
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(kDemo, archive_->Handle(), false, Movie::kTargetTexture));
  // 40 ms frames: step the movie, then mix 40 ms.
  std::vector<int16_t> mixed;
  // 1764 frames are 40 ms at 44100 a second, with two samples each for left and right. Twenty such
  // blocks make 0.8 s, enough to cover the stretch measured below.
  std::vector<int16_t> block(1764 * 2);
  for (int frame = 0; frame < 20; ++frame) {
    m->Step();
    ASSERT_TRUE(device->Render(block.data(), 1764));
    mixed.insert(mixed.end(), block.begin(), block.end());
    g_now += 40;
  }
  MoviePlayer::Give(m);
  MoviePlayer::SetSoundSystem(nullptr);
  device->Close();
  // The first second's tone (440 Hz) over 0.2 .. 0.7 s of the left channel.
  uint32_t crossings = 0;
  // Samples 8820 to 30870 are half a second. A tone crosses zero twice a cycle, so 440 Hz gives
  // about 440 crossings, and 440 / 2 / 0.5 s is 440 again. One crossing more or less therefore
  // shifts the result by 1 Hz.
  const size_t from = 44100 / 5, to = 44100 * 7 / 10;
  for (size_t i = from + 1; i < to; ++i)
    if ((mixed[(i - 1) * 2] < 0) != (mixed[i * 2] < 0)) ++crossings;
  const double pitch = crossings / 2.0 / (double(to - from) / 44100.0);
  EXPECT_NEAR(pitch, 440.0, 15.0);
}

// The main thread stalls for just over a second, one lap of the looping sound
// buffer and a little: afterwards no stretch of sound heard before may come
// again. (What plays during the stall itself is out of the feeder's hands.)
TEST_F(MovieTest, AStallOfALapReplaysNoOldSound) {
  platform::SndDevice* device = platform::SndDevice::Open(platform::SndBackend::Capture);
  ASSERT_NE(device, nullptr);
  MoviePlayer::SetSoundSystem(device);
  kit::QvxWriter w;
  // The test plays 1.2 s, stalls for 1.05 s and plays 0.6 s more, 2.85 s in all, so the movie
  // can't end before the last step.
  w.Add(u"", u"tone.mkv", Encode(Lossless(8, 8, 40, false, true)), false);  // 4 s
  KitArchiveFile file(w);
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(0, file.Handle(), false, Movie::kTargetTexture));
  std::vector<int16_t> before, after;
  // Mixes the given number of frames and appends them, without touching the movie or the clock.
  // That lets the stall below keep the sound running while nothing feeds it.
  auto play = [&](std::vector<int16_t>& into, uint32_t frames) {
    std::vector<int16_t> block(size_t(frames) * 2);
    ASSERT_TRUE(device->Render(block.data(), frames));
    into.insert(into.end(), block.begin(), block.end());
  };
  for (int frame = 0; frame < 30; ++frame) {  // 1.2 s at 40 ms a frame
    ASSERT_TRUE(m->Step());
    play(before, 1764);
    g_now += 40;
  }
  // 25 * 1852 is 46300 frames, or 1.05 s. They go into before, so sound repeated during the stall
  // counts as already heard.
  for (int i = 0; i < 25; ++i) play(before, 1852);  // the stall: 1.05 s, no step
  g_now += 1050;
  for (int frame = 0; frame < 15; ++frame) {
    ASSERT_TRUE(m->Step());
    play(after, 1764);
    g_now += 40;
  }
  MoviePlayer::Give(m);
  MoviePlayer::SetSoundSystem(nullptr);
  device->Close();
  // Every sounding 10 ms after the stall, looked for anywhere in what came before.
  constexpr size_t kWindow = 441 * 2;
  size_t sounding = 0;
  for (size_t at = 0; at + kWindow <= after.size(); at += kWindow) {
    const int16_t* win = after.data() + at;
    // Near-silent windows are skipped because silence would match any earlier silence and fail the
    // test for no reason.
    if (std::all_of(win, win + kWindow, [](int16_t v) { return std::abs(v) < 64; })) continue;
    ++sounding;
    // Moves on by two samples, one stereo frame, so left is compared with left at every possible
    // offset.
    for (size_t from = 0; from + kWindow <= before.size(); from += 2) {
      ASSERT_FALSE(std::equal(win, win + kWindow, before.data() + from))
          << "the 10 ms at " << at / 2 << " after the stall were heard " << (before.size() - from) / 2
          << " frames before";
    }
  }
  // 15 blocks of 1764 frames hold 60 windows, so more than half must sound. Otherwise a movie that
  // fell silent after the stall would pass without a single comparison.
  EXPECT_GT(sounding, 30u);  // the movie's tone goes on after the stall
}

TEST_F(MovieTest, AFrameDueLongAfterTheOneBeforeEndsTheMovie) {
  kit::MovieSpec spec = Lossless(8, 8, 6, false);
  spec.gapAfterFrame = 2;  // frame 3 claims to come 11 s after frame 2
  kit::QvxWriter w;
  w.Add(u"", u"gap.mkv", Encode(spec), false);
  // Changes only the length of the gap. The two entries thus lie on either side of the limit: 11 s
  // ends the movie, 9 s is waited out.
  spec.gapSeconds = 9;
  w.Add(u"", u"slow.mkv", Encode(spec), false);
  KitArchiveFile file(w);
  Movie* m = MoviePlayer::Take();
  ASSERT_TRUE(m->Open(0, file.Handle(), false, Movie::kTargetTexture));
  // Stepped for 30 s of the clock, long past the far frame's 11.3 s: only the
  // gap check, not the time running out, can stop it at frame 2.
  uint32_t steps = 0;
  while (m->Step() && steps < 300) {
    g_now += 100;
    ++steps;
  }
  EXPECT_EQ(m->framesShown, 3u);  // frames 0..2; the far one ends it
  EXPECT_LT(steps, 10u);          // at once, without waiting for it
  m->Close();
  // 9 s later is still a movie: it waits, then goes on.
  ASSERT_TRUE(m->Open(1, file.Handle(), false, Movie::kTargetTexture));
  steps = 0;
  while (m->Step() && steps < 1000) {
    g_now += 100;
    ++steps;
  }
  EXPECT_EQ(m->framesShown, 6u);
  // At 100 ms a step the 9 s gap alone takes 90 steps, so a smaller count would mean that frame 3
  // was shown early.
  EXPECT_GT(steps, 90u);
  MoviePlayer::Give(m);
}

TEST_F(MovieTest, TheDemoIntroPlaysFromTheDemoArchive) {
  char name[] = "/tmp/vorns-movies-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  kit::QvxWriter w;
  std::string error;
  ASSERT_TRUE(kit::AddDemoMovies(w, error)) << error;
  ASSERT_TRUE(w.WriteFile(folder + "/Movies.QVX", error)) << error;
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String((folder + "/Movies.QVX").c_str()), false);
  ASSERT_NE(archive, 0u);
  Movie* m = MoviePlayer::Take();
  EXPECT_FALSE(m->Open(0, archive, false, Movie::kTargetTexture));  // absent
  for (int32_t entry : {2, 3}) {
    ASSERT_TRUE(m->Open(entry, archive, false, Movie::kTargetTexture));
    EXPECT_EQ(m->width, 640u);
    EXPECT_EQ(m->height, 480u);
    uint32_t steps = 0;
    while (m->Step() && steps < 1000) {
      // 1000 / 15 is 66 in whole numbers, so this adds 67 ms, just over one fifteenth of a second.
      // Rounding down instead would let the clock slip behind a movie of 15 frames a second.
      g_now += 1000 / 15 + 1;
      ++steps;
    }
    EXPECT_EQ(m->framesShown, 45u);
    // The movie is closed before the next entry opens, and the archive is closed only after the
    // movie has gone back to the pool. The folder is removed last, when nothing reads from it any
    // more.
    m->Close();
  }
  MoviePlayer::Give(m);
  Z_Archive::Close(archive);
  std::filesystem::remove_all(folder);
}

}  // namespace
