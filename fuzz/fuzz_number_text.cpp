// Number text and the one-item texts of the parameter line: parsing never misbehaves, every
// number written in the file forms reads back to the same text, and labels and style texts
// survive their encoding.

#include <cmath>
#include <cstring>

#include "fuzzcheck.h"
#include "io/paramline.h"
#include "io/scitext.h"
#include "io/styletext.h"
#include "numerics/numbers.h"

namespace {

using namespace kv;

// The scientific form and the number formatter's forms read back to the same text.
void CheckWrittenForms(double v) {
    if (!std::isfinite(v)) return;
    const std::string sci = SciText(v);
    const double back = ParseFloat(sci);
    fuzz::Check(back != kMissing || v == kMissing, "scientific text does not read back", sci);
    fuzz::Check(SciText(back) == sci, "scientific text changes when read and written again", sci);
    if (v == kMissing) return;
    // The parameter line's form of reals (slot 10 of a parameter line).
    ParamSlots slots{};
    slots[kSlotDensity] = v;
    const std::string line = ParameterLine(slots);
    ParamSlots reread{};
    fuzz::Check(static_cast<bool>(ReadParameterLine(line, reread)), "a parameter line is refused",
                line);
    fuzz::Check(ParameterLine(reread) == line,
                "a real of a parameter line changes when read and "
                "written again",
                line);
}

// A label without the byte 166, tab or line feed (each of which reads back as a blank) and other
// than "*" (an item that leaves its slot as it was) reads back as it was written.
void CheckLabel(std::string_view label) {
    if (label.empty() || label == "*") return;
    if (label.find_first_of(std::string_view("\xA6\t\n", 3)) != std::string_view::npos) return;
    const std::string item = EncodeTextItem(label);
    fuzz::Check(item.find_first_of(" \t\n") == std::string::npos, "a label item holds a blank",
                item);
    fuzz::Check(DecodeTextItem(item) == label, "a label does not survive its encoding", item);
    // As a slot of a parameter line, read back in place.
    ParamSlots slots{};
    slots[kSlotLabelText] = std::string(label);
    const bool oneWord = label.find(' ') == std::string_view::npos;
    if (oneWord) slots[kSlotBrush] = std::string(label); // style texts hold no blank
    ParamSlots back{};
    fuzz::Check(static_cast<bool>(ReadParameterLine(ParameterLine(slots), back)),
                "a written parameter line is refused", ParameterLine(slots));
    fuzz::Check(back[kSlotLabelText] == slots[kSlotLabelText], "a label slot changes",
                ParameterLine(slots));
    if (oneWord) {
        fuzz::Check(back[kSlotBrush] == slots[kSlotBrush], "a brush slot changes",
                    ParameterLine(slots));
    }
}

template <class T, class Decode, class Encode>
void CheckStyle(std::string_view text, Decode decode, Encode encode) {
    const std::optional<T> v = decode(text);
    if (!v) return;
    const std::optional<T> again = decode(encode(*v));
    fuzz::Check(again && *again == *v, "a style text changes when written and read again",
                encode(*v));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);

    // The bytes as a double, then the text as a number and as a line of numbers.
    if (size >= sizeof(double)) {
        double v = 0.0;
        std::memcpy(&v, data, sizeof v);
        CheckWrittenForms(v);
    }
    const double v = ParseFloat(text);
    fuzz::Check(std::isfinite(v), "a parsed number is not finite");
    CheckWrittenForms(v);
    for (double x : SplitFloats(text)) {
        fuzz::Check(std::isfinite(x), "a number of a line is not finite");
        CheckWrittenForms(x);
    }
    (void)SplitInts(text);

    CheckLabel(text);
    CheckStyle<BrushText>(text, DecodeBrush, EncodeBrush);
    CheckStyle<PenText>(text, DecodePen, EncodePen);
    CheckStyle<GradientText>(text, DecodeGradient, EncodeGradient);
    return 0;
}
