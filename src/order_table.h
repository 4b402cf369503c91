// OrderTable: every order the book has accepted and not yet purged, resting or
// not, keyed by id. It owns the stored Order copies and, per order, the sequence
// number of its level queue entry while it rests.
//
// Layout: a paged direct-addressed array. Ids are dense from 1 (every accepted
// order, rejected fill-or-kill order and stop order draws the next one), so slot
// `id` of page `id / kPageSize` is found with a shift and a mask, and a stored
// order costs its 64-byte slot (one cache line) and nothing else: no hash-table
// load factor and no per-entry node. A page is freed once purging empties it, which bounds the memory
// of long simulations that purge their history.
//
// The first kHeapPages pages come from operator new, so a small book costs no
// more than its pages. Later pages are carved kPagesPerSlab at a time from
// huge-page slabs (PageBlock), so a large book faults its table in once per
// 2 MiB rather than once per 4 KiB. A slab's pages are not written when carved:
// fresh mappings read as zero, which is an empty page. A page that purging frees gives its memory
// back at once (the slab keeps only its address range); a slab goes when all
// its pages have. Ids at or beyond
// kMaxDirectPages * kPageSize (only reachable by storing hand-picked ids, or after
// 17 billion orders) live in an ordered overflow map so the page directory stays
// small.
#ifndef TESSARIN_ORDER_TABLE_H_
#define TESSARIN_ORDER_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "order.h"
#include "page_block.h"
#include "types.h"

namespace tessarin {

// Sequence number of an order that has no queue entry (it never rested, or its
// entry was popped or tombstoned).
inline constexpr uint64_t kNotQueued = UINT64_MAX;

struct OrderSlot {
  Order order;  // order.id == kTombstoneId marks an empty slot
  // Only read for a stored order: an empty slot's value (kNotQueued when
  // constructed, 0 in a slab's untouched memory) means nothing.
  uint64_t queue_sequence = kNotQueued;
};

// The memory budget of a resting order is built on this size: one cache line.
static_assert(sizeof(OrderSlot) == 64, "OrderSlot grew: recheck the bytes per resting order");

class OrderTable {
 public:
  OrderTable() = default;
  OrderTable(const OrderTable& other);
  OrderTable& operator=(const OrderTable& other);
  OrderTable(OrderTable&&) noexcept = default;
  OrderTable& operator=(OrderTable&& other) noexcept;

  // The slot holding `id`, or nullptr (always for kTombstoneId). Inline: every
  // add, cancel and fill looks an order up.
  OrderSlot* find(OrderId id) {
    const uint64_t page_index = id >> kPageBits;
    if (page_index >= pages_.size()) return is_direct(id) ? nullptr : find_overflow(id);
    Page* page = pages_[page_index].get();
    if (page == nullptr) return nullptr;
    OrderSlot& slot = page->slots[id & (kPageSize - 1)];
    // An empty slot reads id kTombstoneId, an id never stored.
    return slot.order.id == id && id != kTombstoneId ? &slot : nullptr;
  }
  const OrderSlot* find(OrderId id) const { return const_cast<OrderTable*>(this)->find(id); }

  // Stores `order` and returns its slot.
  // REQUIRES: order.id != kTombstoneId and find(order.id) == nullptr.
  OrderSlot& insert(const Order& order, uint64_t queue_sequence);

  size_t size() const { return size_; }

  // Removes every order for which should_erase(order) holds, frees the pages that
  // become empty, and returns how many were removed.
  template <typename Predicate>
  size_t erase_if(Predicate should_erase);

  // Calls visit(order) for every stored order in increasing id order.
  template <typename Visitor>
  void for_each(Visitor&& visit) const;

  // Same orders (all fields); queue sequence numbers are bookkeeping and ignored.
  friend bool operator==(const OrderTable& a, const OrderTable& b);

 private:
  static constexpr unsigned kPageBits = 12;  // 4096 slots: 256 KiB per page
  static constexpr uint64_t kPageSize = uint64_t{1} << kPageBits;
  // 2^22 directory entries (32 MiB at most) cover ids below 2^34.
  static constexpr uint64_t kMaxDirectPages = uint64_t{1} << 22;

  static constexpr uint32_t kNoSlab = UINT32_MAX;

  // An aggregate of zero-valued fields when empty (but for `slab`), so that a
  // slab's untouched zero memory already is a page of empty slots.
  struct Page {
    std::array<OrderSlot, kPageSize> slots{};
    uint32_t occupied = 0;
    uint32_t slab = kNoSlab;  // the slab holding this page, or kNoSlab for its own allocation
  };
  static_assert(std::is_trivially_destructible_v<Page>, "slab pages are released without destructors");
  static_assert(std::is_aggregate_v<Page> && std::is_trivially_copyable_v<Page>,
                "a slab page is taken over from zeroed memory without construction");

  // Deletes a page of its own allocation; a slab's pages go with the slab.
  struct PageDeleter {
    void operator()(Page* page) const {
      if (page->slab == kNoSlab) delete page;
    }
  };
  using PagePtr = std::unique_ptr<Page, PageDeleter>;

  struct Slab {
    PageBlock block;
    uint32_t carved = 0;  // pages handed out so far
    uint32_t live = 0;    // of those, pages not yet freed
  };

  // 8 pages hold 32,768 orders: books up to that size never touch a slab.
  static constexpr size_t kHeapPages = 8;
  // 64 pages are 8 huge pages and 512 bytes; the slab's last partial huge page
  // is mapped in small pages, so all but one small page of the slab is filled.
  static constexpr uint32_t kPagesPerSlab = 64;
  static constexpr size_t kSlabBytes = kPagesPerSlab * sizeof(Page);

  static bool is_direct(OrderId id) { return (id >> kPageBits) < kMaxDirectPages; }

  OrderSlot* find_overflow(OrderId id);

  // A new empty page, or a copy of `source`.
  PagePtr new_page(const Page* source = nullptr);
  void free_page(PagePtr& page);

  // Slabs before pages: pages are destroyed first, while their slabs still exist.
  std::vector<Slab> slabs_;
  std::vector<PagePtr> pages_;
  size_t pages_made_ = 0;
  std::map<OrderId, OrderSlot> overflow_;
  size_t size_ = 0;
};

template <typename Predicate>
size_t OrderTable::erase_if(Predicate should_erase) {
  size_t erased = 0;
  for (PagePtr& page : pages_) {
    if (!page) continue;
    for (OrderSlot& slot : page->slots) {
      if (slot.order.id == kTombstoneId || !should_erase(std::as_const(slot.order))) continue;
      slot = OrderSlot{};
      --page->occupied;
      ++erased;
    }
    if (page->occupied == 0) free_page(page);
  }
  erased += std::erase_if(overflow_, [&](const auto& entry) { return should_erase(entry.second.order); });
  size_ -= erased;
  return erased;
}

template <typename Visitor>
void OrderTable::for_each(Visitor&& visit) const {
  for (const PagePtr& page : pages_) {
    if (!page) continue;
    for (const OrderSlot& slot : page->slots) {
      if (slot.order.id != kTombstoneId) visit(slot.order);
    }
  }
  for (const auto& entry : overflow_) visit(entry.second.order);
}

}  // namespace tessarin

#endif  // TESSARIN_ORDER_TABLE_H_
