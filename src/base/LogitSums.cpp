#include "base/LogitSums.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#define VELN_HAS_AVX2_PATH 1
#endif

namespace veln::LogitSums {
namespace {

float maxPlain(const float* values, std::size_t count, float best)
{
    for (std::size_t i = 0; i < count; ++i)
        best = values[i] > best ? values[i] : best;
    return best;
}

double sumPlain(const float* values, std::size_t count, float shift, float window)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = values[i] - shift;
        if (x > -window)
            sum += double(std::exp(x));
    }
    return sum;
}

#if VELN_HAS_AVX2_PATH

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return supported;
}

__attribute__((target("avx2,fma"))) float maxAvx2(const float* values, std::size_t count)
{
    std::size_t i = 0;
    __m256 lanes = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    for (; i + 8 <= count; i += 8)
        lanes = _mm256_max_ps(_mm256_loadu_ps(values + i), lanes); // a NaN entry keeps the lane
    alignas(32) float parts[8];
    _mm256_store_ps(parts, lanes);
    return maxPlain(values + i, count - i, maxPlain(parts, 8, parts[0]));
}

// exp(x) as 2^n * 2^f with n = round(x log2 e) set in the exponent bits and 2^f, f in [-0.5, 0.5],
// by its series to the sixth power. x is clamped to the window first, so n stays far above the
// smallest normal exponent.
__attribute__((target("avx2,fma"))) double sumAvx2(const float* values, std::size_t count, float shift,
                                                   float window)
{
    const __m256 vShift = _mm256_set1_ps(shift);
    const __m256 vFloor = _mm256_set1_ps(-window);
    const __m256 log2e = _mm256_set1_ps(1.44269504088896341f);
    const __m256 c6 = _mm256_set1_ps(1.5403530393381609e-4f);
    const __m256 c5 = _mm256_set1_ps(1.3333558146428443e-3f);
    const __m256 c4 = _mm256_set1_ps(9.6181291076284772e-3f);
    const __m256 c3 = _mm256_set1_ps(5.5504108664821580e-2f);
    const __m256 c2 = _mm256_set1_ps(2.4022650695910071e-1f);
    const __m256 c1 = _mm256_set1_ps(6.9314718055994531e-1f);
    const __m256 c0 = _mm256_set1_ps(1.0f);
    double sum = 0;
    std::size_t i = 0;
    while (i + 8 <= count) {
        // Float lanes over a block, then into the double, so the rounding stays near one float
        // step of the block's sum.
        __m256 block = _mm256_setzero_ps();
        const std::size_t blockEnd = std::min(count - count % 8, i + 1024);
        for (; i < blockEnd; i += 8) {
            const __m256 x = _mm256_sub_ps(_mm256_loadu_ps(values + i), vShift);
            const __m256 inside = _mm256_cmp_ps(x, vFloor, _CMP_GT_OQ);
            const __m256 t = _mm256_mul_ps(_mm256_max_ps(x, vFloor), log2e);
            const __m256 n = _mm256_round_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            const __m256 f = _mm256_sub_ps(t, n);
            __m256 p = _mm256_fmadd_ps(c6, f, c5);
            p = _mm256_fmadd_ps(p, f, c4);
            p = _mm256_fmadd_ps(p, f, c3);
            p = _mm256_fmadd_ps(p, f, c2);
            p = _mm256_fmadd_ps(p, f, c1);
            p = _mm256_fmadd_ps(p, f, c0);
            const __m256i scaled =
                _mm256_add_epi32(_mm256_castps_si256(p), _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23));
            block = _mm256_add_ps(block, _mm256_and_ps(_mm256_castsi256_ps(scaled), inside));
        }
        alignas(32) float parts[8];
        _mm256_store_ps(parts, block);
        for (const float part : parts)
            sum += double(part);
    }
    return sum + sumPlain(values + i, count - i, shift, window);
}

#endif

} // namespace

float maxOf(std::span<const float> values)
{
#if VELN_HAS_AVX2_PATH
    if (hasAvx2())
        return maxAvx2(values.data(), values.size());
#endif
    return maxPlain(values.data(), values.size(), -std::numeric_limits<float>::infinity());
}

double sumExpWithin(std::span<const float> values, float shift, float window)
{
#if VELN_HAS_AVX2_PATH
    if (hasAvx2())
        return sumAvx2(values.data(), values.size(), shift, window);
#endif
    return sumPlain(values.data(), values.size(), shift, window);
}

} // namespace veln::LogitSums
