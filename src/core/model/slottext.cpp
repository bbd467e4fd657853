/*
 * Keeps a text either inside the slot's 8 bytes or in one heap block that holds a use count, the
 * length and the characters. The low bit of the tag byte tells which form is present. Copies share
 * the block and raise its count. Moves take the bytes and leave the source as an empty text in
 * place. Release lowers the count and frees the block with its last holder.
 */
#include "model/slottext.h"

#include <cstring>
#include <new>
#include <ostream>

namespace kv {

SlotText::SlotText(std::string_view text) {
    if (text.size() <= kInlineMax) {
        SetInline(text);
        return;
    }
    // The header and the characters share one allocation; Chars() points just past the header.
    void* memory = ::operator new(sizeof(Block) + text.size());
    Block* block = new (memory) Block{{1}, text.size()};
    std::memcpy(block->Chars(), text.data(), text.size());
    static_assert(alignof(Block) >= 2, "a block's address must be even");
    // The slot now holds the block address. Because alignof(Block) makes that address even, the
    // tag byte's low bit is 0, which is how IsInline tells this form from a text in place.
    std::memcpy(bytes_, &block, sizeof block);
}

SlotText::SlotText(const SlotText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    if (!IsInline()) GetBlock()->holders.fetch_add(1, std::memory_order_relaxed);
}

SlotText::SlotText(SlotText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    // An empty text in place owns nothing, so the source's destructor releases no block.
    other.SetInline({});
}

SlotText& SlotText::operator=(const SlotText& other) noexcept {
    if (this != &other) {
        // The copy raises the shared count before the move assignment releases this slot's old
        // block, so copying from a slot that shares the same block never frees it early.
        SlotText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SlotText& SlotText::operator=(SlotText&& other) noexcept {
    if (this != &other) {
        Release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.SetInline({});
    }
    return *this;
}

std::string_view SlotText::view() const noexcept {
    if (IsInline()) {
        // The tag holds the length times 2 plus 1, so a 5-byte text has tag 11, and 11 >> 1 gives
        // 5.
        const std::size_t size = static_cast<unsigned char>(bytes_[kTagByte]) >> 1;
        return {bytes_ + kFirstChar, size};
    }
    Block* block = GetBlock();
    return {block->Chars(), block->size};
}

std::size_t SlotText::HeapBytes() const noexcept {
    return IsInline() ? 0 : sizeof(Block) + GetBlock()->size;
}

SlotText::Block* SlotText::GetBlock() const noexcept {
    Block* block = nullptr;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
}

void SlotText::SetInline(std::string_view text) noexcept {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[kTagByte] = static_cast<char>((text.size() << 1) | 1);
    if (!text.empty()) std::memcpy(bytes_ + kFirstChar, text.data(), text.size());
}

void SlotText::Release() noexcept {
    if (IsInline()) return;
    Block* block = GetBlock();
    // fetch_sub returns the count before the decrement, so 1 means this slot was the last holder.
    if (block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        ::operator delete(block);
    }
    SetInline({});
}

std::ostream& operator<<(std::ostream& out, const SlotText& text) {
    return out << text.view();
}

} // namespace kv
