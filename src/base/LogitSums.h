// The two passes over a model's logits that run for every generated token: the largest logit, and
// the softmax denominator over the logits near it. With a vocabulary of 8,000 to 150,000 entries
// they are written for AVX2 where the processor has it, with a plain loop elsewhere. Pure; any
// thread.
#pragma once

#include <span>

namespace veln::LogitSums {

// The largest value; -infinity for an empty span. NaN entries are skipped.
float maxOf(std::span<const float> values);

// The sum of exp(v - shift) over the values with v - shift > -window (window > 0, shift at least
// every value); NaN entries add nothing. Each term is exact to about 2e-7 relative.
double sumExpWithin(std::span<const float> values, float shift, float window);

} // namespace veln::LogitSums
