// Large blocks of memory for storage that grows big: the histories' chunks,
// the order table's slabs and deep level queues. A block of at least
// kHugePageSize bytes is mapped straight from the kernel, aligned to a huge page
// and marked for transparent huge pages, so that filling it costs one page fault
// per 2 MiB instead of one per 4 KiB and never goes through the heap (whose
// reuse of freed memory depends on what ran before). Smaller blocks come from
// operator new.
//
// acquire_block / release_block serve owners that keep the size anyway;
// PageBlock owns one block and frees it the way it was obtained.
#ifndef TESSARIN_PAGE_BLOCK_H_
#define TESSARIN_PAGE_BLOCK_H_

#include <cstddef>

namespace tessarin {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// At least `bytes` (> 0) bytes of unspecified content, aligned for any
// fundamental type. Throws std::bad_alloc when no memory is left.
std::byte* acquire_block(size_t bytes);
// Whether acquire_block(bytes) returns memory that reads as zero (a fresh
// mapping does; heap memory need not).
bool acquires_zeroed(size_t bytes);
// Frees a block of acquire_block(bytes), given the same `bytes`; nullptr is ignored.
void release_block(std::byte* block, size_t bytes) noexcept;
// Hands the whole pages inside [first, first + bytes) of a mapped block back to
// the system while the block stays allocated; they read as zero when touched
// again. Does nothing for heap blocks (the memory simply stays).
void discard_range(std::byte* first, size_t bytes) noexcept;

class PageBlock {
 public:
  static constexpr size_t kHugePageSize = tessarin::kHugePageSize;

  PageBlock() = default;
  explicit PageBlock(size_t bytes) : data_(acquire_block(bytes)), bytes_(bytes) {}
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  ~PageBlock() { release_block(data_, bytes_); }

  std::byte* data() const { return data_; }
  size_t size() const { return bytes_; }

 private:
  std::byte* data_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace tessarin

#endif  // TESSARIN_PAGE_BLOCK_H_
