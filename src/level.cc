/*
 * Implements the Level operations that scan or rewrite the whole queue or one entry: tombstoning
 * by sequence number, compacting, and comparing live contents.
 */
#include "level.h"

#include "invariant.h"
#include "saturating.h"

namespace tessarin {

bool Level::tombstone(uint64_t sequence, OrderId id, Quantity open_quantity) {
  // Unsigned wrap sends sequences before the front past the end as well.
  const uint64_t index = sequence - front_sequence_;
  // Example: sequence 7 with front sequence 5 is index 2. The tombstone-id test stops an entry
  // that is already a tombstone from being counted twice.
  if (index >= queue_.size() || queue_[index] != id || id == kTombstoneId) return false;
  queue_[index] = kTombstoneId;
  ++tombstones_;
  reduce_total(open_quantity);
  return true;
}

void Level::compact() {
  size_t kept = 0;
  for (size_t i = 0; i < queue_.size(); ++i) {
    const OrderId id = queue_[i];
    if (id != kTombstoneId) queue_[kept++] = id;
  }
  // front_sequence_ stays as it is, so the survivors are renumbered from the front.
  queue_.truncate(kept);
  queue_.shrink_to_fit();
  tombstones_ = 0;
}

bool operator==(const Level& a, const Level& b) {
  if (a.price_ != b.price_ || a.total_ != b.total_ || a.live_count() != b.live_count()) {
    return false;
  }
  size_t i = 0;
  size_t j = 0;
  while (true) {
    while (i < a.queue_.size() && a.queue_[i] == kTombstoneId) ++i;
    while (j < b.queue_.size() && b.queue_[j] == kTombstoneId) ++j;
    // With equal live counts both queues run out together, so every live id has matched.
    if (i == a.queue_.size() || j == b.queue_.size()) return true;  // equal live counts
    if (a.queue_[i++] != b.queue_[j++]) return false;
  }
}

}  // namespace tessarin
