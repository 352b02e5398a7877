/*
 * Makes small mono sound files of a wanted length for tests, without any sample files on disk. The
 * WAV and Ogg writers share a 440 Hz sine, which one stores as 16-bit samples behind a handwritten
 * header and the other passes through the Vorbis encoder. The MP3 writer needs no encoder: it
 * repeats one hand-built silent frame.
 */
#include "support/audio_files.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

// Low byte first, as WAV fields require, whatever the byte order of the host.
void Put16(std::ofstream& out, std::uint16_t v) {
  char b[2] = {char(v & 0xFF), char(v >> 8)};
  out.write(b, 2);
}
void Put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

std::vector<float> Tone(int ms, int rate) {
  // The product is taken in 64 bits because rate * ms soon passes the range of int: 60000 ms at
  // 44100 Hz is 2,646,000,000. Part samples are dropped, so 10 ms at 44100 Hz gives 441.
  std::vector<float> samples(static_cast<std::size_t>(std::int64_t(rate) * ms / 1000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / float(rate));
  }
  return samples;
}

void WritePages(std::ofstream& out, ogg_page& page) {
  out.write(reinterpret_cast<const char*>(page.header), page.header_len);
  out.write(reinterpret_cast<const char*>(page.body), page.body_len);
}

}  // namespace

void WriteWav(const std::filesystem::path& file, int ms, int rate) {
  std::vector<float> tone = Tone(ms, rate);
  std::ofstream out(file, std::ios::binary);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(tone.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's head make 36, then the samples.
  Put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<std::uint32_t>(rate));
  Put32(out, static_cast<std::uint32_t>(rate * 2));
  Put16(out, 2);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, dataBytes);
  // The float goes to a signed value first and only then to unsigned, which keeps the two's
  // complement bits of negative samples.
  for (float s : tone) Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0f)));
}

void WriteOgg(const std::filesystem::path& file, int ms) {
  const int rate = 44100;
  std::vector<float> tone = Tone(ms, rate);
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.3f) != 0) throw std::runtime_error("vorbis encoder");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);

  std::ofstream out(file, std::ios::binary);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) WritePages(out, page);

  std::size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const std::size_t chunk = 1024;
    std::size_t n = std::min(chunk, tone.size() - pos);
    if (n == 0) {
      // A count of zero tells the encoder that the input has ended, so that it marks its last
      // packet as the end of the stream.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) buffer[0][i] = tone[pos + i];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    // One chunk of input can yield no block or several, so blocks, packets and pages are each
    // drained before more samples go in.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          WritePages(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // After the end of input, whatever still waits in an unfilled page is forced out, and the loop
    // ends even if no page carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) {
        WritePages(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // vorbis_info_clear comes last because the encoder state refers to the info structure.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

void WriteMp3(const std::filesystem::path& file, int ms) {
  // Each frame: a header, 17 bytes of zero side information (no Huffman
  // data, gain 0) and zero padding: 1152 samples of silence.
  const int frameBytes = 144 * 128000 / 44100;  // 417, no padding bit
  // A frame holds 1152 samples, so 1000 ms gives 38 frames. Very short lengths are raised to 8
  // frames.
  const int frames = std::max(8, ms * 44100 / 1152 / 1000);
  std::ofstream out(file, std::ios::binary);
  std::vector<char> frame(static_cast<std::size_t>(frameBytes), 0);
  frame[0] = char(0xFF);
  frame[1] = char(0xFB);  // MPEG-1, Layer III, no CRC
  frame[2] = char(0x90);  // 128 kbit/s, 44.1 kHz
  frame[3] = char(0xC0);  // mono
  for (int i = 0; i < frames; ++i) out.write(frame.data(), frameBytes);
}

}  // namespace testsupport
