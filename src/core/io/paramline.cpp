#include "io/paramline.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "numerics/numbers.h"

namespace kv {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const auto cont = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
    const unsigned char b = at(i);
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        const unsigned char b1 = at(i + 1);
        if (b == 0xE0 && b1 < 0xA0) return 0; // overlong
        if (b == 0xED && b1 > 0x9F) return 0; // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        const unsigned char b1 = at(i + 1);
        if (b == 0xF0 && b1 < 0x90) return 0; // overlong
        if (b == 0xF4 && b1 > 0x8F) return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// A plain decimal integer within 32 bits, with an optional sign.
bool ParseSlotInt(std::string_view item, std::int32_t& value) {
    if (!item.empty() && item.front() == '+') {
        item.remove_prefix(1);
        if (!item.empty() && item.front() == '-') return false;
    }
    if (item.empty()) return false;
    const char* first = item.data();
    const char* last = item.data() + item.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last;
}

// Slots 15-19 (strike extents, remanence) keep every digit: the shortest text that reads back as
// the same double, "inf" for an infinite extent.
bool IsExactSlot(std::size_t k) { return k >= kSlotStrikePlus && k <= kSlotRemanenceDec; }

void AppendExactNumber(std::string& out, double d) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr);
}

// Reads an item of slots 15-19 ("," taken as the decimal point, "inf" for infinity). Returns
// false when the item is not a number at all.
bool ParseExactNumber(std::string_view item, double& value) {
    std::string text(item);
    if (const auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && !std::isnan(value);
}

// Why a value of slots 15-19 cannot be stored, or "" when it can.
std::string ExactSlotProblem(std::size_t k, double v) {
    switch (k) {
    case kSlotStrikePlus:
    case kSlotStrikeMinus:
        return v > 0.0 ? "" : "is not a strike extent (a number > 0, or inf)";
    case kSlotRemanenceQ:
        return std::isfinite(v) && v >= 0.0 ? "" : "is not a Koenigsberger ratio (a number >= 0)";
    case kSlotRemanenceInc:
        return std::isfinite(v) && v >= -90.0 && v <= 90.0
                   ? ""
                   : "is not an inclination (a number from -90 to 90)";
    default:
        return std::isfinite(v) ? "" : "is not a declination (a finite number)";
    }
}

void AppendSlot(std::string& out, const ParamValue& v, std::size_t k) {
    if (const auto* exact = std::get_if<double>(&v); exact && IsExactSlot(k)) {
        AppendExactNumber(out, *exact);
    } else if (const auto* i = std::get_if<std::int32_t>(&v)) {
        char buf[16];
        const auto res = std::to_chars(buf, buf + sizeof buf, *i);
        out.append(buf, res.ptr);
    } else if (const auto* d = std::get_if<double>(&v)) {
        std::string text = NumToText(2, 1, *d);
        // Rounding can carry into another form: 2.9999999 gives "3.000", which reads back as 3,
        // written "3"; 0.000999999 gives "0.001000", read back written "0.00100". The form of
        // the value read back is written at once, so a saved file saves again to the same text.
        const double back = ParseFloat(text);
        if (back != kMissing) {
            std::string again = NumToText(2, 1, back);
            if (again != text) text = std::move(again);
        }
        out += text;
    } else if (const auto* s = std::get_if<SlotText>(&v)) {
        out += EncodeTextItem(s->view());
    } else {
        out += '*';
    }
}

} // namespace

std::string EncodeTextItem(std::string_view text) {
    if (text.empty()) return "*";
    std::string item;
    item.reserve(text.size() + 8);
    bool afterHighByte = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            // After a byte that is not ASCII a single 166 could complete a UTF-8 character with
            // the bytes before it (Windows Western "\xDF " would read back as one character):
            // there the blank is written in its two-byte UTF-8 form, which never continues one.
            if (afterHighByte) item += '\xC2';
            item += kLabelBlankByte;
            afterHighByte = false;
        } else {
            item += c; // a CR inside a line is kept: it never ends the line
            afterHighByte = static_cast<unsigned char>(c) >= 0x80;
        }
    }
    return item;
}

