#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvadel {

// The position of the first of `size` bytes that is `a`, `b`, `c` or `d`,
// or `size` when none is. Sixteen bytes at a time where the processor allows,
// so that a short line costs one pass instead of one search per byte value;
// otherwise a byte at a time.
inline std::size_t findFirstOf(const char* bytes, std::size_t size, char a, char b, char c,
                               char d) {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi8(a);
  const __m128i wantB = _mm_set1_epi8(b);
  const __m128i wantC = _mm_set1_epi8(c);
  const __m128i wantD = _mm_set1_epi8(d);
  for (; at + 16 <= size; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, wantA), _mm_cmpeq_epi8(chunk, wantB)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, wantC), _mm_cmpeq_epi8(chunk, wantD)));
    if (const int mask = _mm_movemask_epi8(found); mask != 0) {
      return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; at < size; ++at) {
    if (bytes[at] == a || bytes[at] == b || bytes[at] == c || bytes[at] == d) return at;
  }
  return size;
}

}  // namespace sorvadel
