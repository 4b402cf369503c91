// Hierarchical risk parity: single-linkage clustering of the assets on the
// correlation distance sqrt((1 - ρ) / 2), a leaf order that puts similar assets
// next to each other, then recursive bisection of that order, each half getting
// a share inverse to its inverse-variance portfolio's variance.
//
// The clustering rescans every pair of clusters at each merge: O(N³) in all,
// which suits tens to a few hundred assets. Its inner loop reads one table of
// cluster-to-cluster linkages kept up to date on every merge, and allocates
// nothing per pair.
#ifndef TESSARIN_OPTIMIZE_HRP_H_
#define TESSARIN_OPTIMIZE_HRP_H_

#include <cstdint>
#include <span>
#include <vector>

#include "optimize/matrix.h"

namespace tessarin::optimize {

// One merge of the clustering. Leaves are the asset indices 0..N-1; the k-th
// merge (from 0) creates the cluster id N + k.
struct LinkageMerge {
  uint64_t left;
  uint64_t right;
  double distance;  // single linkage: the smallest member-to-member distance
  uint64_t size;    // assets in the merged cluster
};

// Merges, in order, of the single-linkage clustering of `distance`. Each round
// merges the pair of clusters with the strictly smallest linkage (the smallest
// finite member distance), scanning the cluster list pairwise p < q in order so
// the first pair wins a tie; the merged cluster (p's members, then q's) joins
// the end of the list. Stops early when no finite linkage is left.
std::vector<LinkageMerge> single_linkage_clustering(const SquareMatrix& distance);

// Appends the leaves under `cluster` to `out`, left subtree first. Ids beyond
// the recorded merges are ignored.
void append_linkage_leaves(uint64_t cluster, uint64_t n_leaves, std::span<const LinkageMerge> merges,
                           std::vector<uint64_t>& out);

// True when `indices` holds distinct values, each below `bound`.
bool all_unique_indices(std::span<const uint64_t> indices, uint64_t bound);

// Variance of the inverse-variance portfolio of `assets` under `covariance`,
// floored at 1e-12 (so is every diagonal entry it uses).
double cluster_variance(const SquareMatrix& covariance, std::span<const uint64_t> assets);

// HRP weights. Empty for an invalid matrix or an incomplete clustering; weight
// 1 for one asset.
Weights optimize_hrp(const ReturnsMatrix& returns);

}  // namespace tessarin::optimize

#endif  // TESSARIN_OPTIMIZE_HRP_H_
