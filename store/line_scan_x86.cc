// The kernels of x86-64 processors: sixteen bytes at a time with SSE2, which
// every one has, thirty-two at a time with AVX2 and the whole block at once
// with AVX-512 where the processor has them.
#include <immintrin.h>

#include "store/line_scan.h"

namespace kestrel {

namespace {

// takeBlock with the bits gathered by PEXT, for the kernels of processors that have it.
[[gnu::target("popcnt,bmi,bmi2"), gnu::always_inline]] inline std::size_t takeBlockBmi2(
    ScanCursor& cursor, const BlockMasks& block, LineScan& scan, std::uint64_t* ends,
    bool& broken) {
  const bool crlf = scan.lineEnds == LineEnds::kCrLf;
  std::uint64_t separators = 0;
  if (!findSeparators(cursor, block, crlf, separators)) {
    broken = true;
    return 0;
  }
  const std::uint64_t lineEnds = lineEndsOf(block, crlf);
  const std::uint64_t ranks = _pext_u64(separators, lineEnds);
  const std::uint64_t shortOnes =
      _pext_u64(shortRanks(cursor, ranks, lineEnds, scan.columnCount), ranks);
  return takeSeparators(cursor, block, separators, shortOnes, scan, ends);
}

std::uint64_t maskOf16(__m128i bytes, __m128i value) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, value)));
}

std::size_t scanLinesSse2(LineScan& scan, std::uint64_t* ends, std::size_t room) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ad = _mm_set1_epi8(static_cast<char>(0xAD));
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  ScanCursor cursor = scan.cursor;
  bool broken = false;
  std::size_t count = 0;
  while (!broken && scan.size - cursor.at >= 64 && room - count >= kMostEndsPerBlock) {
    __builtin_prefetch(scan.data + cursor.at + kPrefetchAhead);
    BlockMasks block{0, 0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.data + cursor.at + 16 * part));
      const int shift = 16 * part;
      block.returns |= maskOf16(bytes, cr) << shift;
      block.feeds |= maskOf16(bytes, lf) << shift;
      block.hyphens |= maskOf16(bytes, ad) << shift;
      block.leads |= maskOf16(bytes, c2) << shift;
      block.high |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)))
                    << shift;
    }
    count += takeBlock(cursor, block, scan, ends + count, broken);
  }
  scan.cursor = cursor;
  scan.broken = broken;
  if (!broken && !scan.more && scan.size - cursor.at < 64 && room - count >= kMostEndsPerBlock) {
    count += takeLastBlock(scan, ends + count);
  }
  return count;
}

// The two halves' masks, the first half in the low 32 bits.
std::uint64_t joinHalves(int low, int high) {
  return static_cast<std::uint32_t>(low) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
}

[[gnu::target("avx2,popcnt,bmi,bmi2")]] std::size_t scanLinesAvx2(LineScan& scan,
                                                                  std::uint64_t* ends,
                                                                  std::size_t room) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i ad = _mm256_set1_epi8(static_cast<char>(0xAD));
  const __m256i c2 = _mm256_set1_epi8(static_cast<char>(0xC2));
  ScanCursor cursor = scan.cursor;
  bool broken = false;
  std::size_t count = 0;
  while (!broken && scan.size - cursor.at >= 64 && room - count >= kMostEndsPerBlock) {
    const char* data = scan.data + cursor.at;
    __builtin_prefetch(data + kPrefetchAhead);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    const BlockMasks block{
        joinHalves(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)),
                   _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr))),
        joinHalves(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)),
                   _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf))),
        joinHalves(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, ad)),
                   _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, ad))),
        joinHalves(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, c2)),
                   _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, c2))),
        joinHalves(_mm256_movemask_epi8(low), _mm256_movemask_epi8(high)),
    };
    count += takeBlockBmi2(cursor, block, scan, ends + count, broken);
  }
  scan.cursor = cursor;
  scan.broken = broken;
  if (!broken && !scan.more && scan.size - cursor.at < 64 && room - count >= kMostEndsPerBlock) {
    count += takeLastBlock(scan, ends + count);
  }
  return count;
}

// AVX-512 compares give the block's masks directly, one instruction each.
[[gnu::target("avx512f,avx512bw,popcnt,bmi,bmi2")]] std::size_t scanLinesAvx512(LineScan& scan,
                                                                                std::uint64_t* ends,
                                                                                std::size_t room) {
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i ad = _mm512_set1_epi8(static_cast<char>(0xAD));
  const __m512i c2 = _mm512_set1_epi8(static_cast<char>(0xC2));
  ScanCursor cursor = scan.cursor;
  bool broken = false;
  std::size_t count = 0;
  while (!broken && scan.size - cursor.at >= 64 && room - count >= kMostEndsPerBlock) {
    const char* data = scan.data + cursor.at;
    __builtin_prefetch(data + kPrefetchAhead);
    const __m512i bytes = _mm512_loadu_si512(data);
    const BlockMasks block{
        _mm512_cmpeq_epi8_mask(bytes, cr), _mm512_cmpeq_epi8_mask(bytes, lf),
        _mm512_cmpeq_epi8_mask(bytes, ad), _mm512_cmpeq_epi8_mask(bytes, c2),
        _mm512_movepi8_mask(bytes),
    };
    count += takeBlockBmi2(cursor, block, scan, ends + count, broken);
  }
  scan.cursor = cursor;
  scan.broken = broken;
  if (!broken && !scan.more && scan.size - cursor.at < 64 && room - count >= kMostEndsPerBlock) {
    count += takeLastBlock(scan, ends + count);
  }
  return count;
}

}  // namespace

std::vector<NamedLineKernel> lineKernels() {
  std::vector<NamedLineKernel> kernels;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    kernels.push_back({"avx512", scanLinesAvx512});
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    kernels.push_back({"avx2", scanLinesAvx2});
  }
  kernels.push_back({"sse2", scanLinesSse2});
  kernels.push_back({"words", scanLinesByWords});
  return kernels;
}

}  // namespace kestrel
