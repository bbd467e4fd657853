#pragma once
// The field of a model of very many rings, a slice of rings at a time: the edge set the field
// routine builds takes some 50 bytes per ring entry, so a model of a hundred thousand bodies
// would hold more for it than for the model itself. Slices hold at most kFieldSliceEntries ring
// entries; a model that fits into one slice is computed by one call, value for value as
// PolygonField and PolygonFieldPair give it. With several slices each slice's sums are added to
// the field in ring order: the values agree with the single call to the last bits (within 1e-12
// of the largest value), and a point on a node of a contributing ring stops the sums where the
// single call stops them (earlier slices complete, later ones left out).

#include <cstddef>
#include <vector>

#include "forward/polygonfield.h"

namespace kv::detail {

inline constexpr std::size_t kFieldSliceEntries = std::size_t{1} << 16;

// PolygonField into `field` (resized to the points and zeroed first).
FieldResult SlicedField(const std::vector<RingSource>& rings, const Tnodes& nodes,
                        const arofdoubleM& x, const arofdoubleM& z, const FieldJob& job,
                        arofdoubleM& field, const StopFlag* stop = nullptr,
                        std::size_t sliceEntries = kFieldSliceEntries);

// PolygonFieldPair; a field whose sums a point on a node has stopped goes on no further, the
// other one slice by slice on its own.
FieldPairResult SlicedFieldPair(const std::vector<RingSource>& first, const FieldJob& firstJob,
                                const std::vector<RingSource>& second, const FieldJob& secondJob,
                                const Tnodes& nodes, const arofdoubleM& x, const arofdoubleM& z,
                                arofdoubleM& firstField, arofdoubleM& secondField,
                                const StopFlag* stop = nullptr,
                                std::size_t sliceEntries = kFieldSliceEntries);

} // namespace kv::detail
