#include "page_block.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessarin {
namespace {

#if defined(__linux__)
// Maps `bytes` (a multiple of the page size) at a huge-page boundary, or returns
// nullptr. Nothing is written here, so untouched pages never become resident.
std::byte* map_aligned(size_t bytes) {
  const size_t padded = bytes + PageBlock::kHugePageSize;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + PageBlock::kHugePageSize - 1) & ~(PageBlock::kHugePageSize - 1);
  const size_t head = aligned - start;
  if (head > 0) munmap(raw, head);
  const size_t tail = padded - head - bytes;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  // Only advice: a kernel without transparent huge pages maps 4 KiB pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<std::byte*>(aligned);
}

size_t round_up_to_page(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}
#endif

}  // namespace

PageBlock::PageBlock(size_t bytes) : bytes_(bytes) {
#if defined(__linux__)
  // Not rounded to whole huge pages: a tail shorter than one stays in small
  // pages, so a block that is never filled does not pin a last huge page.
  if (bytes >= kHugePageSize) {
    bytes_ = round_up_to_page(bytes);
    data_ = map_aligned(bytes_);
    mapped_ = data_ != nullptr;
    if (mapped_) return;
    bytes_ = bytes;
  }
#endif
  data_ = static_cast<std::byte*>(::operator new(bytes));
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void PageBlock::release() noexcept {
  if (data_ == nullptr) return;
#if defined(__linux__)
  if (mapped_) {
    munmap(data_, bytes_);
    data_ = nullptr;
    return;
  }
#endif
  ::operator delete(data_);
  data_ = nullptr;
}

}  // namespace tessarin
