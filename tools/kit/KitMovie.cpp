/*
 * Draws a synthetic test movie and encodes it entirely in memory, giving back the finished
 * container as bytes. BuildMovie opens the encoders and their streams, writes the header, then
 * alternates one picture from MoviePicture with the sound due by that picture's end, and finally
 * flushes the encoders and writes the trailer. The Encoder's single frame and packet serve
 * pictures and sound in turn. AddDemoMovies keeps one encoded movie for the life of the process
 * and stores it under two names.
 */
#include "tools/kit/KitMovie.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "tools/kit/QvxWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kit {

namespace {

constexpr uint32_t kRate = 44100;

// Eight bars: white, yellow, cyan, green, magenta, red, blue, black (B, G, R).
constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

// Owns the FFmpeg objects of one BuildMovie call, so an early return releases them. The two
// streams belong to out and go with it.
struct Encoder {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  ~Encoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out) {
      // pb is still set only when the build stopped before collecting its bytes; freeing the
      // format context would not close it.
      if (out->pb) {
        uint8_t* bytes = nullptr;
        avio_close_dyn_buf(out->pb, &bytes);
        av_free(bytes);
        out->pb = nullptr;
      }
      avformat_free_context(out);
    }
  }

  // Sends a frame (null to flush) and writes every packet that comes out.
  bool Encode(AVCodecContext* c, AVStream* st, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(c, packet);
      // EAGAIN means the encoder wants more input and EOF that a flush is complete, so both count
      // as success. Draining to this point after each send leaves room for the next frame.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Writing the header may have changed the stream's time base. At 15 frames a second with a
      // millisecond stream, picture 3 goes from 3 to 200.
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }
};

bool Fail(std::string& error, const char* what) {
  error = std::string("movie: ") + what;
  return false;
}

}  // namespace

std::vector<uint8_t> MoviePicture(const MovieSpec& spec, uint32_t frame) {
  const uint32_t w = spec.width, h = spec.height;
  std::vector<uint8_t> p(size_t(w) * h * 4);
  const uint32_t block = std::max<uint32_t>(1, std::min(w, h) / 4);
  // At 64 x 48 the block is 12 wide and bx stays within 0..52: frame 26 gives 52, touching the
  // right edge, and frame 27 wraps to 54 % 53 = 1.
  const uint32_t bx = w > block ? (frame * 2) % (w - block + 1) : 0;
  const uint32_t by = h > block ? (h - block) / 2 : 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      // x is below w, so the index stays within 0..7: at width 64, x = 63 gives 504 / 64 = 7.
      const uint8_t* bar = kBars[size_t(x) * 8 / w];
      const bool inBlock = x >= bx && x < bx + block && y >= by && y < by + block;
      px[0] = inBlock ? 40 : bar[0];
      px[1] = inBlock ? 40 : bar[1];
      px[2] = inBlock ? 40 : bar[2];
      px[3] = spec.alpha ? uint8_t(w > 1 ? x * 255 / (w - 1) : 255) : 255;
    }
  }
  return p;
}

uint32_t MovieTonePitch(uint32_t second) { return 440 + 220 * (second % 4); }

