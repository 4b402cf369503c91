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
constexpr bool kMapsLargeBlocks = true;

size_t round_up_to_page(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// Maps `bytes` at a huge-page boundary. Not rounded to whole huge pages: a tail
// shorter than one stays in small pages, so a block that is never filled does
// not pin a last huge page. Nothing is written, so untouched pages never
// become resident.
std::byte* map_aligned(size_t bytes) {
  bytes = round_up_to_page(bytes);
  const size_t padded = bytes + kHugePageSize;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
  const size_t head = aligned - start;
  if (head > 0) munmap(raw, head);
  const size_t tail = padded - head - bytes;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  // Only advice: a kernel without transparent huge pages maps 4 KiB pages.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<std::byte*>(aligned);
}

void unmap(std::byte* block, size_t bytes) { munmap(block, round_up_to_page(bytes)); }

void discard_pages(std::byte* first, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(first) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(first) + bytes) & ~(page - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
#else
constexpr bool kMapsLargeBlocks = false;
std::byte* map_aligned(size_t) { return nullptr; }
void unmap(std::byte*, size_t) {}
void discard_pages(std::byte*, size_t) {}
#endif

bool is_mapped(size_t bytes) { return kMapsLargeBlocks && bytes >= kHugePageSize; }

}  // namespace

std::byte* acquire_block(size_t bytes) {
  if (is_mapped(bytes)) return map_aligned(bytes);
  return static_cast<std::byte*>(::operator new(bytes));
}

bool acquires_zeroed(size_t bytes) { return is_mapped(bytes); }

void release_block(std::byte* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (is_mapped(bytes)) {
    unmap(block, bytes);
  } else {
    ::operator delete(block);
  }
}

void discard_range(std::byte* first, size_t bytes) noexcept {
  if (kMapsLargeBlocks) discard_pages(first, bytes);
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    release_block(data_, bytes_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

}  // namespace tessarin
