#pragma once
// The entries of a ring's strike extents and remanence as the Body parameters dialog and the
// command line take them: each read on its own, with the reason when it is refused, so that the
// message can name the field. The ranges are those the model block stores (paramline.h).

#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct EntryReading {
    std::optional<double> value; // nullopt: refused, `problem` says why
    std::string problem;         // e.g. "is not a number > 0"
};

// A strike extent, m: a number > 0 ("," read as "."), or infinite as "inf" (any case, also
// "+inf", "infinity"), "∞" or, when `emptyIsInfinite`, an empty entry.
EntryReading ReadStrikeExtent(std::string_view text, bool emptyIsInfinite);
// The Koenigsberger ratio Q: a finite number >= 0; an empty entry is 0 when `emptyIsDefault`.
EntryReading ReadKoenigsbergerRatio(std::string_view text, bool emptyIsDefault);
// The remanent inclination (degrees, -90 ... 90) and declination (degrees, any finite number);
// an empty entry is 0 when `emptyIsDefault`.
EntryReading ReadRemanentInclination(std::string_view text, bool emptyIsDefault);
EntryReading ReadRemanentDeclination(std::string_view text, bool emptyIsDefault);

// A value in the shortest form that reads back as the same number ("1500", "0.35", "-62.5");
// an infinite one as `infinity`.
std::string ExactNumberText(double v, std::string_view infinity = "inf");

} // namespace kv
