// PageBlock: one large, uninitialised block of memory for a growing history.
// A block of at least kHugePageSize bytes is mapped straight from the kernel,
// aligned to a huge page and marked for transparent huge pages, so that filling
// it costs one page fault per 2 MiB instead of one per 4 KiB and never goes
// through the heap (whose reuse of freed memory depends on what ran before).
// Smaller blocks, and any block the kernel will not map, come from operator new.
// A PageBlock owns its memory and frees it the way it was obtained.
#ifndef TESSARIN_PAGE_BLOCK_H_
#define TESSARIN_PAGE_BLOCK_H_

#include <cstddef>

namespace tessarin {

class PageBlock {
 public:
  static constexpr size_t kHugePageSize = size_t{2} << 20;

  PageBlock() = default;
  // At least `bytes` bytes of unspecified content, aligned for any fundamental
  // type.
  // Throws std::bad_alloc when no memory is left.
  explicit PageBlock(size_t bytes);
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  ~PageBlock() { release(); }

  std::byte* data() const { return data_; }
  size_t size() const { return bytes_; }

 private:
  void release() noexcept;

  std::byte* data_ = nullptr;
  size_t bytes_ = 0;
  bool mapped_ = false;
};

}  // namespace tessarin

#endif  // TESSARIN_PAGE_BLOCK_H_
