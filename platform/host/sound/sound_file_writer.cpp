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
constexpr std::size_t kFileBufferBytes = 256 * 1024;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

SoundFormat soundFormatFor(const std::string& path) {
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
  // A file takes the samples in large writes: the system's cost of a write is mostly per call
  // and per page of cache it makes, and large writes get large pages. Standard output keeps its
  // buffer, so that whoever reads it gets the sound as it comes.
  if (file_ && !toStdout_) {
    buffer_.resize(kFileBufferBytes);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  }
  if (file_) writeHeader(toStdout_ ? uint32_t(kMaxDataBytes) : 0);
}

SoundFileWriter::~SoundFileWriter() { close(); }

void SoundFileWriter::writeHeader(uint32_t dataBytes) {
  uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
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
  pcm_.resize(count);
  toPcm16(samples, count, pcm_.data(), levels_);
  frames_ += frames;
  if (flac_) {
    if (sf_writef_short(flac_, pcm_.data(), sf_count_t(frames)) != sf_count_t(frames)) failed_ = true;
    return;
  }
  if constexpr (std::endian::native != std::endian::little) {
    for (int16_t& s : pcm_) s = int16_t((uint16_t(s) >> 8) | (uint16_t(s) << 8));
  }
  if (std::fwrite(pcm_.data(), kBytesPerSample, count, file_) != count) failed_ = true;
}

bool SoundFileWriter::close() {
  if (flac_) {
    if (sf_close(flac_) != 0) failed_ = true;
    flac_ = nullptr;
    closed_ = true;
    return !failed_;
  }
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
