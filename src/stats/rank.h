// Rank statistics of factor research: average ranks, the Spearman rank
// correlation with its two-tailed p-value, and the quantile spread of returns
// sorted by a factor score. Pure functions of their arguments; bad input gives
// NaN, never an error.
//
// Ranks are 1-based doubles; tied values share the mean of the ranks they span.
#ifndef TESSARIN_STATS_RANK_H_
#define TESSARIN_STATS_RANK_H_

#include <cstdint>
#include <span>
#include <vector>

namespace tessarin::stats {

// Average ranks of `values`, in input order; all NaN when any value is NaN.
std::vector<double> rankdata(std::span<const double> values);

struct SpearmanResult {
  double correlation;
  double p_value;  // two-tailed, from Student's t with n - 2 degrees of freedom
};

// Spearman's ρ of x and y. (NaN, NaN) for unequal lengths, fewer than three
// pairs, a constant input or a NaN anywhere.
SpearmanResult spearman(std::span<const double> x, std::span<const double> y);

// Mean return of the top `n_quantiles`-th of the assets by score minus that of
// the bottom one; groups hold n / n_quantiles assets each, the middle ones are
// unused. NaN for unequal lengths, n_quantiles outside [1, n] or any NaN.
double quintile_spread(std::span<const double> scores, std::span<const double> returns,
                       uint64_t n_quantiles);

}  // namespace tessarin::stats

#endif  // TESSARIN_STATS_RANK_H_
