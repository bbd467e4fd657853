/*
 * Splits a list of ring sources into consecutive slices bounded by an entry count, computes each
 * slice with PolygonField (or PolygonFieldPair for two lists taken side by side), and sums the
 * slice fields into the caller's arrays. SliceEnds yields the end index of each slice, the last
 * always rings.size(); when that is the only end, the whole list goes to the unsliced routine. A
 * stop request returns an empty result at once, and a failing slice ends that field's summing
 * after its part is added.
 */
#include "forward/ringslices.h"

#include <algorithm>
#include <utility>

namespace kv::detail {

namespace {

// The ends of the slices: consecutive rings of at most `limit` entries together (a ring larger
// than that makes a slice of its own). The entries counted are those the edge set holds.
std::vector<std::size_t> SliceEnds(const std::vector<RingSource>& rings, std::size_t limit) {
    std::vector<std::size_t> ends;
    std::size_t entries = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // Each ring counts its nodes plus 2. Example: limit 10, rings of 5 and 6 nodes give sizes
        // 7 and 8; 7 + 8 = 15 > 10, so the ends are {1, 2}. The entries > 0 test keeps an
        // oversized ring from leaving an empty slice before it.
        const std::size_t size = rings[r].ring->nodes.size() + 2;
        if (entries > 0 && entries + size > limit) {
            ends.push_back(r);
            entries = 0;
        }
        entries += size;
    }
    ends.push_back(rings.size());
    return ends;
}

std::vector<RingSource> Slice(const std::vector<RingSource>& rings, std::size_t begin,
                              std::size_t end) {
    return {rings.begin() + static_cast<std::ptrdiff_t>(begin),
            rings.begin() + static_cast<std::ptrdiff_t>(end)};
}

void Add(arofdoubleM& field, const arofdoubleM& part) {
    // Adds only over the shorter of the two arrays; any further entries of field stay as they
    // were.
    for (std::size_t p = 0; p < field.size() && p < part.size(); ++p) field[p] += part[p];
}

} // namespace

FieldResult SlicedField(const std::vector<RingSource>& rings, const Tnodes& nodes,
                        const arofdoubleM& x, const arofdoubleM& z, const FieldJob& job,
                        arofdoubleM& field, const StopFlag* stop, std::size_t sliceEntries) {
    const std::vector<std::size_t> ends = SliceEnds(rings, sliceEntries);
    if (ends.size() == 1) return PolygonField(rings, nodes, x, z, job, &field, nullptr, stop);
    // Zeroed to the station count first because every slice adds into it.
    field.assign(std::min(x.size(), z.size()), 0.0);
    arofdoubleM part;
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        const FieldResult r =
            PolygonField(Slice(rings, begin, end), nodes, x, z, job, &part, nullptr, stop);
        if (StopRequested(stop)) return {};
        Add(field, part);
        // The failing slice's part is already added to field.
        if (!r.ok) return r;
        begin = end;
    }
    return {};
}

FieldPairResult SlicedFieldPair(const std::vector<RingSource>& first, const FieldJob& firstJob,
                                const std::vector<RingSource>& second, const FieldJob& secondJob,
                                const Tnodes& nodes, const arofdoubleM& x, const arofdoubleM& z,
                                arofdoubleM& firstField, arofdoubleM& secondField,
                                const StopFlag* stop, std::size_t sliceEntries) {
    const std::vector<std::size_t> ends = SliceEnds(first, sliceEntries);
    // Slices pair the two lists by index and take their bounds from first alone, so lists of
    // different sizes are not sliced.
    if (ends.size() == 1 || first.size() != second.size())
        return PolygonFieldPair(first, firstJob, second, secondJob, nodes, x, z, firstField,
                                secondField, stop);
    const std::size_t count = std::min(x.size(), z.size());
    firstField.assign(count, 0.0);
    secondField.assign(count, 0.0);
    FieldPairResult result;
    arofdoubleM part1, part2;
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        // A field whose result is no longer ok gets no more slices; the loop ends once both have
        // failed.
        const bool firstOn = result.first.ok;
        const bool secondOn = result.second.ok;
        if (!firstOn && !secondOn) break;
        FieldPairResult r;
        if (firstOn && secondOn) {
            r = PolygonFieldPair(Slice(first, begin, end), firstJob, Slice(second, begin, end),
                                 secondJob, nodes, x, z, part1, part2, stop);
        } else if (firstOn) {
            r.first = PolygonField(Slice(first, begin, end), nodes, x, z, firstJob, &part1,
                                   nullptr, stop);
        } else {
            r.second = PolygonField(Slice(second, begin, end), nodes, x, z, secondJob, &part2,
                                    nullptr, stop);
        }
        if (StopRequested(stop)) return {};
        if (firstOn) {
            Add(firstField, part1);
            if (!r.first.ok) result.first = std::move(r.first);
        }
        if (secondOn) {
            Add(secondField, part2);
            if (!r.second.ok) result.second = std::move(r.second);
        }
        begin = end;
    }
    return result;
}

} // namespace kv::detail
