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
  const std::size_t rows = returns.size();
  const std::vector<double> d = centred(returns, means);
  SquareMatrix c(n);
  // Observation-major, four observations per pass: every entry still adds its
  // products t = 0, 1, 2, ... one at a time in order, but its running sum stays
  // in a register across the four, and the inner loop runs over contiguous j
  // without a reduction, which the compiler vectorises.
  std::size_t t = 0;
  for (; t + 4 <= rows; t += 4) {
    const double* x0 = d.data() + t * n;
    const double* x1 = x0 + n;
    const double* x2 = x1 + n;
    const double* x3 = x2 + n;
    for (std::size_t i = 0; i < n; ++i) {
      const double a0 = x0[i], a1 = x1[i], a2 = x2[i], a3 = x3[i];
      double* acc = &c(i, 0);
      for (std::size_t j = i; j < n; ++j) {
        double sum = acc[j];
        sum += a0 * x0[j];
        sum += a1 * x1[j];
        sum += a2 * x2[j];
        sum += a3 * x3[j];
        acc[j] = sum;
      }
    }
  }
  for (; t < rows; ++t) {
    const double* x = d.data() + t * n;
    for (std::size_t i = 0; i < n; ++i) {
      const double xi = x[i];
      double* acc = &c(i, 0);
      for (std::size_t j = i; j < n; ++j) acc[j] += xi * x[j];
    }
  }
  const double divisor = static_cast<double>(std::max<std::size_t>(rows - 1, 1));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      c(i, j) /= divisor;
      c(j, i) = c(i, j);
    }
  }
  return c;
}

SquareMatrix covariance_matrix(const ReturnsMatrix& returns) {
  return with_ridge(raw_covariance_matrix(returns));
}

SquareMatrix with_ridge(SquareMatrix c) {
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
  return correlation_from_covariance(raw_covariance_matrix(returns));
}

SquareMatrix correlation_from_covariance(const SquareMatrix& c) {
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

std::vector<double> symmetric_mat_vec_mul(const SquareMatrix& m, std::span<const double> v) {
  const std::size_t n = m.size();
  std::vector<double> out(n, 0.0);
  // Column by column, four columns per pass: with M symmetric, row j is column
  // j, and each out[i] still adds M_ij v_j for j = 0, 1, 2, ... in order, so
  // the result equals mat_vec_mul's bit for bit; the inner loop over i
  // vectorises where the row-wise dot product cannot.
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const double* r0 = m.row(j).data();
    const double* r1 = r0 + n;
    const double* r2 = r1 + n;
    const double* r3 = r2 + n;
    const double v0 = v[j], v1 = v[j + 1], v2 = v[j + 2], v3 = v[j + 3];
    for (std::size_t i = 0; i < n; ++i) {
      double sum = out[i];
      sum += r0[i] * v0;
      sum += r1[i] * v1;
      sum += r2[i] * v2;
      sum += r3[i] * v3;
      out[i] = sum;
    }
  }
  for (; j < n; ++j) {
    const double* r = m.row(j).data();
    const double vj = v[j];
    for (std::size_t i = 0; i < n; ++i) out[i] += r[i] * vj;
  }
  return out;
}

}  // namespace tessarin::optimize
