/*
 * Encodes samples pulled from a callback into an Ogg Vorbis file held in memory. Samples go in by
 * blocks, the encoder turns them into packets, and the Ogg stream groups the packets into pages
 * appended to one byte vector. The loop runs until a page with the end-of-stream flag comes out;
 * that flag can be cleared afterwards.
 */
#include "tools/lib/oggenc.h"

#include <algorithm>
#include <string>

#include <vorbis/vorbisenc.h>

std::vector<uint8_t> EncodeOggFixture(int channels, int rate, int frames, float quality,
                                      float (*signal)(int frame, int channel), const TOggFixtureShape& shape) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (shape.comment_bytes) {
    std::string tag = "COMMENT=" + std::string(shape.comment_bytes, 'c');
    vorbis_comment_add(&vc, tag.c_str());
  }
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, shape.serial);
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  // The three header packets precede the audio, and the flush below closes their pages so that
  // audio starts on a fresh one.
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  std::vector<uint8_t> out;
  ogg_page og;
  size_t last_page = 0;
  auto put = [&](const ogg_page& p) {
    // Remembers where the newest page starts, so that the end flag can be cleared there after the
    // loop.
    last_page = out.size();
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put(og);
  int done = 0;
  bool eos = false;
  while (!eos) {
    // With 2500 frames the blocks hold 1024, 1024 and 452; the next round gets n = 0 and signals
    // the end.
    int n = std::min(1024, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) buf[c][i] = signal(done + i, c);
      }
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        for (;;) {
          const int got = shape.page_per_packet ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og);
          if (!got) break;
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!shape.end_mark && !out.empty()) {
    // Clear the flag and mend the page's checksum (computed with the field zero).
    const int segments = out[last_page + 26];
    // The lacing bytes from offset 27 add up to the body length: two of them, 255 and 10, mean a
    // 29-byte header and a 265-byte body.
    long body = 0;
    for (int i = 0; i < segments; ++i) body += out[last_page + 27 + i];
    ogg_page p;
    p.header = out.data() + last_page;
    p.header_len = 27 + segments;
    p.body = p.header + p.header_len;
    p.body_len = body;
    out[last_page + 5] &= static_cast<uint8_t>(~4);
    ogg_page_checksum_set(&p);
  }
  return out;
}
