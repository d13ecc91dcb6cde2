/*
 * Replaces an array of floats in place by the logarithms of their floored values. The entry point
 * asks the processor at run time which path it can take. The vector path splits each group of
 * eight into two halves of four, computes them in double precision and narrows the results back to
 * float. Groups holding a special argument, and the values left over at the end, go through the
 * scalar loop, so both paths must apply the floor alike.
 */
#include "floored_log.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brindle::fingerprint {

void flooredLogsPlainly(float* values, std::size_t count, float floor) {
    // A NaN compares false with the floor, so it reaches std::log unchanged.
    for (std::size_t i = 0; i < count; ++i) values[i] = std::log(values[i] < floor ? floor : values[i]);
}

#if defined(__x86_64__)
namespace {

// glibc's logf (since 2.28): x = 2^k · z with z near one of 16 centres c,
// log(x) = log1p(z/c − 1) + log(c) + k·ln 2, in double precision, with a
// polynomial for log1p. Its tables and coefficients, as glibc holds them.
struct LogfTable {
    // 1/c and log(c), side by side so that one index serves both.
    double invc, logc;
};
constexpr LogfTable kTable[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2}, {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010b0p+0, -0x1.01eae7f513a67p-2}, {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3}, {0x1.25e227b0b8ea0p+0, -0x1.1aa2bc79c8100p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4}, {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5}, {0x1.ca4b31f026aa0p-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3}, {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d224770p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2}, {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
};
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kA0 = -0x1.00ea348b88334p-2;
constexpr double kA1 = 0x1.5575b0be00b6ap-2;
constexpr double kA2 = -0x1.ffffef20a4123p-2;
// The bits of 0.69921875f. Subtracting them before the exponent is split off keeps z in
// [0.69921875, 1.3984375), around 1.
constexpr std::uint32_t kOff = 0x3f330000;

// Four of the eight, widened to double: the FMA variant's operations, each
// rounding where it rounds.
__attribute__((target("avx2,fma"))) inline __m128 logOfFour(__m128i ix, __m128i tmp) {
    // The top four mantissa bits of tmp pick the table entry. For x = 2, tmp is 0x00cd0000, so i =
    // 9 (the entry 1, 0), k = 1 and z = 1; then r = 0 and the result is ln 2.
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 23 - 4), _mm_set1_epi32(15));
    // An arithmetic shift, so that k comes out negative for small x.
    const __m128i k = _mm_srai_epi32(tmp, 23);
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
    const __m128i entry = _mm_slli_epi32(i, 1);  // two doubles an entry
    const auto* table = reinterpret_cast<const double*>(kTable);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, entry, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + 1, entry, all, 8);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    // Fused, so z · invc − 1 is rounded once; a separate multiply would round twice and could
    // change the last bit.
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(kLn2), logc);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kA1), _mm256_set1_pd(kA2));
    y = _mm256_fmadd_pd(r2, _mm256_set1_pd(kA0), y);
    // r + y0 is summed first and the polynomial added to it; another grouping would round
    // differently.
    y = _mm256_fmadd_pd(r2, y, _mm256_add_pd(r, y0));
    return _mm256_cvtpd_ps(y);
}

__attribute__((target("avx2,fma"))) void flooredLogsFused(float* values, std::size_t count, float floor) {
    const __m256 floors = _mm256_set1_ps(floor);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        // v < floor ? floor : v, a NaN staying a NaN.
        const __m256 x = _mm256_blendv_ps(v, floors, _mm256_cmp_ps(v, floors, _CMP_LT_OQ));
        const __m256i ix = _mm256_castps_si256(x);
        // logf's own special cases (1, zero, subnormal, negative, infinite,
        // NaN) go to logf: ix − 2^23 ≥ 0x7f000000 unsigned, or ix = 1.0f.
        const __m256i shifted = _mm256_sub_epi32(ix, _mm256_set1_epi32(0x00800000));
        // AVX2 has no unsigned compare, so max(a, b) = a stands for a ≥ b. Zero wraps round to
        // 0xff800000 and infinity gives exactly 0x7f000000, so both are caught.
        const __m256i outside = _mm256_cmpeq_epi32(
            _mm256_max_epu32(shifted, _mm256_set1_epi32(0x7f000000)), shifted);
        const __m256i one = _mm256_cmpeq_epi32(ix, _mm256_set1_epi32(0x3f800000));
        // One special lane sends all eight to the scalar loop. Nothing has been stored yet, so it
        // starts from the original values and floors them itself.
        if (!_mm256_testz_si256(_mm256_or_si256(outside, one), _mm256_set1_epi32(-1))) {
            flooredLogsPlainly(values + i, 8, floor);
            continue;
        }
        const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(static_cast<int>(kOff)));
        const __m128 low = logOfFour(_mm256_castsi256_si128(ix), _mm256_castsi256_si128(tmp));
        const __m128 high = logOfFour(_mm256_extracti128_si256(ix, 1), _mm256_extracti128_si256(tmp, 1));
        _mm256_storeu_ps(values + i, _mm256_set_m128(high, low));
    }
    // The last count % 8 values: for a count of 20, two groups are done above and four values
    // here.
    flooredLogsPlainly(values + i, count - i, floor);
}

}  // namespace
#endif

void flooredLogs(float* values, std::size_t count, float floor) {
#if defined(__x86_64__)
    // Both features are needed: the vector function is compiled for them whatever the build's
    // target, and its instructions would fault on a processor without them.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        flooredLogsFused(values, count, floor);
        return;
    }
#endif
    flooredLogsPlainly(values, count, floor);
}

}  // namespace brindle::fingerprint
