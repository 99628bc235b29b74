// The kernels of x86-64 processors: sixteen bytes at a time with SSE2, which
// every one has, and thirty-two at a time with AVX2 where the processor has
// it, gathering bits with PEXT where it has BMI2 too. Each is the one loop of
// scanBlocks with its own way of building a block's masks; the functors
// carry their target, and each kernel is flattened so that they are inlined
// into its loop.
#include <immintrin.h>

#include "store/line_scan.h"
#include "store/record_grammar.h"

namespace kestrel {

namespace {

// PEXT, one instruction where the kernel of BMI2 processors gathers bits.
struct GatherByPext {
  [[gnu::target("bmi2")]] std::uint64_t operator()(std::uint64_t value, std::uint64_t mask) const {
    return _pext_u64(value, mask);
  }
};

std::uint64_t maskOf16(__m128i bytes, __m128i value) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, value)));
}

struct MasksBySse2 {
  BlockMasks operator()(const char* data) const {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i trail = _mm_set1_epi8(static_cast<char>(kSeparatorTrail));
    const __m128i lead = _mm_set1_epi8(static_cast<char>(kSeparatorLead));
    BlockMasks block{0, 0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
      const int shift = 16 * part;
      block.returns |= maskOf16(bytes, cr) << shift;
      block.feeds |= maskOf16(bytes, lf) << shift;
      block.hyphens |= maskOf16(bytes, trail) << shift;
      block.leads |= maskOf16(bytes, lead) << shift;
      block.high |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)))
                    << shift;
    }
    return block;
  }
};

// The two halves' masks, the first half in the low 32 bits.
std::uint64_t joinHalves(int low, int high) {
  return static_cast<std::uint32_t>(low) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
}

// The mask of the bytes of both halves equal to value.
[[gnu::target("avx2")]] std::uint64_t maskOf64(__m256i low, __m256i high, char value) {
  const __m256i each = _mm256_set1_epi8(value);
  return joinHalves(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, each)),
                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, each)));
}

struct MasksByAvx2 {
  [[gnu::target("avx2")]] BlockMasks operator()(const char* data) const {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    return BlockMasks{maskOf64(low, high, '\r'), maskOf64(low, high, '\n'),
                      maskOf64(low, high, static_cast<char>(kSeparatorTrail)),
                      maskOf64(low, high, static_cast<char>(kSeparatorLead)),
                      joinHalves(_mm256_movemask_epi8(low), _mm256_movemask_epi8(high))};
  }
};

[[gnu::flatten]] std::size_t scanLinesSse2(LineScan& scan, std::uint64_t* ends, std::size_t room) {
  return scanBlocks(scan, ends, room, MasksBySse2{}, GatherBitByBit{});
}

[[gnu::target("avx2,popcnt,bmi,bmi2"), gnu::flatten]] std::size_t scanLinesAvx2(LineScan& scan,
                                                                                std::uint64_t* ends,
                                                                                std::size_t room) {
  return scanBlocks(scan, ends, room, MasksByAvx2{}, GatherByPext{});
}

// The AVX2 kernel gathering bits one by one, as if the processor had no PEXT.
[[gnu::target("avx2,popcnt"), gnu::flatten]] std::size_t scanLinesAvx2BitByBit(LineScan& scan,
                                                                               std::uint64_t* ends,
                                                                               std::size_t room) {
  return scanBlocks(scan, ends, room, MasksByAvx2{}, GatherBitByBit{});
}

}  // namespace

std::vector<NamedLineKernel> lineKernels() {
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  std::vector<NamedLineKernel> kernels;
  if (avx2 && bmi2) {
    kernels.push_back({"avx2", scanLinesAvx2});
  }
  if (avx2) {
    kernels.push_back({"avx2 without pext", scanLinesAvx2BitByBit});
  }
  kernels.push_back({"sse2", scanLinesSse2});
  kernels.push_back({"words", scanLinesByWords});
  return kernels;
}

}  // namespace kestrel