namespace {

// Two-byte UTF-8 characters ending in the byte 166 that labels are taken to hold when nothing
// else in the item tells UTF-8 from Windows Western: ae, H and T with stroke, Phi, Tse, Tsadi,
// Yeh with hamza. Any other such pair (Windows Western "\xDF\xA6": sharp s and a blank) is a
// byte and a blank.
bool LikelyUtf8Pair(unsigned char lead) {
    switch (lead) {
    case 0xC3:
    case 0xC4:
    case 0xC5:
    case 0xCE:
    case 0xD0:
    case 0xD7:
    case 0xD8:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string DecodeTextItem(std::string_view item) {
    // Which code page wrote the item: other UTF-8 characters say UTF-8, bytes above 127 that form
    // no UTF-8 character say Windows Western. Only the pairs "lead byte, 166" depend on it.
    bool utf8 = false;
    bool western = false;
    for (std::size_t i = 0; i < item.size();) {
        const std::size_t n = Utf8SequenceLength(item, i);
        const auto b = static_cast<unsigned char>(item[i]);
        if (n == 0) {
            if (b >= 0x80 && item[i] != kLabelBlankByte) western = true;
        } else if (n > 2 || item[i + 1] != kLabelBlankByte) {
            utf8 = true;
        }
        i += n > 0 ? n : 1;
    }
    std::string text;
    text.reserve(item.size());
    std::size_t i = 0;
    while (i < item.size()) {
        std::size_t n = Utf8SequenceLength(item, i);
        const auto b = static_cast<unsigned char>(item[i]);
        if (n == 2 && item[i + 1] == kLabelBlankByte) {
            if (b == 0xC2) {
                text += ' ';
                i += 2;
                continue;
            }
            const bool character = western ? false : utf8 || LikelyUtf8Pair(b);
            if (!character) n = 0; // the lead byte alone; the 166 is a blank
        }
        if (n > 0) {
            text.append(item.substr(i, n));
        } else {
            text += item[i] == kLabelBlankByte ? ' ' : item[i];
        }
        i += n > 0 ? n : 1;
    }
    return text;
}

void AppendParameterLine(std::string& out, const ParamSlots& slots) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        AppendSlot(out, slots[k], k);
        out += ' ';
    }
}

std::string ParameterLine(const ParamSlots& slots) {
    std::string line;
    AppendParameterLine(line, slots);
    return line;
}

ParamLineResult ReadParameterLine(std::string_view text, ParamSlots& slots) {
    const arofstrM items = SplitWords(text, 0);
    ParamSlots read = slots;
    const std::size_t count = items.size() < kParamSlots ? items.size() : kParamSlots;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string& item = items[k];
        if (item == "*") continue;
        switch (k) {
        case kSlotShapeId:
        case kSlotColor:
        case kSlotLabelMode: {
            std::int32_t value = 0;
            if (!ParseSlotInt(item, value)) {
                return {false, "item " + std::to_string(k) + " (\"" + item.substr(0, 40) +
                                   "\") is not an integer"};
            }
            read[k] = value;
            break;
        }
        case kSlotBrush:
        case kSlotPen:
        case kSlotGradient:
            read[k] = SlotText(item);
            break;
        case kSlotLabelText:
            read[k] = SlotText(DecodeTextItem(item));
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            read[k] = ParseFloat(item, true, 0.0, 0.0);
            break;
        case kSlotStrikePlus:
        case kSlotStrikeMinus:
        case kSlotRemanenceQ:
        case kSlotRemanenceInc:
        case kSlotRemanenceDec: {
            // An item that is no number leaves the slot as it was, as earlier versions did with
            // every item of these slots; a number the slot cannot hold refuses the line.
            double value = 0.0;
            if (!ParseExactNumber(item, value)) break;
            if (const std::string problem = ExactSlotProblem(k, value); !problem.empty()) {
                return {false, "item " + std::to_string(k) + " (\"" + item.substr(0, 40) +
                                   "\") " + problem};
            }
            read[k] = value;
            break;
        }
        default:
            break;
        }
    }
    slots = std::move(read);
    return {};
}

ParamLineResult ReadDefaultParameterLine(std::string_view text, ParamSlots& slots) {
    ParamSlots read = slots;
    const ParamLineResult r = ReadParameterLine(text, read);
    if (!r) return r;
    for (std::size_t k = 10; k <= 14; ++k) {
        const double* v = std::get_if<double>(&read[k]);
        if (v && *v == kMissing) read[k] = slots[k];
    }
    slots = std::move(read);
    return r;
}

} // namespace kv
