/*
 * Decodes a movie from a file range or from memory with FFmpeg, giving pictures on request and
 * sound as a by-product. Both open calls fill a ByteRange and hand over to OpenSource, which
 * builds the demuxer, decoders and resampler on top of ReadRange and SeekRange. DecodeFrame then
 * feeds packets until a picture is ready, queueing any sound it passes on the way. CopyFrame
 * converts the current picture to the caller's layout, and TakeSound empties the queue. Everything
 * lives in State, so Close or a new open releases it all.
 */
#include "platform/MovieDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr int kIoBufferSize = 32768;
// A file that hands over this many packets without a picture is treated as broken.
constexpr uint32_t kMaxPacketsPerPicture = 100000;

// The byte range the I/O context reads: a file's range or memory.
struct ByteRange {
  // Owned: State's destructor closes it.
  int fd = -1;
  // Borrowed, and when set it is read instead of fd.
  const uint8_t* memory = nullptr;
  uint64_t offset = 0;
  uint64_t size = 0;
  // Relative to offset and never above size, which keeps the subtraction in ReadRange from
  // wrapping.
  uint64_t position = 0;
};

int ReadRange(void* opaque, uint8_t* buffer, int wanted) {
  auto* r = static_cast<ByteRange*>(opaque);
  if (wanted <= 0) return 0;
  const uint64_t left = r->size - r->position;
  // FFmpeg expects AVERROR_EOF from a read callback at the end, not 0.
  if (left == 0) return AVERROR_EOF;
  const size_t n = size_t(left < uint64_t(wanted) ? left : uint64_t(wanted));
  if (r->memory) {
    std::memcpy(buffer, r->memory + r->position, n);
  } else {
    // pread takes an absolute place and leaves the descriptor's own position alone. With offset
    // 1000, size 50 and position 40, a request for 32768 bytes reads 10 bytes at 1040.
    const ssize_t got = pread(r->fd, buffer, n, off_t(r->offset + r->position));
    if (got <= 0) return got == 0 ? AVERROR_EOF : AVERROR(EIO);
    r->position += uint64_t(got);
    return int(got);
  }
  r->position += n;
  return int(n);
}

int64_t SeekRange(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<ByteRange*>(opaque);
  // FFmpeg asks for the total size this way; the position must not move.
  if (whence & AVSEEK_SIZE) return int64_t(r->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(r->position); break;
    case SEEK_END: base = int64_t(r->size); break;
    default: return -1;
  }
  // base is never negative here, so this test cannot overflow itself and it keeps the sum below
  // from overflowing. Going exactly to the end is allowed: with size 500, SEEK_END and -100 lead
  // to 400, and SEEK_END and 0 to 500.
  if (offset > INT64_MAX - base) return -1;
  const int64_t to = base + offset;
  if (to < 0 || uint64_t(to) > r->size) return -1;
  r->position = uint64_t(to);
  return to;
}

// The pixel layout swscale writes for a texture format, or NONE where this
// file packs the pixels itself from BGRA (16-bit layouts: packed by plain
// truncation so that a picture's pixels arrive exactly, never dithered).
AVPixelFormat ScaledLayout(uint32_t format) {
  switch (format) {
    case 20: return AV_PIX_FMT_BGR24;
    case 21: return AV_PIX_FMT_BGRA;
    case 22: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

// Each channel keeps its highest bits. In format 23 pure red is 31 << 11 = 0xF800; format 24
// always sets the top bit, while 25 sets it for an alpha of 128 or more. In format 26 the bytes a
// 0xFF, r 0x80, g 0x40, b 0x10 give 0xF841. Other formats would also take the last case, but
// CopyFrame has refused them by then.
uint16_t Pack(uint32_t format, const uint8_t* bgra) {
  const uint32_t b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3];
  switch (format) {
    case 23: return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    case 24: return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case 25: return uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    default: return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));  // 26
  }
}

bool FormatHasAlpha(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

}  // namespace

