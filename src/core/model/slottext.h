#pragma once
// The text a parameter slot holds (brush, pen, gradient, label, or any item kept as it was read),
// in 8 bytes: a text of up to 7 bytes sits in place, a longer one in a shared block that every
// copy points to (counted, freed with the last copy). A ring's 20 slots so take 16 bytes each,
// and the many rings of a large model that carry the same pen or gradient text share one block.
// The text is never changed in place: assigning a new text replaces the slot's.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kv {

class SlotText {
public:
    SlotText() noexcept { SetInline({}); }
    SlotText(std::string_view text);
    SlotText(const std::string& text) : SlotText(std::string_view(text)) {}
    SlotText(const char* text) : SlotText(std::string_view(text)) {}
    SlotText(const SlotText& other) noexcept;
    SlotText(SlotText&& other) noexcept;
    SlotText& operator=(const SlotText& other) noexcept;
    SlotText& operator=(SlotText&& other) noexcept;
    ~SlotText() { Release(); }

    std::string_view view() const noexcept;
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    bool empty() const noexcept { return view().empty(); }
    std::size_t size() const noexcept { return view().size(); }
    // Bytes held outside the slot (0 for a text in place; a shared block counts in full).
    std::size_t HeapBytes() const noexcept;

    friend bool operator==(const SlotText& a, const SlotText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const SlotText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SlotText& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend bool operator==(const SlotText& a, const std::string& b) noexcept {
        return a.view() == std::string_view(b);
    }

private:
    struct Block {
        std::atomic<std::uint32_t> holders;
        std::size_t size;
        char* Chars() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr std::size_t kInlineMax = 7;
    // The byte that tells the two forms apart: the lowest byte of the block address (which is
    // even) or, for a text in place, its length times 2 plus 1.
    static constexpr std::size_t kTagByte = std::endian::native == std::endian::little ? 0 : 7;
    static constexpr std::size_t kFirstChar = kTagByte == 0 ? 1 : 0;

    bool IsInline() const noexcept {
        return (static_cast<unsigned char>(bytes_[kTagByte]) & 1) != 0;
    }
    Block* GetBlock() const noexcept;
    void SetInline(std::string_view text) noexcept;
    void Release() noexcept;

    alignas(8) char bytes_[8];
};

static_assert(sizeof(SlotText) == 8);

std::ostream& operator<<(std::ostream& out, const SlotText& text);

} // namespace kv
