/*
 * Runs the SHA-256 compression on the x86 SHA instructions, together with the CPUID test that
 * decides whether it may run. The state is repacked from a..h order into the two registers the
 * instructions use. Each block is loaded as four byte-swapped word registers, and sixteen groups
 * of four rounds run while the schedule is extended in a rotating window of four registers. The
 * state is then unpacked back. On other architectures the test answers false, and the block
 * routine aborts.
 */
#include "net/sha256_x86.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstdlib>

namespace net {

#if defined(__i386__) || defined(__x86_64__)

bool ProcessorHasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 1 reports SSSE3 and SSE4.1 in ECX. Leaf 7, subleaf 0, reports SHA in EBX bit 29.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!ssse3 || !sse41) return false;
  // Leaf 7 can be missing on older processors; the call then fails and the answer is false.
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}

namespace {

#define QL_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Four rounds: the two rnds2 steps each take two of the four words.
QL_SHA_TARGET inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words, int group) {
  // _mm_load_si128 needs the table 16-byte aligned at each group of four constants.
  const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256Round + 4 * group));
  __m128i wk = _mm_add_epi32(words, k);
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  // The 0x0E shuffle moves the third and fourth words into the low lanes, where the second rnds2
  // reads them.
  wk = _mm_shuffle_epi32(wk, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
}

// The next four schedule words from the sixteen before them (w[t-16..t-1] in
// four registers, oldest first).
QL_SHA_TARGET inline __m128i NextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
  const __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
  return _mm_sha256msg2_epu32(t, w3);
}

}  // namespace

QL_SHA_TARGET void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count) {
  // The instructions keep the state as (A, B, E, F) and (C, D, G, H) with A
  // and C in the highest lanes.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  // Counting lanes from the high end, abef holds A B E F and cdgh holds C D G H, as the
  // instructions expect.
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (size_t n = 0; n < count; ++n, blocks += 64) {
    // These are kept for the feed-forward after the 64 rounds.
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      // The byte swap makes each word read big-endian, as LoadBE32 does in the portable code.
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
      FourRounds(abef, cdgh, w[i], i);
    }
#pragma GCC unroll 12
    for (int group = 4; group < 16; ++group) {
      // w[group & 3] holds the oldest four words and is overwritten with the new ones. At group 4
      // the call reads w[0] to w[3] and puts words 16 to 19 in w[0].
      const __m128i next = NextWords(w[group & 3], w[(group + 1) & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
      w[group & 3] = next;
      FourRounds(abef, cdgh, next, group);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  // These steps undo the repacking, so the state leaves in a..h order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

#undef QL_SHA_TARGET

#else

bool ProcessorHasShaExtensions() { return false; }
// Nothing calls this, since the test above answers false here.
void Sha256BlocksShaExtensions(uint32_t*, const uint8_t*, size_t) { std::abort(); }

#endif

}  // namespace net