// Owns every FFmpeg object of an open movie. A failed open may leave members null, which the
// FFmpeg free functions accept, so one destructor serves complete and partial states.
struct MovieDecoder::State {
  ByteRange range;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  SwrContext* resampler = nullptr;
  // Mutable because CopyFrame is const yet keeps its converter and scratch picture for the next
  // call.
  mutable SwsContext* scaler = nullptr;
  mutable AVPixelFormat scalerTarget = AV_PIX_FMT_NONE;
  mutable std::vector<uint8_t> bgra;
  AVFrame* frame = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  bool haveFrame = false;
  bool inputDrained = false;  // the file is read to its end; the decoder is being flushed
  bool videoDrained = false;
  std::deque<int16_t> sound;  // interleaved left, right
  std::vector<int16_t> soundScratch;

  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_packet_free(&packet);
    av_frame_free(&soundFrame);
    av_frame_free(&frame);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    // The demuxer goes before the I/O context it reads through, and the descriptor goes last. With
    // a custom I/O context FFmpeg leaves pb to its owner.
    if (format) avformat_close_input(&format);
    if (io) {
      // Freed through io, since FFmpeg may have replaced the buffer that was first handed over.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (range.fd >= 0) ::close(range.fd);
  }
};

// Defined here, after State, because destroying s_ needs the complete type.
MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::IsOpen() const { return s_ != nullptr; }
void MovieDecoder::Close() { s_.reset(); }

bool MovieDecoder::OpenFileRange(const char* path, uint64_t offset, uint64_t size) {
  Close();
  if (!path) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  s_ = std::make_unique<State>();
  // Handed to State before any check, so that Close also closes the descriptor when the open
  // fails.
  s_->range.fd = fd;
  s_->range.offset = offset;
  s_->range.size = size;
  // The range must lie inside the file.
  const off_t end = lseek(fd, 0, SEEK_END);
  // Subtracting instead of adding offset and size avoids a wrap: with a file of 1000 bytes and
  // offset 900, a size of 200 is refused because 200 > 100.
  if (end < 0 || offset > uint64_t(end) || size > uint64_t(end) - offset || !OpenSource()) {
    Close();
    return false;
  }
  return true;
}

bool MovieDecoder::OpenMemory(const uint8_t* data, uint64_t size) {
  Close();
  if (!data && size != 0) return false;
  s_ = std::make_unique<State>();
  // The bytes are not copied: they must stay valid and unchanged until the movie is closed or
  // another is opened.
  s_->range.memory = data;
  s_->range.size = size;
  if (!OpenSource()) {
    Close();
    return false;
  }
  return true;
}

// Needs s_ with its range filled in. On failure it simply returns, leaving what it has built for
// the caller's Close to free.
bool MovieDecoder::OpenSource() {
  static const bool quiet = [] {
    // The log level is global to the process, so setting it once is enough.
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  State& s = *s_;
  if (s.range.size == 0) return false;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return false;
  s.io = avio_alloc_context(buffer, kIoBufferSize, 0, &s.range, &ReadRange, nullptr, &SeekRange);
  if (!s.io) {
    // Until the I/O context exists nothing else owns the buffer.
    av_free(buffer);
    return false;
  }
  s.format = avformat_alloc_context();
  if (!s.format) return false;
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // No file name is given: the data comes through pb and the container type is found by probing.
  if (avformat_open_input(&s.format, nullptr, nullptr, nullptr) < 0) {
    s.format = nullptr;  // freed by the failed open
    return false;
  }
  if (avformat_find_stream_info(s.format, nullptr) < 0) return false;

  s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.videoStream < 0) return false;
  const AVCodecParameters* vp = s.format->streams[s.videoStream]->codecpar;
  if (vp->width <= 0 || vp->height <= 0 || uint32_t(vp->width) > kMaxSide || uint32_t(vp->height) > kMaxSide)
    return false;
  const AVCodec* vc = avcodec_find_decoder(vp->codec_id);
  if (!vc) return false;
  s.video = avcodec_alloc_context3(vc);
  if (!s.video || avcodec_parameters_to_context(s.video, vp) < 0) return false;
  // Decoding stays on the calling thread.
  s.video->thread_count = 1;
  if (avcodec_open2(s.video, vc, nullptr) < 0) return false;

  // Passing the picture stream makes FFmpeg prefer sound that belongs to the same program.
  s.audioStream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, s.videoStream, nullptr, 0);
  if (s.audioStream >= 0) {
    const AVCodecParameters* ap = s.format->streams[s.audioStream]->codecpar;
    const AVCodec* ac = avcodec_find_decoder(ap->codec_id);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Each step runs only when the one before succeeded, and one failure anywhere leads to the
    // common cleanup below.
    bool ok = ac != nullptr;
    if (ok) ok = (s.audio = avcodec_alloc_context3(ac)) != nullptr;
    if (ok) ok = avcodec_parameters_to_context(s.audio, ap) >= 0;
    if (ok) {
      s.audio->thread_count = 1;
      ok = avcodec_open2(s.audio, ac, nullptr) >= 0 && s.audio->sample_rate > 0 && s.audio->ch_layout.nb_channels > 0;
    }
    // Whatever the source holds, the queue receives interleaved 16-bit stereo at 44100 Hz.
    if (ok)
      ok = swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, 44100, &s.audio->ch_layout,
                               s.audio->sample_fmt, s.audio->sample_rate, 0, nullptr) >= 0 &&
           swr_init(s.resampler) >= 0;
    if (!ok) {  // a movie whose sound cannot be decoded plays silent
      swr_free(&s.resampler);
      avcodec_free_context(&s.audio);
      s.audioStream = -1;
    }
  }
  s.frame = av_frame_alloc();
  s.soundFrame = av_frame_alloc();
  s.packet = av_packet_alloc();
  return s.frame && s.soundFrame && s.packet;
}

