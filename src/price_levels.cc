/*
 * Keeps one book side as blocks of sorted levels: block_for picks a block by its cached best
 * price, index_in finds the position inside it, and get_or_create_level and remove_level keep
 * blocks_, block_best_, level_count_ and best_ in step. Both searches run count_below on
 * side-adjusted keys, so one lower-bound routine serves bids and asks.
 */
#include "price_levels.h"

#include <algorithm>
#include <iterator>

#include "saturating.h"

namespace tessarin {
namespace {

template <typename Container>
auto at_index(Container& container, size_t index) {
  return container.begin() + static_cast<std::ptrdiff_t>(index);
}

}  // namespace

size_t PriceLevels::block_for(Price price) const {
  // The first block whose best price is not worse than `price`.
  const size_t b = count_below(block_best_.data(), block_best_.size(), key(price),
                               [this](Price best) { return key(best); });
  // Example for bids with block bests 105 and 120: price 110 gives block 1; price 130 gives 2,
  // past the end, so it goes to block 1 as its new back.
  return b == blocks_.size() ? b - 1 : b;  // better than every level: the last block
}

size_t PriceLevels::index_in(const Block& block, Price price) const {
  return count_below(block.data(), block.size(), key(price), [this](const Level& level) { return key(level.price()); });
}

Level* PriceLevels::find_level(Price price) {
  if (blocks_.empty()) return nullptr;
  Block& block = blocks_[block_for(price)];
  const size_t i = index_in(block, price);
  // index_in is a lower bound, so a present price sits exactly at i; otherwise i is where it would
  // be inserted.
  return i < block.size() && block[i].price() == price ? &block[i] : nullptr;
}

const Level* PriceLevels::find_level(Price price) const {
  return const_cast<PriceLevels*>(this)->find_level(price);
}

void PriceLevels::split(size_t b) {
  Block& full = blocks_[b];
  const size_t half = full.size() / 2;
  Block better(std::make_move_iterator(at_index(full, half)), std::make_move_iterator(full.end()));
  full.erase(at_index(full, half), full.end());
  blocks_.insert(at_index(blocks_, b + 1), std::move(better));
  // The new block takes the old best before block b's best is reset to its own new back; the
  // reverse order would lose it.
  block_best_.insert(at_index(block_best_, b + 1), block_best_[b]);
  block_best_[b] = blocks_[b].back().price();
}

Level& PriceLevels::get_or_create_level(Price price) {
  if (blocks_.empty()) {
    blocks_.emplace_back().emplace_back(price);
    block_best_.push_back(price);
    best_ = price;
    ++level_count_;
    return blocks_.back().back();
  }
  size_t b = block_for(price);
  size_t i = index_in(blocks_[b], price);
  if (i < blocks_[b].size() && blocks_[b][i].price() == price) return blocks_[b][i];

  if (!best_ || is_better(price, *best_)) best_ = price;
  if (blocks_[b].size() == kBlockCapacity) {
    split(b);
    const size_t kept = blocks_[b].size();
    // Example: a full block of 64 keeps 32, so an insert index of 40 becomes 8 in the new block b
    // + 1.
    if (i > kept) {  // equal to `kept` stays: appending to the lower half is fine
      i -= kept;
      ++b;
    }
  }
  Block& block = blocks_[b];
  block.emplace(at_index(block, i), price);
  if (i + 1 == block.size()) block_best_[b] = price;
  ++level_count_;
  return block[i];
}

void PriceLevels::remove_level(Price price) {
  if (blocks_.empty()) return;
  const size_t b = block_for(price);
  Block& block = blocks_[b];
  const size_t i = index_in(block, price);
  if (i == block.size() || block[i].price() != price) return;
  block.erase(at_index(block, i));
  --level_count_;
  // An emptied block is dropped with its block_best_ entry so no block stays empty; erasing a
  // block's back level changes its best price.
  if (block.empty()) {
    blocks_.erase(at_index(blocks_, b));
    block_best_.erase(at_index(block_best_, b));
  } else if (i == block.size()) {
    block_best_[b] = block.back().price();
  }
  if (best_ == price) {
    best_ = blocks_.empty() ? std::nullopt : std::optional<Price>(blocks_.back().back().price());
  }
}

const Level& PriceLevels::level_by_rank(size_t rank) const {
  size_t b = blocks_.size() - 1;
  while (rank >= blocks_[b].size()) rank -= blocks_[b--].size();
  return blocks_[b][blocks_[b].size() - 1 - rank];
}

Quantity PriceLevels::quantity_at_or_better(Price limit) const {
  Quantity total = 0;
  for_each_best_first([&](const Level& level) {
    // Levels come best first, so the first one worse than limit ends the walk.
    if (is_better(limit, level.price())) return false;
    total = sat_add(total, level.total_quantity());
    return true;
  });
  return total;
}

bool operator==(const PriceLevels& a, const PriceLevels& b) {
  if (a.side_ != b.side_ || a.best_ != b.best_ || a.level_count_ != b.level_count_) return false;
  // A cursor over b walks its levels in step with a's; equal level counts keep it in range even
  // when the blocks are cut differently.
  size_t block = 0;
  size_t index = 0;
  for (const PriceLevels::Block& levels : a.blocks_) {
    for (const Level& level : levels) {
      if (!(level == b.blocks_[block][index])) return false;
      if (++index == b.blocks_[block].size()) {
        ++block;
        index = 0;
      }
    }
  }
  return true;
}

}  // namespace tessarin
