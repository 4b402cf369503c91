// The summary statistics of a set of simulated terminal prices, and the order
// statistics they rest on.
//
// Order statistics are those of the ascending sort in plain float order, with
// NaN placed after every number, so a NaN price (from non-finite model inputs)
// shows up in the upper statistics instead of breaking the order. They are
// found in linear time, by bucketing the value range and selecting inside the
// few buckets that hold the wanted ranks: nothing is sorted.
// Equal values are interchangeable, so this is the stable sort's answer too
// (-0 and +0 compare equal and may come out either way).
#ifndef TESSARIN_SCENARIOS_SUMMARY_H_
#define TESSARIN_SCENARIOS_SUMMARY_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessarin::scenarios {

// Default bull and bear prices as multiples of the current price: one good year
// of 10%, and two bad years of -10% each.
inline constexpr double kBullMultiple = 1.1;
inline constexpr double kBearMultiple = 0.81;

struct McSummary {
  double n_paths = 0.0;
  double horizon_years = 0.0;
  double median_price = 0.0;
  double mean_price = 0.0;
  double mean_minus_median = 0.0;
  double pct_above_hurdle = 0.0;
  double pct_above_bull = 0.0;
  double pct_below_bear = 0.0;
  double p10 = 0.0;
  double p90 = 0.0;
  double implied_median_annual_return = 0.0;
  double current_price = 0.0;
  double hurdle_rate = 0.0;
};

// The summary's entries by name, in one fixed order; the keys are the names
// users see.
struct SummaryEntry {
  std::string_view key;
  double McSummary::*field;
};
inline constexpr SummaryEntry kSummaryEntries[] = {
    {"n_paths", &McSummary::n_paths},
    {"horizon_years", &McSummary::horizon_years},
    {"median_price", &McSummary::median_price},
    {"mean_price", &McSummary::mean_price},
    {"mean_minus_median", &McSummary::mean_minus_median},
    {"pct_above_hurdle", &McSummary::pct_above_hurdle},
    {"pct_above_bull", &McSummary::pct_above_bull},
    {"pct_below_bear", &McSummary::pct_below_bear},
    {"p10", &McSummary::p10},
    {"p90", &McSummary::p90},
    {"implied_median_annual_return", &McSummary::implied_median_annual_return},
    {"current_price", &McSummary::current_price},
    {"hurdle_rate", &McSummary::hurdle_rate},
};

// The statistics of `prices` (n of them, possibly 0); `n_paths` is reported as
// requested. Percentages have one decimal, the implied return four (halves
// away from zero). With no prices every statistic is 0, except
// pct_below_bear = 100 and implied_median_annual_return = -1.
McSummary build_summary(std::span<const double> prices, int64_t n_paths, double horizon, double current_price,
                        double hurdle_rate, double bull_price, double bear_price);

// s[floor(q (n - 1))] of the ascending sort s, the index clamped to
// [0, n - 1] and a NaN index read as 0; 0 for no values. No interpolation.
double quantile_nearest_rank(std::span<const double> values, double q);

// The share of values strictly above `level`; 0 for no values.
double prob_above(std::span<const double> values, double level);

// ln(price / current_price) per price, in order; zeros when current_price <= 0.
std::vector<double> as_log_returns(std::span<const double> prices, double current_price);

}  // namespace tessarin::scenarios

#endif  // TESSARIN_SCENARIOS_SUMMARY_H_
