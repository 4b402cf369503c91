// PositionTable: the positions of a portfolio keyed by Symbol, kept in a
// vector sorted by SymbolOrder. A rebalance looks symbols up several times per
// order; binary search over contiguous entries costs a fraction of a tree
// walk's cache misses. Inserting a new symbol shifts the later entries, which is
// cheap for the few thousand symbols of a real universe, and free when entries
// arrive in order (as a saved file lists them).
//
// Invariants:
//   1. Entries are in strictly ascending SymbolOrder: one entry per key.
//   2. References to entries stay valid until the next insertion.
#ifndef TESSARIN_PORTFOLIO_POSITION_TABLE_H_
#define TESSARIN_PORTFOLIO_POSITION_TABLE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "portfolio/position.h"
#include "types.h"

namespace tessarin {

// Symbol's own order (zero-padded bytes, first byte most significant, then the
// length), computed on two integers instead of a byte compare. A Symbol holds
// its bytes inline, zero padded to kCapacity, so all eight are read at once.
struct SymbolOrder {
  static std::pair<uint64_t, size_t> key(const Symbol& s) {
    static_assert(Symbol::kCapacity == sizeof(uint64_t));
    uint64_t word = 0;
    std::memcpy(&word, s.text().data(), Symbol::kCapacity);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return {word, s.size()};
  }
  bool operator()(const Symbol& a, const Symbol& b) const { return key(a) < key(b); }
};

class PositionTable {
 public:
  using Entry = std::pair<Symbol, Position>;

  // The entry of `symbol`, or nullptr.
  const Position* find(const Symbol& symbol) const;
  Position* find(const Symbol& symbol);
  // The entry of `symbol`, inserting a flat position of that symbol if absent.
  Position& operator[](const Symbol& symbol);
  // Sets the entry of `symbol` to `position` (the position's own symbol is kept).
  void insert_or_assign(const Symbol& symbol, const Position& position);

  // In ascending symbol order.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  friend bool operator==(const PositionTable&, const PositionTable&) = default;

 private:
  // The index of the first entry whose key is not less than `symbol`.
  size_t lower_bound(const Symbol& symbol) const;
  bool holds(size_t index, const Symbol& symbol) const {
    return index < entries_.size() && SymbolOrder::key(entries_[index].first) == SymbolOrder::key(symbol);
  }

  std::vector<Entry> entries_;
};

}  // namespace tessarin

#endif  // TESSARIN_PORTFOLIO_POSITION_TABLE_H_
