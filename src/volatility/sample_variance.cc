/*
 * Two-pass sample variance: a plain sum for the mean, then the squared deviations from it.
 */
#include "volatility/sample_variance.h"

namespace tessarin::volatility {

double sample_variance(std::span<const double> x) {
  const double n = static_cast<double>(x.size());
  double sum = 0.0;
  for (double v : x) sum += v;
  const double mean = sum / n;
  double squares = 0.0;
  for (double v : x) {
    const double d = v - mean;
    squares += d * d;
  }
  // For {1, 3}: the mean is 2, the squares sum to 2, and the result is 2.
  return squares / (n - 1.0);
}

}  // namespace tessarin::volatility