uint32_t MovieDecoder::Width() const { return s_ ? uint32_t(s_->video->width) : 0; }
uint32_t MovieDecoder::Height() const { return s_ ? uint32_t(s_->video->height) : 0; }
bool MovieDecoder::HasSound() const { return s_ && s_->audioStream >= 0; }

bool MovieDecoder::HasAlpha() const { return s_ && FormatHasAlpha(s_->video->pix_fmt); }

int64_t MovieDecoder::FrameCount() const {
  if (!s_) return -1;
  const int64_t n = s_->format->streams[s_->videoStream]->nb_frames;
  // A container that does not state its count leaves nb_frames at 0, reported as -1 for unknown.
  return n > 0 ? n : -1;
}

uint32_t MovieDecoder::FrameDurationMs() const {
  if (!s_) return 66;
  const AVStream* st = s_->format->streams[s_->videoStream];
  AVRational rate = st->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return 66;
  // The result is cut to whole milliseconds: 25/1 gives 40, and 30000/1001 gives 1001000 / 30000 =
  // 33. A rate above 1000 per second would give 0 and falls back to 66, as does a duration of 10
  // seconds or more.
  const int64_t ms = int64_t(rate.den) * 1000 / rate.num;
  return ms > 0 && ms < 10000 ? uint32_t(ms) : 66;
}

bool MovieDecoder::HasFrame() const { return s_ && s_->haveFrame; }

