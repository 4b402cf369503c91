/*
 * Implements IdRing's copying, moving and resizing. Every change of array goes through reallocate,
 * which copies entries in logical order so the new array starts at head 0. allocate and release
 * size a block as capacity_ times sizeof(OrderId), so capacity_ must match data_'s real size
 * whenever release runs.
 */
#include "id_ring.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "invariant.h"
#include "page_block.h"

namespace tessarin {

IdRing::IdRing(const IdRing& other) {
  // An empty source leaves the default ring, which owns no array.
  if (other.size_ == 0) return;
  data_ = allocate(other.capacity_);
  // Reading through other[i] unwraps the ring, so the copy starts at head 0.
  for (size_t i = 0; i < other.size_; ++i) data_[i] = other[i];
  size_ = other.size_;
  capacity_ = other.capacity_;
}

IdRing& IdRing::operator=(const IdRing& other) {
  // The copy is built before the move assignment touches *this, so a failed allocation leaves
  // *this unchanged.
  if (this != &other) *this = IdRing(other);
  return *this;
}

IdRing::IdRing(IdRing&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      head_(std::exchange(other.head_, 0)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

IdRing& IdRing::operator=(IdRing&& other) noexcept {
  if (this == &other) return *this;
  release();
  data_ = std::exchange(other.data_, nullptr);
  head_ = std::exchange(other.head_, 0);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

void IdRing::grow() {
  if (capacity_ == kMaxCapacity) invariant_failure("level queue exceeds its capacity");
  // Doubling keeps the capacity a power of two, which slot's mask needs: 0, 2, 4, 8 and so on.
  reallocate(capacity_ == 0 ? kMinCapacity : capacity_ * 2);
}

void IdRing::shrink_to_fit() {
  if (size_ == 0) {
    *this = IdRing();
    return;
  }
  // Example: size 5 gives 8 and size 1 gives 2. The capacity only ever shrinks here.
  const uint32_t fitted = std::max(kMinCapacity, std::bit_ceil(size_));
  if (fitted < capacity_) reallocate(fitted);
}

void IdRing::reallocate(uint32_t capacity) {
  OrderId* data = allocate(capacity);
  // Example: with capacity 4, head 3 and size 2, slots 3 and 0 become slots 0 and 1.
  for (size_t i = 0; i < size_; ++i) data[i] = (*this)[i];
  // This runs after the copy and before capacity_ changes, because release sizes the old block
  // from the old capacity_.
  release();
  data_ = data;
  head_ = 0;
  capacity_ = capacity;
}


OrderId* IdRing::allocate(uint32_t capacity) {
  // Widening to size_t first keeps the product from overflowing 32 bits at kMaxCapacity.
  return reinterpret_cast<OrderId*>(acquire_block(size_t{capacity} * sizeof(OrderId)));
}

void IdRing::release() noexcept {
  release_block(reinterpret_cast<std::byte*>(data_), size_t{capacity_} * sizeof(OrderId));
  data_ = nullptr;
}

}  // namespace tessarin
