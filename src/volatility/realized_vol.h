// Realized volatility: the per-bar volatility of a price series estimated from
// its open, high, low and close bars by one of four classical estimators. The
// result is in units of log return per bar and is not annualized.
//
// 1. Unusable input (series of different lengths, fewer than two bars, any
//    price that is not a finite number greater than 0, in any of the four
//    series, read by the method or not) gives NaN, never an error.
// 2. Every estimator ends with the square root of max(variance, 0), so a
//    negative variance estimate (Garman-Klass on bars whose open-to-close move
//    is large for their range) gives 0.
// 3. Sums run in index order; sample variances take two passes.
#ifndef TESSARIN_VOLATILITY_REALIZED_VOL_H_
#define TESSARIN_VOLATILITY_REALIZED_VOL_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessarin::volatility {

struct RealizedVolMethod {
  enum Value : uint8_t { CloseToClose, Parkinson, GarmanKlass, YangZhang };

  // The method a name selects, or nullopt. Names match exactly, letter case
  // included: "close_to_close" / "close" / "cc", "parkinson",
  // "garman_klass" / "garman-klass" / "gk", "yang_zhang" / "yang-zhang" / "yz".
  static std::optional<Value> parse(std::string_view text);
};

// The estimate of `method` over the bars (open[i], high[i], low[i], close[i]).
//   CloseToClose: sample sd of ln(close_i / close_{i-1}); 0 with fewer than two returns.
//   Parkinson:    sqrt(sum ln(high/low)^2 / (4 ln 2 n)).
//   GarmanKlass:  sqrt(mean of 0.5 ln(high/low)^2 - (2 ln 2 - 1) ln(close/open)^2).
//   YangZhang:    overnight, open-to-close and Rogers-Satchell terms over bars
//                 1..n-1; NaN below three bars.
double realized_vol(std::span<const double> open, std::span<const double> high,
                    std::span<const double> low, std::span<const double> close,
                    RealizedVolMethod::Value method);

}  // namespace tessarin::volatility

#endif  // TESSARIN_VOLATILITY_REALIZED_VOL_H_
