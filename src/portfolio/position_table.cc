/*
 * Keeps positions in a vector sorted by SymbolOrder's integer key. Every lookup is a binary search
 * through lower_bound, and holds() confirms an exact key match. Insertion puts new entries at
 * their sorted index so the order stays intact. Appending in order skips the search entirely.
 */
#include "portfolio/position_table.h"

#include <algorithm>

namespace tessarin {

size_t PositionTable::lower_bound(const Symbol& symbol) const {
  const auto key = SymbolOrder::key(symbol);
  // Binary search for the first entry whose key is not below the symbol.
  const auto it = std::partition_point(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return SymbolOrder::key(e.first) < key; });
  return static_cast<size_t>(it - entries_.begin());
}

const Position* PositionTable::find(const Symbol& symbol) const {
  const size_t i = lower_bound(symbol);
  return holds(i, symbol) ? &entries_[i].second : nullptr;
}

Position* PositionTable::find(const Symbol& symbol) {
  const size_t i = lower_bound(symbol);
  return holds(i, symbol) ? &entries_[i].second : nullptr;
}

Position& PositionTable::operator[](const Symbol& symbol) {
  const size_t i = lower_bound(symbol);
  if (holds(i, symbol)) return entries_[i].second;
  Position fresh;
  fresh.symbol = symbol;
  // Inserting at the lower bound keeps ascending order; later entries shift and their references
  // become invalid.
  return entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(i), symbol, fresh)->second;
}

void PositionTable::insert_or_assign(const Symbol& symbol, const Position& position) {
  // A saved file lists its positions in order: appending is the common case.
  if (entries_.empty() || SymbolOrder()(entries_.back().first, symbol)) {
    entries_.emplace_back(symbol, position);
    return;
  }
  const size_t i = lower_bound(symbol);
  if (holds(i, symbol)) {
    entries_[i].second = position;
  } else {
    entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(i), symbol, position);
  }
}

}  // namespace tessarin
