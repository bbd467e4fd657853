/*
 * Tests SlotText, which keeps texts of up to seven bytes in place and longer ones in a block that
 * copies share, and its use as a ParamValue slot. Each text in kTexts is read back byte for byte,
 * then copied, reassigned, moved and self-assigned. The last test checks the slot's size and that
 * slots compare by text and by type.
 */
#include "model/slottext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

#include "model/model.h"

namespace kv {
namespace {

// Texts around the size held in place (7 bytes), with blanks, a NUL byte and bytes above 127.
const std::string kTexts[] = {
    "",
    "*",
    "1234567",
    "12345678",
    std::string("a\0b", 3),
    std::string("ab\0cdefgh", 9),
    "8421504&0&0&1&0&4&1",
    "Gr\xC3\xBCnschiefer \xA6 \xDF",
    std::string(1000, 'x'),
};

TEST(SlotText, HoldsEveryTextExactly) {
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t.size());
        const SlotText s(t);
        EXPECT_EQ(s.view(), t);
        EXPECT_EQ(s.str(), t);
        EXPECT_EQ(s.size(), t.size());
        EXPECT_EQ(s.empty(), t.empty());
        // Sizes 0, 1 and 7 stay in place with no heap bytes, while 8 and above use the heap.
        EXPECT_EQ(s.HeapBytes() == 0, t.size() <= 7);
    }
    EXPECT_EQ(SlotText().view(), "");
}

TEST(SlotText, CopiesShareTheTextAndAssignmentsReplaceIt) {
    for (const std::string& t : kTexts) {
        SCOPED_TRACE(t.size());
        SlotText a(t);
        SlotText b = a;
        EXPECT_EQ(b, a);
        if (t.size() > 7) {
            // A copy of a long text points at the same bytes as the original.
            EXPECT_EQ(b.view().data(), a.view().data()); // one block
        }
        a = SlotText("other text, long enough");
        EXPECT_EQ(b.view(), t); // the copy keeps its text
        SlotText c = std::move(b);
        EXPECT_EQ(c.view(), t);
        EXPECT_TRUE(b.empty()); // NOLINT(bugprone-use-after-move): moved from, it is empty
        const SlotText& self = c;
        // Assigning c to itself must keep its text.
        c = self;
        EXPECT_EQ(c.view(), t);
    }
}

TEST(SlotText, SlotsTakeSixteenBytesAndCompareByText) {
    static_assert(sizeof(ParamValue) <= 16);
    ParamValue a = std::string("8421504&0&0&1&0&4&1");
    ParamValue b = SlotText("8421504&0&0&1&0&4&1");
    // A std::string and a SlotText holding the same text make equal slots.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, ParamValue{SlotText("8421504&0&0&1&0&4&2")});
    // A text "1" and the integer 1 are different slots.
    EXPECT_NE(ParamValue{SlotText("1")}, ParamValue{std::int32_t{1}});
    EXPECT_TRUE(std::holds_alternative<SlotText>(ParamValue{"*"}));
}

} // namespace
} // namespace kv
