#include "optimize/matrix.h"

#include <algorithm>
#include <cmath>

namespace tessarin::optimize {
namespace {

constexpr double kRidgeScale = 1e-6;
constexpr double kRidgeFloor = 1e-10;
constexpr double kMinCorrelationDenominator = 1e-12;

// Returns centred on their column means, flat and row-major (T x N).
std::vector<double> centred(const ReturnsMatrix& returns, std::span<const double> means) {
  const std::size_t n = means.size();
  std::vector<double> out(returns.size() * n);
  for (std::size_t t = 0; t < returns.size(); ++t) {
    const double* row = returns[t].data();
    double* dst = out.data() + t * n;
    for (std::size_t j = 0; j < n; ++j) dst[j] = row[j] - means[j];
  }
  return out;
}

}  // namespace

bool is_valid(const ReturnsMatrix& returns) {
  if (returns.size() < 2 || returns.front().empty()) return false;
  const std::size_t n = returns.front().size();
  return std::all_of(returns.begin(), returns.end(), [n](const std::vector<double>& row) {
    return row.size() == n &&
           std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
  });
}

std::vector<std::vector<double>> columns(const ReturnsMatrix& returns) {
  const std::size_t n = returns.front().size();
  std::vector<std::vector<double>> out(n, std::vector<double>(returns.size()));
  for (std::size_t t = 0; t < returns.size(); ++t) {
    for (std::size_t j = 0; j < n; ++j) out[j][t] = returns[t][j];
  }
  return out;
}

std::vector<double> column_means(const ReturnsMatrix& returns) {
  const std::size_t n = returns.front().size();
  // Row by row: each column's sum still runs t = 0, 1, ... in order.
  std::vector<double> sums(n, 0.0);
  for (const std::vector<double>& row : returns) {
    for (std::size_t j = 0; j < n; ++j) sums[j] += row[j];
  }
  const double count = static_cast<double>(returns.size());
  for (double& s : sums) s /= count;
  return sums;
}

SquareMatrix raw_covariance_matrix(const ReturnsMatrix& returns) {
  const std::vector<double> means = column_means(returns);
  const std::size_t n = means.size();
  const std::vector<double> d = centred(returns, means);
  SquareMatrix c(n);
  // Observation-major: every entry still sums its products t = 0, 1, ... in
  // order, while the inner loop runs over contiguous j without a reduction,
  // which the compiler vectorises.
  for (std::size_t t = 0; t < returns.size(); ++t) {
    const double* x = d.data() + t * n;
    for (std::size_t i = 0; i < n; ++i) {
      const double xi = x[i];
      double* acc = &c(i, 0);
      for (std::size_t j = i; j < n; ++j) acc[j] += xi * x[j];
    }
  }
  const double divisor = static_cast<double>(std::max<std::size_t>(returns.size() - 1, 1));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      c(i, j) /= divisor;
      c(j, i) = c(i, j);
    }
  }
  return c;
}

SquareMatrix covariance_matrix(const ReturnsMatrix& returns) {
  SquareMatrix c = raw_covariance_matrix(returns);
  const std::size_t n = c.size();
  double trace = 0.0;
  for (std::size_t i = 0; i < n; ++i) trace += c(i, i);
  const double ridge = (trace > 0.0 && std::isfinite(trace))
                           ? trace * kRidgeScale / static_cast<double>(n)
                           : kRidgeFloor;
  for (std::size_t i = 0; i < n; ++i) c(i, i) += ridge;
  return c;
}

SquareMatrix correlation_matrix(const ReturnsMatrix& returns) {
  if (!is_valid(returns)) return {};
  const SquareMatrix c = raw_covariance_matrix(returns);
  const std::size_t n = c.size();
  SquareMatrix rho(n);
  for (std::size_t i = 0; i < n; ++i) {
    rho(i, i) = 1.0;
    for (std::size_t j = i + 1; j < n; ++j) {
      const double denominator = std::sqrt(c(i, i) * c(j, j));
      double r = 0.0;
      if (std::isfinite(denominator) && denominator > kMinCorrelationDenominator) {
        // A NaN quotient stays NaN; the clamp only bounds rounding overshoot.
        r = c(i, j) / denominator;
        r = r < -1.0 ? -1.0 : (r > 1.0 ? 1.0 : r);
      }
      rho(i, j) = r;
      rho(j, i) = r;
    }
  }
  return rho;
}

std::vector<double> mat_vec_mul(const SquareMatrix& m, std::span<const double> v) {
  const std::size_t n = m.size();
  const std::size_t k = std::min(n, v.size());
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = m.row(i).data();
    double sum = 0.0;
    for (std::size_t j = 0; j < k; ++j) sum += row[j] * v[j];
    out[i] = sum;
  }
  return out;
}

}  // namespace tessarin::optimize
