/*
 * Builds colour ramps: each key is split into red, green and blue, every channel is interpolated
 * linearly between neighbouring keys, and the rounded channels are packed back into one integer.
 */
#include "numerics/colors.h"

#include "numerics/numbers.h"

#include <algorithm>
#include <cstddef>

namespace kv {

namespace {

struct Rgb {
    double r, g, b;
};

// The low byte is red, the next green, the third blue, and the top byte is dropped, so 0x0080FF
// gives r 255, g 128, b 0.
Rgb Channels(std::int32_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    return {static_cast<double>(c & 0xFFu), static_cast<double>((c >> 8) & 0xFFu),
            static_cast<double>((c >> 16) & 0xFFu)};
}

// Halves round to even: from 0 to 255 at t 0.5 the value is 127.5, written as 128.
std::int32_t Channel(double a, double b, double t) {
    return static_cast<std::int32_t>(RoundHalfEven(a + t * (b - a)));
}

// The colour a fraction t of the way from c0 to c1, channel by channel.
std::int32_t Mix(const Rgb& c0, const Rgb& c1, double t) {
    return Channel(c0.r, c1.r, t) + 256 * Channel(c0.g, c1.g, t) + 65536 * Channel(c0.b, c1.b, t);
}

} // namespace

arofintM InterpolateColors(int n, const arofintM& keys, int k, const ColorToRgbFn& toRgb) {
    if (n < 0) return {};
    const auto count = static_cast<std::size_t>(n) + 1;
    if (keys.empty()) return arofintM(count, 0);
    k = std::clamp(k, 0, static_cast<int>(keys.size()) - 1);
    // These keys are returned as given, without passing through toRgb.
    if (n <= k) return arofintM(keys.begin(), keys.begin() + n + 1);

    const auto rgbOf = [&](int i) { return Channels(toRgb ? toRgb(keys[i]) : keys[i]); };
    if (k == 0) {
        const Rgb c = rgbOf(0);
        return arofintM(count, Mix(c, c, 0.0));
    }

    arofintM ramp(count, 0);
    for (int i = 0; i < k; ++i) {
        const Rgb c0 = rgbOf(i);
        const Rgb c1 = rgbOf(i + 1);
        // 64-bit products: n·k may exceed the 32-bit range for long ramps.
        const auto f = static_cast<int>(static_cast<long long>(n) * i / k);
        const auto m = static_cast<int>(static_cast<long long>(n) * (i + 1) / k);
        // With n 10 and k 3 the spans are 0..3, 3..6 and 6..10; a shared end gets the same key
        // colour twice, and m > f holds because n > k.
        for (int j = f; j <= m; ++j) {
            const double t = static_cast<double>(j - f) / static_cast<double>(m - f);
            ramp[static_cast<std::size_t>(j)] = Mix(c0, c1, t);
        }
    }
    return ramp;
}

} // namespace kv