namespace {

// Resamples a decoded sound frame onto the queue.
void QueueSound(SwrContext* swr, const AVFrame* f, std::vector<int16_t>& scratch, std::deque<int16_t>& queue) {
  // This is an upper bound that includes samples the resampler still holds; swr_convert returns
  // the true number.
  const int out = swr_get_out_samples(swr, f->nb_samples);
  if (out <= 0) return;
  scratch.resize(size_t(out) * 2);
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
  const int got = swr_convert(swr, dst, out, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (got <= 0) return;
  // The limit counts left and right pairs, the queue single samples, hence the factor 2. When the
  // queue is full the newest sound is dropped, always in whole pairs, so the channels cannot swap.
  const size_t capacity = size_t(MovieDecoder::kMaxQueuedSound) * 2;
  const size_t room = queue.size() < capacity ? capacity - queue.size() : 0;
  const size_t n = std::min(size_t(got) * 2, room);
  queue.insert(queue.end(), scratch.begin(), scratch.begin() + ptrdiff_t(n));
}

}  // namespace

// Asks the decoder for a picture first and reads another packet only when it wants more input,
// since one packet may yield no picture or several. timeMs stays -1 when the picture has no
// timestamp.
MovieDecoder::Result MovieDecoder::DecodeFrame(int64_t& timeMs) {
  timeMs = -1;
  if (!s_) return Result::Error;
  State& s = *s_;
  for (uint32_t packets = 0; packets < kMaxPacketsPerPicture; ++packets) {
    const int r = avcodec_receive_frame(s.video, s.frame);
    if (r == 0) {
      s.haveFrame = true;
      const int64_t pts = s.frame->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const AVRational tb = s.format->streams[s.videoStream]->time_base;
        // A timestamp of 3003 in units of 1/90000 second becomes 33 ms.
        timeMs = av_rescale_q(pts, tb, AVRational{1, 1000});
      }
      return Result::Frame;
    }
    if (r == AVERROR_EOF) return Result::End;
    if (r != AVERROR(EAGAIN)) return Result::Error;
    if (s.inputDrained) return Result::End;

    const int read = av_read_frame(s.format, s.packet);
    if (read < 0) {
      // A read that fails once the input has reached its end counts as the end of the movie, so a
      // cut-off file still gives its last pictures.
      if (read != AVERROR_EOF && !(s.io && s.io->eof_reached)) return Result::Error;
      s.inputDrained = true;
      // A null packet starts the flush: the decoder hands out the pictures it held back for
      // reordering on the next turns, then reports AVERROR_EOF.
      if (avcodec_send_packet(s.video, nullptr) < 0) return Result::End;
      continue;
    }
    if (s.packet->stream_index == s.videoStream) {
      const int sent = avcodec_send_packet(s.video, s.packet);
      // The decoder keeps its own reference to the data, so the packet can be released whatever
      // the outcome.
      av_packet_unref(s.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return Result::Error;
    } else if (s.packet->stream_index == s.audioStream && s.audio) {
      // Damaged sound is skipped; the pictures go on.
      if (avcodec_send_packet(s.audio, s.packet) >= 0) {
        while (avcodec_receive_frame(s.audio, s.soundFrame) == 0) {
          QueueSound(s.resampler, s.soundFrame, s.soundScratch, s.sound);
          av_frame_unref(s.soundFrame);
        }
      }
      av_packet_unref(s.packet);
    } else {
      av_packet_unref(s.packet);
    }
  }
  return Result::Error;
}

uint32_t MovieDecoder::BytesPerPixel(uint32_t format) {
  switch (format) {
    case 20: return 3;
    case 21: case 22: return 4;
    case 23: case 24: case 25: case 26: return 2;
    default: return 0;
  }
}

bool MovieDecoder::CopyFrame(uint32_t format, uint8_t* bits, uint32_t pitch, uint32_t rows) const {
  if (!s_ || !s_->haveFrame || !bits) return false;
  const State& s = *s_;
  const uint32_t bpp = BytesPerPixel(format);
  // The frame's own size is used, as it can differ from the size the stream announced.
  const uint32_t w = uint32_t(s.frame->width), h = uint32_t(s.frame->height);
  // The product is taken in 64 bits so that a wide picture cannot wrap it and pass with too small
  // a pitch.
  if (bpp == 0 || w == 0 || h == 0 || rows < h || uint64_t(pitch) < uint64_t(w) * bpp) return false;
  const AVPixelFormat scaled = ScaledLayout(format);
  const AVPixelFormat target = scaled == AV_PIX_FMT_NONE ? AV_PIX_FMT_BGRA : scaled;
  // Reuses the converter while size and layouts stay the same, and otherwise frees it and returns
  // a new one, so the result must be stored back. Source and target have equal sides: only the
  // pixel layout changes.
  s.scaler = sws_getCachedContext(s.scaler, int(w), int(h), AVPixelFormat(s.frame->format), int(w), int(h), target,
                                  SWS_POINT, nullptr, nullptr, nullptr);
  if (!s.scaler) return false;
  if (scaled != AV_PIX_FMT_NONE) {
    uint8_t* dst[4] = {bits, nullptr, nullptr, nullptr};
    int dstPitch[4] = {int(pitch), 0, 0, 0};
    return sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, int(h), dst, dstPitch) == int(h);
  }
  s.bgra.resize(size_t(w) * h * 4);
  uint8_t* dst[4] = {s.bgra.data(), nullptr, nullptr, nullptr};
  int dstPitch[4] = {int(w * 4), 0, 0, 0};
  if (sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, int(h), dst, dstPitch) != int(h)) return false;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* from = s.bgra.data() + size_t(y) * w * 4;
    uint8_t* to = bits + size_t(y) * pitch;
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t v = Pack(format, from + x * 4);
      // The low byte goes first whatever the host's byte order: 0xF800 is stored as 00 F8. Bytes
      // between the end of a row and the pitch are left alone.
      to[x * 2] = uint8_t(v);
      to[x * 2 + 1] = uint8_t(v >> 8);
    }
  }
  return true;
}

uint32_t MovieDecoder::QueuedSoundFrames() const { return s_ ? uint32_t(s_->sound.size() / 2) : 0; }

uint32_t MovieDecoder::TakeSound(int16_t* out, uint32_t frames) {
  if (!s_ || !out) return 0;
  // out needs room for two samples per frame asked for. A short queue gives fewer frames, and an
  // empty one gives 0.
  const uint32_t n = std::min(frames, QueuedSoundFrames());
  std::copy_n(s_->sound.begin(), size_t(n) * 2, out);
  s_->sound.erase(s_->sound.begin(), s_->sound.begin() + ptrdiff_t(n) * 2);
  return n;
}

}  // namespace platform
