/*
 * Out-of-line parts of OrderTable. insert sends ids that fit the directory to a page found with a
 * shift and a mask, and sends larger ids to the overflow map. new_page hands out heap pages first
 * and then carves pages from slabs. free_page gives a page's memory back.
 */
#include "order_table.h"

#include <new>
#include <utility>

#include "invariant.h"

namespace tessarin {

OrderTable::OrderTable(const OrderTable& other) : overflow_(other.overflow_), size_(other.size_) {
  pages_.reserve(other.pages_.size());
  // Each page is deep-copied into memory the copy owns; null entries stay null so page indices
  // still match ids.
  for (const PagePtr& page : other.pages_) pages_.push_back(page ? new_page(page.get()) : nullptr);
}

OrderTable& OrderTable::operator=(const OrderTable& other) {
  // The copy is built before *this changes, so a failing copy leaves it as it was.
  if (this != &other) *this = OrderTable(other);
  return *this;
}

OrderTable& OrderTable::operator=(OrderTable&& other) noexcept {
  if (this == &other) return *this;
  pages_.clear();  // while the slabs they may live in still exist
  slabs_ = std::move(other.slabs_);
  pages_ = std::move(other.pages_);
  pages_made_ = std::exchange(other.pages_made_, 0);
  overflow_ = std::move(other.overflow_);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

OrderSlot* OrderTable::find_overflow(OrderId id) {
  auto it = overflow_.find(id);
  return it == overflow_.end() ? nullptr : &it->second;
}

OrderSlot& OrderTable::insert(const Order& order, uint64_t queue_sequence) {
  check_invariant(order.id != kTombstoneId && find(order.id) == nullptr,
                  "order table insert of a reserved or present id");
  ++size_;
  if (!is_direct(order.id)) {
    return overflow_[order.id] = OrderSlot{order, queue_sequence};
  }
  // For example, id 5000 lands on page 1 (5000 >> 12), slot 904 (5000 & 4095).
  const uint64_t page_index = order.id >> kPageBits;
  if (page_index >= pages_.size()) pages_.resize(page_index + 1);
  PagePtr& page = pages_[page_index];
  if (!page) page = new_page();
  ++page->occupied;
  OrderSlot& slot = page->slots[order.id & (kPageSize - 1)];
  slot = OrderSlot{order, queue_sequence};
  return slot;
}

OrderTable::PagePtr OrderTable::new_page(const Page* source) {
  // Counts every page made, freed or not, so once kHeapPages pages exist every later page comes
  // from a slab.
  if (pages_made_++ < kHeapPages) {
    PagePtr page(source ? new Page(*source) : new Page());
    page->slab = kNoSlab;
    return page;
  }
  // A slab is mapped only when none exists or the last one has handed out all its pages; earlier
  // slabs are never carved again.
  if (slabs_.empty() || slabs_.back().carved == kPagesPerSlab) {
    slabs_.push_back(Slab{PageBlock(kSlabBytes)});
  }
  Slab& slab = slabs_.back();
  void* memory = slab.block.data() + sizeof(Page) * slab.carved++;
  ++slab.live;
  Page* page = nullptr;
  if (source != nullptr) {
    page = new (memory) Page(*source);
  } else if (acquires_zeroed(kSlabBytes)) {
    // Zero bytes are an empty page; writing them would only fault the slab in
    // before its orders arrive and pass over 256 KiB for nothing.
    page = std::launder(static_cast<Page*>(memory));
  } else {
    page = new (memory) Page();
  }
  // The slab index lets free_page and PageDeleter tell slab pages from heap pages.
  page->slab = static_cast<uint32_t>(slabs_.size() - 1);
  return PagePtr(page);
}

void OrderTable::free_page(PagePtr& page) {
  // Read before reset, because the deleter frees a heap page.
  const uint32_t s = page->slab;
  Page* memory = page.get();
  page.reset();
  if (s == kNoSlab) return;
  Slab& slab = slabs_[s];
  // The slab still being carved stays for the pages to come.
  if (--slab.live == 0 && slab.carved == kPagesPerSlab) {
    // Replacing the block releases the whole mapping; otherwise only the system pages wholly
    // inside this page are handed back.
    slab.block = PageBlock();
  } else {
    discard_range(reinterpret_cast<std::byte*>(memory), sizeof(Page));
  }
}

bool operator==(const OrderTable& a, const OrderTable& b) {
  // Equal sizes and every order of a found unchanged in b mean both hold the same ids.
  if (a.size_ != b.size_) return false;
  bool equal = true;
  a.for_each([&](const Order& order) {
    const OrderSlot* other = b.find(order.id);
    equal = equal && other != nullptr && other->order == order;
  });
  return equal;
}

}  // namespace tessarin
