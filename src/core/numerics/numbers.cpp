#include "numerics/numbers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal order of magnitude of a grammatical number whose digits do not fit a double: positive
// for an overflow, zero or negative for an underflow. `body` is the text without its sign, with
// "." as the decimal point. Saturates instead of overflowing on absurd exponents.
long long DecimalOrder(std::string_view body) {
    std::size_t i = 0;
    long long intDigits = 0;
    long long firstNonZero = 0; // position of the leading significant digit, as a power of ten
    bool found = false;
    while (i < body.size() && IsDigit(body[i])) {
        if (!found && body[i] != '0') {
            found = true;
            firstNonZero = intDigits;
        }
        ++intDigits;
        ++i;
    }
    long long order = 0;
    if (found) {
        order = intDigits - firstNonZero - 1;
    }
    if (i < body.size() && body[i] == '.') ++i;
    long long fracPos = 0;
    while (i < body.size() && IsDigit(body[i])) {
        ++fracPos;
        if (!found && body[i] != '0') {
            found = true;
            order = -fracPos;
        }
        ++i;
    }
    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative = false;
        if (body[i] == '+' || body[i] == '-') negative = body[i++] == '-';
        for (; i < body.size(); ++i) {
            if (exponent < 1000000000LL) exponent = exponent * 10 + (body[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return order + exponent;
}

// Step 2 of the parse: the strict decimal grammar, then the conversion. `text` already has its
// first "," replaced by ".".
NumberForm ConvertDecimal(std::string_view text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t bodyStart = i;

    std::size_t intDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++intDigits;
    std::size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return NumberForm::NotNumber;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return NumberForm::NotNumber;
    }
    if (i != text.size()) return NumberForm::NotNumber;

    // The grammar is checked; from_chars takes the rest (it rejects a leading "+").
    const std::string_view body = text.substr(bodyStart);
    double magnitude = 0.0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (DecimalOrder(body) > 0) return NumberForm::TooLarge; // beyond the largest double
        magnitude = 0.0;                          // below the smallest one
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return NumberForm::NotNumber;
    }
    value = negative ? -magnitude : magnitude;
    return NumberForm::Number;
}

// The conversion of a token or text with its first "," read as ".".
NumberForm ConvertForm(std::string_view text, double& value) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return ConvertDecimal(text, value);
    std::string copy(text);
    copy[comma] = '.';
    return ConvertDecimal(copy, value);
}

bool ConvertWithComma(std::string_view text, double& value) {
    return ConvertForm(text, value) == NumberForm::Number;
}

// Calls visit(number, token) for every token of the line.
template <class Visit> void ForEachToken(std::string_view line, Visit visit) {
    std::size_t i = 0;
    int number = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        visit(number++, line.substr(start, i - start));
    }
}

} // namespace

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    const double r = std::round(x); // halves away from zero
    if (std::fabs(r - x) == 0.5 && std::fmod(r, 2.0) != 0.0) return r - std::copysign(1.0, x);
    return r;
}

double ParseFloat(std::string_view text, bool inclusive, double lo, double hi) {
    double v = 0.0;
    if (!ConvertWithComma(text, v)) return kMissing;
    if (lo == hi) return v;
    if (lo != 0.0 && (inclusive ? !(v >= lo) : !(v > lo))) return kMissing;
    if (hi != 0.0 && (inclusive ? !(v <= hi) : !(v < hi))) return kMissing;
    return v;
}

std::string NumToText(int digits, int mode, double v) {
    if (v == kMissing || !std::isfinite(v)) return "*";

    int decimals = 0;
    if (v != RoundHalfEven(v)) {
        const double a = std::fabs(v);
        int k = 0;
        if (mode == 1) k = a >= 1.0 ? 1 : static_cast<int>(std::ceil(std::fabs(std::log10(a))));
        decimals = digits + k;
        if (decimals < 0) decimals = 0;
        // A double has at most 1074 significant decimals; more only appends zeros.
        if (decimals > 1100) decimals = 1100;
    } else {
        v += 0.0; // an integral -0.0 is written as "0"
    }

    // Up to 309 integer digits, a sign, a point and the decimals; the usual short texts are
    // written on the stack.
    const std::size_t capacity = 320 + static_cast<std::size_t>(decimals);
    char local[512];
    std::string heap;
    char* buffer = local;
    if (capacity > sizeof local) {
        heap.resize(capacity);
        buffer = heap.data();
    }
    const auto [ptr, ec] =
        std::to_chars(buffer, buffer + capacity, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "*";
    return std::string(buffer, ptr);
}

NumberForm ReadNumber(std::string_view text, double& value) {
    return ConvertForm(text, value);
}

bool SplitRecordFloatsInto(std::string_view line, arofdoubleM& values, std::string_view& tooLarge,
                           int skip) {
    values.clear();
    tooLarge = {};
    ForEachToken(line, [&](int number, std::string_view token) {
        if (number < skip || !tooLarge.empty()) return;
        double v = 0.0;
        switch (ConvertForm(token, v)) {
        case NumberForm::Number:
            values.push_back(v);
            break;
        case NumberForm::TooLarge:
            tooLarge = token;
            break;
        case NumberForm::NotNumber:
            break;
        }
    });
    return tooLarge.empty();
}

std::string TooLargeNumberReason(std::string_view token) {
    std::string reason = "the number ";
    // A token of absurd length is cut: the message names it, it does not reproduce it.
    constexpr std::size_t kShown = 40;
    if (token.size() > kShown) {
        reason += token.substr(0, kShown);
        reason += "...";
    } else {
        reason += token;
    }
    reason += " is too large to be read (beyond ";
    reason += MessageNumber(std::numeric_limits<double>::max());
    reason += ')';
    return reason;
}

std::string MessageNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    v += 0.0; // -0 is written as "0"
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

arofdoubleM SplitFloats(std::string_view line, int skip) {
    arofdoubleM values;
    SplitFloatsInto(line, values, skip);
    return values;
}

void SplitFloatsInto(std::string_view line, arofdoubleM& values, int skip) {
    values.clear();
    ForEachToken(line, [&](int number, std::string_view token) {
        double v = 0.0;
        if (number >= skip && ConvertWithComma(token, v)) values.push_back(v);
    });
}

arofintM SplitInts(std::string_view line, int skip) {
    arofintM values;
    ForEachToken(line, [&](int number, std::string_view token) {
        double v = 0.0;
        if (number < skip || !ConvertWithComma(token, v)) return;
        const double r = RoundHalfEven(v);
        if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
            r <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            values.push_back(static_cast<std::int32_t>(r));
        }
    });
    return values;
}

arofstrM SplitWords(std::string_view line, int skip) {
    arofstrM words;
    ForEachToken(line, [&](int number, std::string_view token) {
        if (number >= skip) words.emplace_back(token);
    });
    return words;
}

} // namespace kv
