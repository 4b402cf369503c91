// ChunkedVector<T>: an append-only sequence for the engine's histories (event
// log, trade history) that never moves what it holds. It owns a list of chunks,
// the k-th holding kFirstChunk << k elements, so growth allocates a new chunk
// instead of copying every element into a larger buffer, element addresses stay
// valid until clear() or destruction, and element i is found in constant time
// from the bit width of i. Each chunk is a PageBlock, so chunks of 2 MiB or
// more are backed by huge pages where the kernel offers them.
//
// Only for trivially copyable, trivially destructible T: elements are copied
// bytewise and never destroyed one by one.
#ifndef TESSARIN_CHUNKED_VECTOR_H_
#define TESSARIN_CHUNKED_VECTOR_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "page_block.h"

namespace tessarin {

template <class T>
class ChunkedVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr unsigned kFirstChunkBits = 6;
  static constexpr size_t kFirstChunk = size_t{1} << kFirstChunkBits;

  class const_iterator;
  using value_type = T;
  using size_type = size_t;
  using iterator = const_iterator;

  ChunkedVector() = default;
  ChunkedVector(const ChunkedVector& other) { *this = other; }
  ChunkedVector& operator=(const ChunkedVector& other);
  // The moved-from sequence is empty and holds no chunks.
  ChunkedVector(ChunkedVector&& other) noexcept { *this = std::move(other); }
  ChunkedVector& operator=(ChunkedVector&& other) noexcept;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Elements the allocated chunks hold before the next chunk is needed.
  size_t capacity() const { return chunk_start(chunks_.size()); }

  // REQUIRES: i < size().
  const T& operator[](size_t i) const { return chunk_data(chunk_of(i))[i - chunk_start(chunk_of(i))]; }
  T& operator[](size_t i) { return chunk_data(chunk_of(i))[i - chunk_start(chunk_of(i))]; }
  // REQUIRES: !empty().
  const T& back() const { return end_[-1]; }

  void push_back(const T& value) {
    if (end_ == limit_) open_chunk(size_);
    *end_++ = value;
    ++size_;
  }
  void append(std::span<const T> values) {
    for (const T& value : values) push_back(value);
  }

  // Empties the sequence and keeps the chunks for the elements to come.
  void clear();

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  // A contiguous copy, for callers that want a plain vector.
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }
  // Same, implicitly: code written against the vector these histories once
  // were keeps compiling (`const std::vector<Event>& log = ex.events();`).
  operator std::vector<T>() const { return to_vector(); }

  friend bool operator==(const ChunkedVector& a, const ChunkedVector& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const ChunkedVector& a, const std::vector<T>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // Chunk k holds elements [chunk_start(k), chunk_start(k + 1)).
  static size_t chunk_start(size_t k) { return ((size_t{1} << k) - 1) << kFirstChunkBits; }
  static size_t chunk_capacity(size_t k) { return kFirstChunk << k; }
  static size_t chunk_of(size_t i) { return static_cast<size_t>(std::bit_width((i >> kFirstChunkBits) + 1)) - 1; }

  T* chunk_data(size_t k) const { return reinterpret_cast<T*>(chunks_[k].data()); }
  // Points the write cursor at element `at`, the first of chunk chunk_of(at),
  // allocating that chunk when it does not exist yet.
  void open_chunk(size_t at);

  std::vector<PageBlock> chunks_;
  size_t size_ = 0;
  T* end_ = nullptr;    // where the next element goes
  T* limit_ = nullptr;  // end of the chunk end_ points into
};

template <class T>
class ChunkedVector<T>::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  const_iterator() = default;
  const_iterator(const ChunkedVector* owner, size_t index) : owner_(owner), index_(index) { seek(); }

  const T& operator*() const { return *at_; }
  const T* operator->() const { return at_; }
  const_iterator& operator++() {
    ++index_;
    if (++at_ == limit_) seek();
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

 private:
  // Points at element index_ when it is stored; an end iterator points nowhere.
  void seek() {
    if (owner_ == nullptr || index_ >= owner_->size_) return;
    const size_t k = chunk_of(index_);
    at_ = owner_->chunk_data(k) + (index_ - chunk_start(k));
    limit_ = owner_->chunk_data(k) + chunk_capacity(k);
  }

  const ChunkedVector* owner_ = nullptr;
  size_t index_ = 0;
  const T* at_ = nullptr;
  const T* limit_ = nullptr;
};

template <class T>
ChunkedVector<T>& ChunkedVector<T>::operator=(ChunkedVector&& other) noexcept {
  if (this == &other) return *this;
  chunks_ = std::exchange(other.chunks_, {});
  size_ = std::exchange(other.size_, 0);
  end_ = std::exchange(other.end_, nullptr);
  limit_ = std::exchange(other.limit_, nullptr);
  return *this;
}

template <class T>
ChunkedVector<T>& ChunkedVector<T>::operator=(const ChunkedVector& other) {
  if (this == &other) return *this;
  clear();
  // Whole chunks at a time: the bytes of trivially copyable elements are the elements.
  for (size_t k = 0; chunk_start(k) < other.size_; ++k) {
    const size_t count = std::min(chunk_capacity(k), other.size_ - chunk_start(k));
    open_chunk(chunk_start(k));
    std::memcpy(end_, other.chunk_data(k), count * sizeof(T));
    end_ += count;
    size_ += count;
  }
  return *this;
}

template <class T>
void ChunkedVector<T>::clear() {
  size_ = 0;
  end_ = chunks_.empty() ? nullptr : chunk_data(0);
  limit_ = chunks_.empty() ? nullptr : end_ + chunk_capacity(0);
}

template <class T>
void ChunkedVector<T>::open_chunk(size_t at) {
  const size_t k = chunk_of(at);
  if (k == chunks_.size()) chunks_.emplace_back(chunk_capacity(k) * sizeof(T));
  end_ = chunk_data(k);
  limit_ = end_ + chunk_capacity(k);
}

}  // namespace tessarin

#endif  // TESSARIN_CHUNKED_VECTOR_H_