bool BuildMovie(const MovieSpec& spec, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  if (spec.width == 0 || spec.height == 0 || spec.fps == 0) return Fail(error, "empty size or rate");
  const bool vp8 = spec.codec == MovieSpec::Codec::Vp8Vorbis;
  Encoder e;
  if (avformat_alloc_output_context2(&e.out, nullptr, vp8 ? "webm" : "matroska", nullptr) < 0 || !e.out)
    return Fail(error, "no muxer");
  // The same content gives the same bytes (no random segment and track ids),
  // so the demo set written twice is the same set.
  e.out->flags |= AVFMT_FLAG_BITEXACT;
  if (avio_open_dyn_buf(&e.out->pb) < 0) return Fail(error, "no output buffer");
  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (!e.frame || !e.packet) return Fail(error, "out of memory");

  // Pictures.
  const AVCodec* vc = avcodec_find_encoder_by_name(vp8 ? "libvpx" : "ffv1");
  if (!vc) return Fail(error, "no picture encoder");
  e.video = avcodec_alloc_context3(vc);
  if (!e.video) return Fail(error, "out of memory");
  // The encoder, the scaler's output and each picture frame must all use this one format.
  const AVPixelFormat encoded = vp8 ? AV_PIX_FMT_YUV420P : (spec.alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0);
  e.video->width = int(spec.width);
  e.video->height = int(spec.height);
  e.video->pix_fmt = encoded;
  e.video->time_base = AVRational{1, int(spec.fps)};
  e.video->framerate = AVRational{int(spec.fps), 1};
  e.video->gop_size = int(spec.fps);
  e.video->thread_count = 1;
  if (vp8) {
    e.video->bit_rate = 2000000;
    av_opt_set(e.video->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(e.video->priv_data, "cpu-used", 8, 0);
  } else {
    e.video->level = 3;
  }
  // Must be set before the encoder opens, because opening it produces the setup data that is then
  // copied to the stream for the container's header.
  if (e.out->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.video, vc, nullptr) < 0) return Fail(error, "picture encoder refused the settings");
  e.videoStream = avformat_new_stream(e.out, nullptr);
  if (!e.videoStream || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0)
    return Fail(error, "no picture stream");
  e.videoStream->time_base = e.video->time_base;
  e.videoStream->avg_frame_rate = e.video->framerate;

  // Sound.
  if (spec.sound) {
    const AVCodec* ac = avcodec_find_encoder_by_name("libvorbis");
    if (!ac) return Fail(error, "no sound encoder");
    e.audio = avcodec_alloc_context3(ac);
    if (!e.audio) return Fail(error, "out of memory");
    e.audio->sample_rate = int(kRate);
    e.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&e.audio->ch_layout, &stereo);
    e.audio->bit_rate = 128000;
    e.audio->time_base = AVRational{1, int(kRate)};
    if (e.out->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.audio, ac, nullptr) < 0) return Fail(error, "sound encoder refused the settings");
    e.audioStream = avformat_new_stream(e.out, nullptr);
    if (!e.audioStream || avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
      return Fail(error, "no sound stream");
    e.audioStream->time_base = e.audio->time_base;
  }
  if (avformat_write_header(e.out, nullptr) < 0) return Fail(error, "header refused");

  e.scaler = sws_getContext(int(spec.width), int(spec.height), AV_PIX_FMT_BGRA, int(spec.width), int(spec.height),
                            encoded, SWS_POINT, nullptr, nullptr, nullptr);
  if (!e.scaler) return Fail(error, "no picture conversion");

  uint64_t samplesDone = 0;
  double phase = 0.0;
  // An encoder that sets frame_size expects that many samples in a frame; 0 leaves the number
  // open, and 1024 is used.
  const int chunk = e.audio && e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
  for (uint32_t i = 0; i < spec.frames; ++i) {
    // Drops the buffers and fields of the previous picture or sound frame; the encoder holds its
    // own references to what it still needs.
    av_frame_unref(e.frame);
    e.frame->format = encoded;
    e.frame->width = int(spec.width);
    e.frame->height = int(spec.height);
    if (av_frame_get_buffer(e.frame, 0) < 0) return Fail(error, "out of memory");
    const std::vector<uint8_t> picture = MoviePicture(spec, i);
    const uint8_t* src[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int srcPitch[4] = {int(spec.width * 4), 0, 0, 0};
    sws_scale(e.scaler, src, srcPitch, 0, int(spec.height), e.frame->data, e.frame->linesize);
    // With gapAfterFrame 4, gapSeconds 11 and 15 frames a second, frame 4 keeps stamp 4 and frame
    // 5 gets 5 + 165 = 170. Sound stamps are not shifted.
    e.frame->pts = int64_t(i) + (spec.gapAfterFrame >= 0 && int64_t(i) > spec.gapAfterFrame
                                     ? int64_t(spec.gapSeconds) * spec.fps
                                     : 0);
    if (!e.Encode(e.video, e.videoStream, e.frame)) return Fail(error, "picture encoding failed");

    // The sound up to the end of this picture, in the encoder's frame size.
    const uint64_t soundEnd = uint64_t(i + 1) * kRate / spec.fps;
    while (e.audio && samplesDone + uint64_t(chunk) <= soundEnd) {
      av_frame_unref(e.frame);
      e.frame->format = AV_SAMPLE_FMT_FLTP;
      e.frame->nb_samples = chunk;
      e.frame->sample_rate = int(kRate);
      av_channel_layout_copy(&e.frame->ch_layout, &e.audio->ch_layout);
      if (av_frame_get_buffer(e.frame, 0) < 0) return Fail(error, "out of memory");
      auto* left = reinterpret_cast<float*>(e.frame->data[0]);
      auto* right = reinterpret_cast<float*>(e.frame->data[1]);
      for (int n = 0; n < chunk; ++n) {
        const uint64_t at = samplesDone + uint64_t(n);
        // The running phase keeps the wave continuous when the pitch changes; a phase worked out
        // from the time alone could jump there.
        phase += 2.0 * M_PI * MovieTonePitch(uint32_t(at / kRate)) / kRate;
        left[n] = right[n] = float(0.5 * std::sin(phase));
      }
      e.frame->pts = int64_t(samplesDone);
      samplesDone += uint64_t(chunk);
      if (!e.Encode(e.audio, e.audioStream, e.frame)) return Fail(error, "sound encoding failed");
    }
  }
  // A null frame makes the encoder release the packets it holds back, which has to happen before
  // the trailer.
  if (!e.Encode(e.video, e.videoStream, nullptr)) return Fail(error, "picture flush failed");
  if (e.audio && !e.Encode(e.audio, e.audioStream, nullptr)) return Fail(error, "sound flush failed");
  if (av_write_trailer(e.out) < 0) return Fail(error, "trailer refused");
  uint8_t* data = nullptr;
  // Closing hands the buffer over to be freed below, and clearing pb stops ~Encoder from closing
  // it again.
  const int size = avio_close_dyn_buf(e.out->pb, &data);
  e.out->pb = nullptr;
  if (size > 0 && data) bytes.assign(data, data + size);
  av_free(data);
  return !bytes.empty() || Fail(error, "empty file");
}

bool AddDemoMovies(QvxWriter& writer, std::string& error) {
  // Encoding takes a moment: a process that writes the demo set many times
  // encodes the movies once.
  static std::mutex lock;
  static std::vector<uint8_t> movie;
  std::lock_guard<std::mutex> hold(lock);
  // BuildMovie fills movie only at its very end, so a failed build leaves it empty, the writer
  // untouched, and the next call tries again.
  if (movie.empty()) {
    MovieSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.fps = 15;
    spec.frames = 45;
    if (!BuildMovie(spec, movie, error)) return false;
  }
  // The demo has one movie; it stands for both.
  writer.AddAbsent();
  writer.AddAbsent();
  writer.Add(u"", u"Intro.webm", movie, false);
  writer.Add(u"", u"Attract.webm", movie, false);
  return true;
}

}  // namespace kit
