/*
 * Writes interleaved float samples as 16-bit sound, either a WAV whose header is built here or a
 * FLAC through libsndfile, to a path or to standard output. Samples pass through toPcm16 into one
 * shared buffer, which is handed on when full, at the end of a write to standard output, and at
 * close. Failures gather in failed_ and are reported by close(), which also puts the final sizes
 * into a WAV file's header.
 */
#include "platform/host/sound/sound_file_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>

namespace platform {

namespace {
constexpr int kBytesPerSample = 2;
constexpr uint32_t kHeaderBytes = 44;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
// A file takes the samples in large writes: the system's cost of a write is mostly per call and
// per page of cache it makes, and large writes get large pages.
constexpr std::size_t kBufferedSamples = 128 * 1024;

void put32(uint8_t* p, uint32_t v) {
  // Lowest byte first whatever the processor's order: 44100 (0xAC44) becomes 44 AC 00 00.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

SoundFormat soundFormatFor(const std::string& path) {
  // A path under five characters, such as "-", gives an empty ending and so WAV.
  std::string end = path.size() >= 5 ? path.substr(path.size() - 5) : "";
  for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
  return end == ".flac" ? SoundFormat::Flac : SoundFormat::Wav;
}

SoundFileWriter::SoundFileWriter(const std::string& path, int sampleRate, int channels, SoundFormat format)
    : sampleRate_(sampleRate), channels_(channels) {
  toStdout_ = path == "-";
  if (format == SoundFormat::Flac) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    flac_ = toStdout_ ? sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, 0) : sf_open(path.c_str(), SFM_WRITE, &info);
    return;
  }
  file_ = toStdout_ ? stdout : std::fopen(path.c_str(), "wb");
  // Standard output's header is never rewritten, so it claims the largest size from the start; a
  // file's zero is replaced in close().
  if (file_) writeHeader(toStdout_ ? uint32_t(kMaxDataBytes) : 0);
}

SoundFileWriter::~SoundFileWriter() { close(); }

void SoundFileWriter::writeHeader(uint32_t dataBytes) {
  uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // The RIFF size leaves out its own first 8 bytes: 1000 bytes of data give 1036. At kMaxDataBytes
  // the sum still fits 32 bits.
  put32(h + 4, dataBytes + kHeaderBytes - 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, uint16_t(channels_));
  put32(h + 24, uint32_t(sampleRate_));
  put32(h + 28, uint32_t(sampleRate_ * channels_ * kBytesPerSample));
  put16(h + 32, uint16_t(channels_ * kBytesPerSample));
  put16(h + 34, 16);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  put32(h + 40, dataBytes);
  if (std::fwrite(h, 1, kHeaderBytes, file_) != kHeaderBytes) failed_ = true;
}

void SoundFileWriter::write(const float* samples, std::size_t frames) {
  if ((!file_ && !flac_) || frames == 0) return;
  std::size_t count = frames * std::size_t(channels_);
  frames_ += frames;
  // Standard output gets the sound as it comes, for whoever reads it.
  const std::size_t room = toStdout_ ? count : kBufferedSamples / std::size_t(channels_) * std::size_t(channels_);
  if (pcm_.size() < room) pcm_.resize(room);
  while (count > 0) {
    // room is a multiple of the channel count (for 6 channels 131070, not 131072), so a flush
    // holds whole frames. For standard output room varies by call, but buffered_ is 0 on entry, so
    // the subtraction cannot wrap.
    std::size_t n = std::min(count, room - buffered_);
    toPcm16(samples, n, pcm_.data() + buffered_, levels_);
    buffered_ += n;
    samples += n;
    count -= n;
    if (buffered_ == room) flush();
  }
  if (toStdout_) flush();
}

// The samples gathered, into the file.
void SoundFileWriter::flush() {
  if (buffered_ == 0) return;
  const std::size_t count = buffered_;
  // Emptied before the write, so samples that fail are dropped, not retried by close().
  buffered_ = 0;
  if (flac_) {
    const auto frames = sf_count_t(count / std::size_t(channels_));
    if (sf_writef_short(flac_, pcm_.data(), frames) != frames) failed_ = true;
    return;
  }
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) pcm_[i] = int16_t((uint16_t(pcm_[i]) >> 8) | (uint16_t(pcm_[i]) << 8));
  }
  if (std::fwrite(pcm_.data(), kBytesPerSample, count, file_) != count) failed_ = true;
}

bool SoundFileWriter::close() {
  // Must precede the header rewrite, which moves the file position to the start.
  flush();
  if (flac_) {
    if (sf_close(flac_) != 0) failed_ = true;
    flac_ = nullptr;
    closed_ = true;
    return !failed_;
  }
  // A repeated close, as from the destructor, returns the first result; a file that never opened
  // gives false below.
  if (closed_) return !failed_;
  if (!file_) return false;
  uint64_t dataBytes = frames_ * uint64_t(channels_) * kBytesPerSample;
  if (dataBytes > kMaxDataBytes) failed_ = true;  // beyond what a WAV header can describe
  if (!toStdout_) {
    if (std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
    else writeHeader(uint32_t(std::min(dataBytes, kMaxDataBytes)));
  }
  if (toStdout_ ? std::fflush(file_) != 0 : std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  closed_ = true;
  return !failed_;
}

}  // namespace platform
