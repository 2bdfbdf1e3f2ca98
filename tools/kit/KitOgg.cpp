/*
 * Encodes 16-bit samples to Ogg Vorbis in memory, and repeats a finished stream under new serial
 * numbers. In EncodeOgg the samples become analysis blocks, the blocks packets and the packets
 * pages, which Append copies out. ChainOgg works on whole pages without decoding them, so it can
 * take EncodeOgg's output directly.
 */
#include "tools/kit/KitOgg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace kit {

namespace {

// An ogg_page only points into libogg's own buffers, which later calls reuse, so both parts are
// copied at once.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

bool EncodeOgg(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, float quality,
               int32_t serial, std::vector<uint8_t>& out) {
  out.clear();
  // Zero channels would divide by zero in the frame count below.
  if (channels == 0) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushing forces out the part-filled page, so the three headers end on a page boundary and the
  // audio starts on a fresh page, as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

  // Samples that do not fill a whole frame are dropped: 7 samples in 2 channels give 3 frames.
  const size_t frames = samples.size() / channels;
  const size_t chunk = 1024;
  // Makes one pass more than the data needs: 2500 frames give 1024, 1024, 452 and then 0. The pass
  // with 0 tells the encoder that the input has ended, and the loop leaves only after draining its
  // last blocks.
  for (size_t first = 0;; first += chunk) {
    const size_t n = first < frames ? std::min(chunk, frames - first) : 0;
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (uint16_t c = 0; c < channels; ++c) buffer[c][i] = samples[(first + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // No packet is taken here, because the bitrate calls below deliver it.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) Append(out, page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);
  // Torn down in reverse order; the info goes last because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

bool ChainOgg(const std::vector<uint8_t>& stream, uint32_t copies, int32_t firstSerial, std::vector<uint8_t>& out) {
  out.clear();
  // The stream's pages, each header copied so its serial can change.
  std::vector<std::vector<uint8_t>> headers, bodies;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* into = ogg_sync_buffer(&sync, static_cast<long>(stream.size()));
  std::copy(stream.begin(), stream.end(), into);
  ogg_sync_wrote(&sync, static_cast<long>(stream.size()));
  ogg_page page;
  size_t used = 0;
  for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
    // A negative result means bytes were skipped in search of a page. They are missing from used,
    // so the size check below fails, as it does for a cut-off last page.
    if (r < 0) break;
    headers.emplace_back(page.header, page.header + page.header_len);
    bodies.emplace_back(page.body, page.body + page.body_len);
    used += size_t(page.header_len) + size_t(page.body_len);
  }
  ogg_sync_clear(&sync);
  if (headers.empty() || used != stream.size()) return false;
  for (uint32_t copy = 0; copy < copies; ++copy) {
    const uint32_t serial = static_cast<uint32_t>(firstSerial) + copy;
    for (size_t i = 0; i < headers.size(); ++i) {
      std::vector<uint8_t> header = headers[i];
      // Bytes 14 to 17 of an Ogg page header hold the serial, lowest byte first.
      for (int b = 0; b < 4; ++b) header[14 + b] = static_cast<uint8_t>(serial >> (8 * b));
      std::vector<uint8_t> body = bodies[i];
      ogg_page p{header.data(), static_cast<long>(header.size()), body.data(), static_cast<long>(body.size())};
      // The checksum covers the header, so it has to be renewed after the serial changes, or
      // readers reject the page.
      ogg_page_checksum_set(&p);
      Append(out, p);
    }
  }
  return true;
}

}  // namespace kit
