// The Deflated Sharpe Ratio: the probability that a Sharpe ratio, the best of
// `n_trials` tried, beats the maximum Sharpe ratio expected from that many
// trials of pure noise, corrected for skewness and kurtosis of the returns.
#ifndef TESSARIN_STATS_DEFLATED_SHARPE_H_
#define TESSARIN_STATS_DEFLATED_SHARPE_H_

#include <cstdint>

namespace tessarin::stats {

// DSR in [0, 1]. `kurtosis` is raw (3 for a normal distribution); `n_trials`
// also stands for the sample size in the Sharpe ratio's variance, there being
// no separate observation count. One trial returns `sharpe` unchanged. NaN for
// no trials, a non-positive kurtosis, a negative or non-finite Sharpe ratio,
// a non-finite moment, or a degenerate variance.
double deflated_sharpe(double sharpe, uint64_t n_trials, double skewness, double kurtosis);

}  // namespace tessarin::stats

#endif  // TESSARIN_STATS_DEFLATED_SHARPE_H_
