#pragma once
// What the gravity and the magnetic field of polygonal bodies share: the result of a field
// routine, the sign rule of the edge formula, and the driver that walks the model's rings.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "numerics/arrays.h"
#include "numerics/status.h"
#include "numerics/stopflag.h"

namespace kv {

// The outcome of a field routine. A routine stops when an observation point lies exactly on a
// node of a contributing ring (the angle there is undefined): ok is false, point holds the
// 1-based number of the point and message the text for the user.
// On failure `point` is the station where the calculation failed.
struct FieldResult : Status {
    int point = 0;
};

namespace detail {

// How a ring's strength turns into edge weights.
enum class FieldKind {
    Gravity,  // strength1 = G * density; the edge term is -strength1 * u * (nz*A - nx*L)
    Magnetic, // strength1, strength2 = Jx, Jz (nT); the term is Jn * ((nx*A + nz*L)*ch +
              // (nz*A - nx*L)*sv) with Jn = nx*Jx + nz*Jz
};

struct RingSource {
    const Polygon* ring = nullptr;
    double strength1 = 0.0;
    double strength2 = 0.0;
    // A ring of finite strike length is a prism from y = y1 to y = y2 (y toward the profile's
    // azimuth + 90 degrees); magnetics adds the magnetisation's y component (nT). Such a ring
    // takes the prism formulas (forward/prism.h) instead of the edge kernel.
    double y1 = -std::numeric_limits<double>::infinity();
    double y2 = std::numeric_limits<double>::infinity();
    double strength3 = 0.0;
    bool Finite() const { return !(std::isinf(y1) && std::isinf(y2)); }
};

struct FieldJob {
    FieldKind kind = FieldKind::Gravity;
    double ch = 0.0; // magnetic: cosine of the normal field's direction along +x
    double sv = 0.0; // magnetic: its cosine along +z (downward)
    double cy = 0.0; // magnetic: its cosine along +y (for rings of finite strike length)
    std::string messagePrefix;
};

// The rings that contribute to a field, in the order bodies 0..last, sub-polygons 0..last,
// without the background ring (body 0, sub-polygon 0).
std::vector<const Polygon*> ContributingRings(const AllSpolygon& bodies);

// Sums the rings' fields at the points (x, z, m; the shorter array sets the count) into field
// (when not null: resized and zeroed first) or into one row per ring (when rows is not null:
// emptied first). On a point lying on a node, the sums stop where the plain loop order (ring,
// point, edge) would meet it: earlier rings complete, the ring in question for the earlier
// points and, at the point itself, for the edges before the one touching it; rows end with the
// ring in question. Node indices must be valid (std::out_of_range otherwise).
// A stop asked through `stop` leaves the sums unfinished (the points are done in blocks, and no
// block starts after it), for the caller to drop.
FieldResult PolygonField(const std::vector<RingSource>& rings, const Tnodes& nodes,
                         const arofdoubleM& x, const arofdoubleM& z, const FieldJob& job,
                         arofdoubleM* field, ararofdoubleM* rows, const StopFlag* stop = nullptr);

// Two fields of the same rings at the same points (the rings of `first` and `second` in the same
// order, their strengths and jobs differing), each with exactly the values PolygonField gives
// it, from one evaluation of every (point, edge) pair's angle and logarithm. With a point on a
// node, or rings that differ, each field is computed on its own by PolygonField.
struct FieldPairResult {
    FieldResult first;
    FieldResult second;
};
// A stop through `stop` leaves both unfinished, as PolygonField does.
FieldPairResult PolygonFieldPair(const std::vector<RingSource>& first, const FieldJob& firstJob,
                                 const std::vector<RingSource>& second, const FieldJob& secondJob,
                                 const Tnodes& nodes, const arofdoubleM& x, const arofdoubleM& z,
                                 arofdoubleM& firstField, arofdoubleM& secondField,
                                 const StopFlag* stop = nullptr);

} // namespace detail

} // namespace kv
