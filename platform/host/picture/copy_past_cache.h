// Copies into memory that another core or process reads next (the window's shared image, a
// picture slot the window thread takes): stored past the cache, so that each line is not fetched
// here first only to be handed over. Before the memory is handed on, finishStreamedCopies()
// makes the streamed stores seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

inline void copyPastCache(const void* from, void* to, std::size_t bytes) {
  const auto* src = static_cast<const uint8_t*>(from);
  auto* dst = static_cast<uint8_t*>(to);
#if defined(__SSE2__)
  std::size_t i = 0;
  for (; i < bytes && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
  for (; i + 16 <= bytes; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  }
  for (; i < bytes; ++i) dst[i] = src[i];
#else
  std::memcpy(dst, src, bytes);
#endif
}

inline void finishStreamedCopies() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace platform
