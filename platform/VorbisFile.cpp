/*
 * Decodes an Ogg Vorbis stream whose bytes come from a VorbisSource. Open hands vorbisfile four
 * callbacks that forward to that source, Read and the seeks then work on the decoder state it
 * built, and Clear ends that state. The open_ flag guards it: outside a successful Open and the
 * next Clear, reads fail and times are 0.
 */
#include "platform/VorbisFile.h"

#include <vorbis/vorbisfile.h>

namespace platform {

struct VorbisFile::State {
  OggVorbis_File file;
};

namespace {

size_t ReadCb(void* dst, size_t size, size_t count, void* source) {
  return static_cast<VorbisSource*>(source)->SourceRead(dst, size, count);
}
int SeekCb(void* source, ogg_int64_t offset, int whence) {
  return static_cast<VorbisSource*>(source)->SourceSeek(offset, whence);
}
int CloseCb(void* source) { return static_cast<VorbisSource*>(source)->SourceClose(); }
long TellCb(void* source) { return static_cast<VorbisSource*>(source)->SourceTell(); }

}  // namespace

VorbisFile::VorbisFile() : state_(std::make_unique<State>()) {}
VorbisFile::~VorbisFile() { Clear(); }

bool VorbisFile::Open(VorbisSource* source) {
  Clear();
  const ov_callbacks callbacks = {ReadCb, SeekCb, CloseCb, TellCb};
  // When this open fails, vorbisfile does not call the close callback, so the source is still open
  // and its owner must close it.
  if (ov_open_callbacks(source, &state_->file, nullptr, 0, callbacks) != 0) return false;
  open_ = true;
  const vorbis_info* info = ov_info(&state_->file, -1);
  if (info == nullptr) {
    // The stream did open here, so Clear runs ov_clear, which closes the source before false is
    // returned.
    Clear();
    return false;
  }
  channels_ = info->channels;
  rate_ = info->rate;
  // After opening a chained file, vorbisfile may be left in its last link;
  // playing starts at the first.
  if (ov_seekable(&state_->file) && ov_streams(&state_->file) > 1) ov_raw_seek(&state_->file, 0);
  return true;
}

void VorbisFile::Clear() {
  if (open_) ov_clear(&state_->file);
  open_ = false;
  channels_ = 0;
  rate_ = 0;
}

long VorbisFile::Read(void* dst, int bytes, int& channels, long& rate) {
  if (!open_) return -1;
  // One call may give fewer bytes than asked even in mid-stream, so a caller repeats it to fill a
  // buffer.
  const long got = ov_read(&state_->file, static_cast<char*>(dst), bytes, 0, 2, 1, nullptr);
  // The link the bytes came from is the current one.
  const vorbis_info* info = ov_info(&state_->file, -1);
  channels = info ? info->channels : 0;
  rate = info ? info->rate : 0;
  if (got == OV_HOLE) return kHole;
  return got;
}

bool VorbisFile::RawSeek(int64_t position) { return open_ && ov_raw_seek(&state_->file, position) == 0; }
bool VorbisFile::TimeSeek(double seconds) { return open_ && ov_time_seek(&state_->file, seconds) == 0; }
double VorbisFile::TimeTotal() {
  if (!open_) return 0.0;
  const double t = ov_time_total(&state_->file, -1);
  // A stream without a known length, such as an unseekable one, gives a negative code here,
  // reported as 0.
  return t < 0.0 ? 0.0 : t;
}
double VorbisFile::TimeTell() {
  if (!open_) return 0.0;
  const double t = ov_time_tell(&state_->file);
  return t < 0.0 ? 0.0 : t;
}

}  // namespace platform
