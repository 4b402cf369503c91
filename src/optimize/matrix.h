// The optimizers' inputs and the statistics they share: a returns matrix (rows
// are observations, oldest first; columns are assets), its validation, column
// means, the sample covariance (plain and with a ridge), the correlation, and
// the product of a square matrix with a vector.
//
// Floating-point rules:
//   1. Sums run in index order from 0.0, so every entry has one fixed value;
//      the sources are built with -ffp-contract=off (no fused a * b + c).
//   2. Covariance entries are accumulated for j >= i and mirrored, so the
//      matrices are exactly symmetric.
#ifndef TESSARIN_OPTIMIZE_MATRIX_H_
#define TESSARIN_OPTIMIZE_MATRIX_H_

#include <cstddef>
#include <span>
#include <vector>

namespace tessarin::optimize {

// T rows of N asset returns. Valid when T >= 2, N >= 1 (the length of the
// first row), every row has length N and every value is finite.
using ReturnsMatrix = std::vector<std::vector<double>>;
using Weights = std::vector<double>;

bool is_valid(const ReturnsMatrix& returns);

// A dense N x N matrix, row-major.
class SquareMatrix {
 public:
  SquareMatrix() = default;
  explicit SquareMatrix(std::size_t n) : n_(n), data_(n * n, 0.0) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  double operator()(std::size_t i, std::size_t j) const { return data_[i * n_ + j]; }
  double& operator()(std::size_t i, std::size_t j) { return data_[i * n_ + j]; }
  std::span<const double> row(std::size_t i) const { return {data_.data() + i * n_, n_}; }

 private:
  std::size_t n_ = 0;
  std::vector<double> data_;
};

// The N columns of T values each. REQUIRES: is_valid(returns).
std::vector<std::vector<double>> columns(const ReturnsMatrix& returns);

// μ_j = (Σ_t r_tj) / T. REQUIRES: is_valid(returns).
std::vector<double> column_means(const ReturnsMatrix& returns);

// Sample covariance with divisor max(T - 1, 1). REQUIRES: is_valid(returns).
SquareMatrix raw_covariance_matrix(const ReturnsMatrix& returns);

// The sample covariance plus a ridge on the diagonal: trace * 1e-6 / N when
// the trace is positive and finite, else 1e-10. It keeps a singular covariance
// (collinear or constant assets) invertible in effect for the descent steps.
// REQUIRES: is_valid(returns).
SquareMatrix covariance_matrix(const ReturnsMatrix& returns);
// The same ridge added to a raw covariance.
SquareMatrix with_ridge(SquareMatrix raw_covariance);

// Correlation without ridge: 1 on the diagonal; off it C_ij / sqrt(C_ii C_jj)
// clamped to [-1, 1] when that denominator is finite and above 1e-12, else 0.
// Empty for an invalid matrix.
SquareMatrix correlation_matrix(const ReturnsMatrix& returns);
// The same correlation from a raw covariance.
SquareMatrix correlation_from_covariance(const SquareMatrix& raw_covariance);

// (M v)_i = Σ_j M_ij v_j over the first min(N, len v) columns; N entries.
std::vector<double> mat_vec_mul(const SquareMatrix& m, std::span<const double> v);

// mat_vec_mul for a symmetric M, equal to it bit for bit and several times
// faster. REQUIRES: M symmetric, len v >= N.
std::vector<double> symmetric_mat_vec_mul(const SquareMatrix& m, std::span<const double> v);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_MATRIX_H_
