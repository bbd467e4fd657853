// kortelvane._core: the core's surveys, models, forward calculation and inversions for Python.
//
// Surveys are opened as the command-line tool opens them (its session code), and every
// calculation is the core routine the tool calls, so the numbers are the tool's to the bit.
// Arrays cross as NumPy arrays: station values are views into the survey's records, results
// are handed over without a copy. The GIL is released while the core computes; the inversions
// take it back only to report progress, to look for Ctrl+C and to ask the caller's callback.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "forward/surveysetup.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "inversion/progress.h"
#include "io/curvetable.h"
#include "io/filelimits.h"
#include "io/surveyfile.h"
#include "model/drawn.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/model.h"
#include "model/wellformed.h"
#include "numerics/numbers.h"
#include "numerics/stopflag.h"
#include "session.h"

namespace py = pybind11;

namespace {

using kv::cli::Session;

// ---------------------------------------------------------------------------------------------
// Errors

struct KortelvaneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Raised by Survey.open and Survey.save when a file cannot be opened or written, when the output
// name is empty, or when its extension would not read back as a survey file. The module registers
// it with KortelvaneError as its base, so Python code can catch every error of the module with one
// clause.
struct FileError : KortelvaneError {
    using KortelvaneError::KortelvaneError;
};
// Raised when model arrays disagree in length, name missing nodes or bodies, or are listed out of
// body order. It is also raised when a ring quantity is out of range, when check() finds the model
// not well formed, and when add_polygon refuses a polygon.
struct ModelError : KortelvaneError {
    using KortelvaneError::KortelvaneError;
};
// Raised by CheckForward, by the point calculations when the core reports a failure, and after an
// inversion that was not stopped if a field's run met a problem. Its text joins the messages of
// every data set that failed, one per line.
struct CalculationError : KortelvaneError {
    using KortelvaneError::KortelvaneError;
};

// ---------------------------------------------------------------------------------------------
// Arrays

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using IntArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// A vector handed to NumPy without a copy: the array owns it.
template <class T> py::array_t<T> Give(std::vector<T>&& values) {
    // The vector moves to the heap and the capsule deletes it when NumPy frees the array. The
    // array's data pointer is the vector's own buffer, so no element is copied. Any view NumPy
    // makes of the array keeps the capsule, and so the buffer, alive.
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

// forcecast has pybind11 convert other dtypes to double, and c_style makes the data contiguous, so
// data() .. data() + size() covers every element in order. The elements are copied so the core
// never holds a pointer into Python memory. Only a 1-D array passes; a 2-D one raises ValueError
// naming the argument.
std::vector<double> Doubles(const DoubleArray& a, const char* name) {
    if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional");
    return std::vector<double>(a.data(), a.data() + a.size());
}

// Clears NumPy's writeable flag through pybind11's array proxy. After this, assigning to an
// element raises in NumPy, while the memory under the array can still change from C++.
void ReadOnly(py::array& a) {
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
}

// A view of one field of every record of a data set, kept alive by `owner`.
py::array RecordView(kv::tdata& data, double kv::ObservationRecord::*field, py::handle owner,
                     bool writable) {
    // The array is a strided view. Its base is the address of `field` in the first record and its
    // stride is the record size, so element i is that field of record i, read in place. An empty
    // data set has no first record, so a static dummy record gives the zero-length array a valid
    // base address. `owner` becomes the array's base object and keeps the Python survey alive
    // while the view exists.
    static kv::ObservationRecord empty;
    kv::ObservationRecord* first = data.empty() ? &empty : data.data();
    py::array a(py::dtype::of<double>(), {static_cast<py::ssize_t>(data.size())},
                {static_cast<py::ssize_t>(sizeof(kv::ObservationRecord))}, &(first->*field), owner);
    if (!writable) ReadOnly(a);
    return a;
}

// The file elevations of a data set, read-only: a view of the survey's array, or zeros for a
// set that came without elevations (the survey then holds none).
py::array ElevationView(std::vector<double>& elevations, std::size_t count, py::handle owner) {
    // Elevations are kept only for sets that came with them. A size other than `count` means there
    // are none, so the result is a new array of zeros that NumPy owns. It is read-only like the
    // view, so both cases behave alike for the caller.
    if (elevations.size() != count) {
        py::array zeros = Give(std::vector<double>(count, 0.0));
        ReadOnly(zeros);
        return zeros;
    }
    // As with records, a zero-length view still needs a non-null base address.
    static double empty = 0.0;
    double* first = elevations.empty() ? &empty : elevations.data();
    py::array a(py::dtype::of<double>(), {static_cast<py::ssize_t>(count)},
                {static_cast<py::ssize_t>(sizeof(double))}, first, owner);
    ReadOnly(a);
    return a;
}

// ---------------------------------------------------------------------------------------------
// Texts shared with the command line

// Six significant digits, "." as the decimal point whatever the locale (as the tool prints).
std::string Sig(double v) {
    // Uses std::to_chars in general format with precision 6, which takes no account of the locale.
    // For example, 1234567.0 gives "1.23457e+06" and 0.5 gives "0.5". 64 characters hold any
    // double in this form, and r.ptr marks the end of what was written.
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, 6);
    return std::string(buf.data(), r.ptr);
}

std::string FieldName(kv::InversionField field) {
    return field == kv::InversionField::Gravity ? "gravity" : "magnetic";
}

// Gives an empty text when neither field had a problem. Otherwise the result has "gravity: ..."
// and then "magnetic: ...", joined by a newline only when both are present.
std::string ForwardProblems(const kv::ForwardReport& report) {
    std::string text;
    if (report.gravityProblem) text += "gravity: " + report.gravityProblem->message;
    if (report.magneticProblem)
        text += (text.empty() ? "" : "\n") + std::string("magnetic: ") +
                report.magneticProblem->message;
    return text;
}

// The forward run as the command line makes it before every calculation; raises on an
// observation point on a node or a value that is not finite.
void CheckForward(const kv::ForwardReport& report, const kv::Survey& survey) {
    // A failing report raises at once with both fields' messages. A report that is ok is not
    // enough, so each present data set is then scanned, and its first calculated value that is NaN
    // or infinite raises, naming its x. An absent data set is skipped even when it holds records.
    if (!report.ok()) throw CalculationError(ForwardProblems(report));
    for (const auto& [present, data, name] :
         {std::tuple{survey.gravityPresent, &survey.gravity, "gravity"},
          std::tuple{survey.magneticPresent, &survey.magnetic, "magnetic"}}) {
        if (!present) continue;
        for (const kv::ObservationRecord& r : *data) {
            if (std::isfinite(r.calculated)) continue;
            throw CalculationError(std::string(name) +
                                   ": the calculated field at x = " + kv::MessageNumber(r.x) +
                                   " m is not a finite number; the model's values are too large "
                                   "to compute with");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Model arrays

// Every ring in order: bodies in order, rings of each body in order; ring 0 is the background
// ring (0, 0).
template <class F> void ForEachRing(kv::ModelState& m, F f) {
    // Bodies are walked in order, then the rings of each body, and `f` gets the body index, the
    // ring's index within its body and the ring. This walk defines the flat ring numbering that
    // every per-ring array of the module follows.
    for (std::size_t b = 0; b < m.bodies.size(); ++b)
        for (std::size_t r = 0; r < m.bodies[b].size(); ++r) f(b, r, m.bodies[b][r]);
}

// Sums the ring counts of all bodies. It is the length every per-ring array must have, and the
// background ring is included.
std::size_t RingCount(const kv::ModelState& m) {
    std::size_t n = 0;
    for (const kv::SPolygon& body : m.bodies) n += body.size();
    return n;
}

// Takes Python-style indices. With 5 rings, -1 becomes 4, and -6 becomes -1, which then raises
// IndexError. The walk subtracts each body's ring count until the index falls inside one body.
// With bodies of 1 and 3 rings, index 2 skips body 0 (2 → 1) and returns ring 1 of body 1.
kv::Polygon& RingAt(kv::ModelState& m, long long index) {
    const long long count = static_cast<long long>(RingCount(m));
    if (index < 0) index += count;
    if (index < 0 || index >= count)
        throw py::index_error("ring " + std::to_string(index) + " does not exist; the model has " +
                              std::to_string(count) + " rings");
    for (kv::SPolygon& body : m.bodies) {
        if (index < static_cast<long long>(body.size()))
            return body[static_cast<std::size_t>(index)];
        index -= static_cast<long long>(body.size());
    }
    // Reached only if the bodies hold fewer rings than RingCount reported, which the walk above
    // cannot produce.
    throw py::index_error("ring does not exist");
}

// One number per ring, read from and written into its parameter slots.
struct RingQuantity {
    // Used as the Python property name, the to_arrays() dict key and the from_arrays() keyword.
    const char* name;
    const char* doc;
    // Both are plain function pointers, which the captureless lambdas of the table convert to.
    double (*get)(const kv::ParamSlots&);
    void (*set)(kv::ParamSlots&, double); // raises ModelError for a value out of range
};

// Writes `v` into slot number `slot` of a ring's parameter slots; the setters of the table call it
// after their range check.
void SetSlotNumber(kv::ParamSlots& slots, int slot, double v) {
    slots[static_cast<std::size_t>(slot)] = v;
}

// Refuses NaN and both infinities, and names the quantity and the value in the message.
void CheckFinite(double v, const char* what) {
    if (!std::isfinite(v))
        throw ModelError(std::string(what) + " must be a finite number, not " +
                         kv::MessageNumber(v));
}

// The negated comparison also refuses NaN. Zero and negative values are refused, while +inf passes
// and stands for an unbounded strike extent.
void CheckExtent(double v, const char* what) {
    if (!(v > 0.0))
        throw ModelError(std::string(what) + " must be above 0 or infinity, not " +
                         kv::MessageNumber(v));
}

// This one table drives the Model properties, the keys of to_arrays() and the extra keywords of
// from_arrays(). Adding an entry adds it to all three. to_arrays() writes the quantities in this
// order.
const RingQuantity kRingQuantities[] = {
    {"density", "Density contrast of every ring, g/cm3.",
     [](const kv::ParamSlots& s) { return kv::ParamAsNumber(s[kv::kSlotDensity]); },
     [](kv::ParamSlots& s, double v) {
         CheckFinite(v, "a density");
         SetSlotNumber(s, kv::kSlotDensity, v);
     }},
    {"susceptibility", "Susceptibility of every ring, 1e-5 CGS.",
     [](const kv::ParamSlots& s) { return kv::ParamAsNumber(s[kv::kSlotSuscept]); },
     [](kv::ParamSlots& s, double v) {
         CheckFinite(v, "a susceptibility");
         SetSlotNumber(s, kv::kSlotSuscept, v);
     }},
    {"strike_plus", "Extent of every ring's prism toward +y, m (inf: unbounded).",
     [](const kv::ParamSlots& s) { return kv::StrikeOf(s).plus; },
     [](kv::ParamSlots& s, double v) {
         CheckExtent(v, "strike_plus");
         // Strike is read whole, one side is changed and it is written back, so setting
         // strike_plus keeps each ring's strike_minus, and the other way round.
         kv::Strike k = kv::StrikeOf(s);
         k.plus = v;
         kv::SetStrike(s, k);
     }},
    {"strike_minus", "Extent of every ring's prism toward -y, m (inf: unbounded).",
     [](const kv::ParamSlots& s) { return kv::StrikeOf(s).minus; },
     [](kv::ParamSlots& s, double v) {
         CheckExtent(v, "strike_minus");
         kv::Strike k = kv::StrikeOf(s);
         k.minus = v;
         kv::SetStrike(s, k);
     }},
    {"remanence_q", "Koenigsberger ratio of every ring's remanence (0: none).",
     [](const kv::ParamSlots& s) { return kv::RemanenceOf(s).q; },
     [](kv::ParamSlots& s, double v) {
         CheckFinite(v, "remanence_q");
         // Zero is allowed and means no remanence; the check runs after CheckFinite, so NaN never
         // reaches it.
         if (v < 0.0)
             throw ModelError("remanence_q must be 0 or above, not " + kv::MessageNumber(v));
         // As with strike, the three remanence values are read, changed and written back together,
         // so each setter keeps the other two.
         kv::Remanence k = kv::RemanenceOf(s);
         k.q = v;
         kv::SetRemanence(s, k);
     }},
    {"remanence_inclination", "Inclination of every ring's remanence, degrees downward.",
     [](const kv::ParamSlots& s) { return kv::RemanenceOf(s).inclination; },
     [](kv::ParamSlots& s, double v) {
         CheckFinite(v, "remanence_inclination");
         kv::Remanence k = kv::RemanenceOf(s);
         k.inclination = v;
         kv::SetRemanence(s, k);
     }},
    {"remanence_declination", "Declination of every ring's remanence, degrees from north.",
     [](const kv::ParamSlots& s) { return kv::RemanenceOf(s).declination; },
     [](kv::ParamSlots& s, double v) {
         CheckFinite(v, "remanence_declination");
         kv::Remanence k = kv::RemanenceOf(s);
         k.declination = v;
         kv::SetRemanence(s, k);
     }},
};

// Reads one value per ring in ForEachRing order into a new array. Changing that array leaves the
// model as it was; the property setter must be assigned to change it.
py::array_t<double> GetRingQuantity(kv::ModelState& m, const RingQuantity& q) {
    std::vector<double> values;
    values.reserve(RingCount(m));
    ForEachRing(m, [&](std::size_t, std::size_t, kv::Polygon& ring) {
        values.push_back(q.get(ring.params));
    });
    return Give(std::move(values));
}

// The array must hold exactly one value per ring, with the background ring counted. A model with 4
// rings refuses a 3-element array before any ring is touched.
void SetRingQuantity(kv::ModelState& m, const RingQuantity& q, const DoubleArray& a) {
    const std::vector<double> values = Doubles(a, q.name);
    if (values.size() != RingCount(m))
        throw ModelError(std::string(q.name) + " needs one value per ring (" +
                         std::to_string(RingCount(m)) + "), not " + std::to_string(values.size()));
    // All or nothing: the new slots are made on a copy first.
    std::vector<kv::ParamSlots> slots;
    std::size_t i = 0;
    ForEachRing(m, [&](std::size_t, std::size_t, kv::Polygon& ring) {
        kv::ParamSlots s = ring.params;
        try {
            // A value equal to what the ring holds leaves its slots as they are, so that
            // writing back what was read changes nothing in the stored model.
            if (!(q.get(s) == values[i])) q.set(s, values[i]);
        } catch (const ModelError& e) {
            // A range error is reported with the flat ring number in front, for example "ring 3: a
            // density must be a finite number, not ...". Since the model is untouched at this
            // point, a refused value changes no ring.
            throw ModelError("ring " + std::to_string(i) + ": " + e.what());
        }
        slots.push_back(std::move(s));
        ++i;
    });
    i = 0;
    // Reached only when every ring's new slots were made. The same walk over the same rings pairs
    // slots[i] with ring i.
    ForEachRing(m, [&](std::size_t, std::size_t, kv::Polygon& ring) {
        ring.params = std::move(slots[i++]);
    });
}

// One element per node in node order, converted to T, in a new array; it is a copy, like the ring
// quantities.
template <class T, class Get> py::array_t<T> NodeArray(const kv::ModelState& m, Get get) {
    std::vector<T> v;
    v.reserve(m.nodes.size());
    for (const kv::Tnode& n : m.nodes) v.push_back(static_cast<T>(get(n)));
    return Give(std::move(v));
}

// Checks the length and every value before writing any, so a refused array leaves all nodes as
// they were. Only the one coordinate named by `field` is written.
void SetNodeCoordinates(kv::ModelState& m, const DoubleArray& a, double kv::Tnode::*field,
                        const char* name) {
    const std::vector<double> v = Doubles(a, name);
    if (v.size() != m.nodes.size())
        throw ModelError(std::string(name) + " needs one value per node (" +
                         std::to_string(m.nodes.size()) + "), not " + std::to_string(v.size()));
    for (double d : v) CheckFinite(d, "a node coordinate");
    for (std::size_t i = 0; i < v.size(); ++i) m.nodes[i].*field = v[i];
}

// x and z are each checked to be 1-D and then paired into points. `what` names the calling method
// in the length error.
kv::arofcomplexM Points(const DoubleArray& x, const DoubleArray& z, const char* what) {
    const std::vector<double> xs = Doubles(x, "x"), zs = Doubles(z, "z");
    if (xs.size() != zs.size())
        throw py::value_error(std::string(what) + ": x and z differ in length (" +
                              std::to_string(xs.size()) + " and " + std::to_string(zs.size()) +
                              ")");
    kv::arofcomplexM pts(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) pts[i] = {xs[i], zs[i]};
    return pts;
}

// None gives no points. Any other value must be (N, 2), with column 0 x and column 1 z. An (0, 2)
// array also gives no points, and callers treat that as no topography.
kv::arofcomplexM TopographyPoints(const std::optional<DoubleArray>& topography) {
    kv::arofcomplexM topo;
    if (!topography) return topo;
    const DoubleArray& t = *topography;
    if (t.ndim() != 2 || t.shape(1) != 2)
        throw py::value_error("topography must be an (N, 2) array of x and z");
    for (py::ssize_t i = 0; i < t.shape(0); ++i) topo.push_back({t.at(i, 0), t.at(i, 1)});
    return topo;
}

// The reverse of TopographyPoints: a new (N, 2) array, with x in column 0 and z in column 1 of
// each row.
py::array_t<double> PointsArray(const kv::arofcomplexM& pts) {
    py::array_t<double> a({static_cast<py::ssize_t>(pts.size()), py::ssize_t{2}});
    auto w = a.mutable_unchecked<2>();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        w(static_cast<py::ssize_t>(i), 0) = pts[i].x;
        w(static_cast<py::ssize_t>(i), 1) = pts[i].z;
    }
    return a;
}

// Depth grows downward, so bottom must be the larger z; the defaults top 0 and bottom 100 satisfy
// this. Note that ModelBox takes left, right, top, bottom, which differs from the argument order.
// The topography flag is set only when at least one point was given.
kv::ModelState NewModelState(double left, double right, double bottom, double top,
                             const std::optional<DoubleArray>& topography) {
    for (double v : {left, right, bottom, top}) CheckFinite(v, "a bound of the model box");
    if (!(left < right)) throw ModelError("the model box needs left < right");
    if (!(bottom > top)) throw ModelError("the model box needs bottom below top");
    kv::ModelState m;
    const kv::arofcomplexM topo = TopographyPoints(topography);
    kv::NewModel(m, topo, !topo.empty(), kv::ModelBox{left, right, top, bottom});
    return m;
}

kv::ModelState
ModelFromArrays(const DoubleArray& x, const DoubleArray& z, const std::vector<IntArray>& rings,
                const std::optional<IntArray>& body, const std::optional<IntArray>& fixed,
                const std::optional<IntArray>& border,
                const std::optional<std::tuple<double, double, double, double>>& box,
                const std::optional<DoubleArray>& topography, const py::kwargs& quantities) {
    // Builds the model step by step: nodes, fixed flags, bodies and rings, box, topography,
    // borders, node statuses, and last the ring quantities. Borders need the box and rings, and
    // quantities need the rings, so this order is required.
    kv::ModelState m;
    const std::vector<double> xs = Doubles(x, "x"), zs = Doubles(z, "z");
    if (xs.size() != zs.size())
        throw ModelError("x and z differ in length (" + std::to_string(xs.size()) + " and " +
                         std::to_string(zs.size()) + ")");
    m.nodes.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        CheckFinite(xs[i], "a node coordinate");
        CheckFinite(zs[i], "a node coordinate");
        m.nodes[i].x = xs[i];
        m.nodes[i].z = zs[i];
    }
    // Any nonzero value marks a node fixed, and the value is stored as 1; without the array every
    // node keeps its default.
    if (fixed) {
        const py::ssize_t n = fixed->size();
        if (static_cast<std::size_t>(n) != m.nodes.size())
            throw ModelError("fixed needs one value per node (" + std::to_string(m.nodes.size()) +
                             "), not " + std::to_string(n));
        for (py::ssize_t i = 0; i < n; ++i)
            m.nodes[static_cast<std::size_t>(i)].fixed = fixed->data()[i] != 0 ? 1 : 0;
    }
    if (rings.empty()) throw ModelError("a model needs at least the background ring");
    // Without `body` each ring gets a body of its own: ring r goes in body r, so the background
    // ring alone is body 0.
    std::vector<long long> bodyOf(rings.size());
    if (body) {
        if (static_cast<std::size_t>(body->size()) != rings.size())
            throw ModelError("body needs one value per ring (" + std::to_string(rings.size()) +
                             "), not " + std::to_string(body->size()));
        for (std::size_t r = 0; r < rings.size(); ++r) bodyOf[r] = body->data()[r];
    } else {
        for (std::size_t r = 0; r < rings.size(); ++r) bodyOf[r] = static_cast<long long>(r);
    }
    long long bodies = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // A body number equal to the ring count passes here, but then n rings fall into n + 1
        // bodies, so one body stays empty and the check below refuses it.
        if (bodyOf[r] < 0 || bodyOf[r] > static_cast<long long>(rings.size()))
            throw ModelError("ring " + std::to_string(r) + " names body " +
                             std::to_string(bodyOf[r]) + ", which cannot exist");
        // The body count is the largest number plus one; for example, body [0, 1, 1, 2] gives 3
        // bodies.
        bodies = std::max(bodies, bodyOf[r] + 1);
    }
    if (bodyOf[0] != 0) throw ModelError("ring 0, the background ring, must be in body 0");
    m.bodies.resize(static_cast<std::size_t>(bodies));
    // Each ring starts from a new polygon's default slots and is appended to its body in the order
    // given. Its node indices are range-checked against the nodes already made.
    for (std::size_t r = 0; r < rings.size(); ++r) {
        kv::Polygon ring;
        ring.params = kv::DefaultParamSlots();
        const IntArray& idx = rings[r];
        if (idx.ndim() != 1)
            throw ModelError("ring " + std::to_string(r) + " must be one-dimensional");
        for (py::ssize_t k = 0; k < idx.size(); ++k) {
            const std::int64_t n = idx.data()[k];
            if (n < 0 || static_cast<std::size_t>(n) >= m.nodes.size())
                throw ModelError("ring " + std::to_string(r) + " names node " + std::to_string(n) +
                                 ", but the model has " + std::to_string(m.nodes.size()) +
                                 " nodes");
            ring.nodes.push_back(static_cast<std::int32_t>(n));
        }
        m.bodies[static_cast<std::size_t>(bodyOf[r])].push_back(std::move(ring));
    }
    // Rings were grouped by body; the per-ring arrays follow the rings as given, which is the
    // model's order when the body numbers do not decrease.
    for (std::size_t r = 1; r < rings.size(); ++r)
        if (bodyOf[r] < bodyOf[r - 1])
            throw ModelError("rings must be listed body by body (ring " + std::to_string(r) +
                             " names body " + std::to_string(bodyOf[r]) + " after body " +
                             std::to_string(bodyOf[r - 1]) + ")");
    // Every number from 0 to the largest must be used. Body [0, 2] leaves body 1 empty and is
    // refused here.
    for (std::size_t b = 0; b < m.bodies.size(); ++b)
        if (m.bodies[b].empty()) throw ModelError("body " + std::to_string(b) + " has no ring");

    // A given box is taken as it is; its tuple order (left, right, top, bottom) matches ModelBox.
    if (box) {
        const auto [left, right, top, bottom] = *box;
        m.box = {left, right, top, bottom};
    } else if (!m.nodes.empty()) {
        // Without a box, the nodes' extent is used: left and right are the smallest and largest x,
        // top is 0, and bottom is the largest z. For example, x {-10, 50} and z {5, 30} give -10
        // .. 50 by 0 .. 30. With no nodes and no box, the default box is kept.
        kv::ModelBox b{m.nodes[0].x, m.nodes[0].x, 0.0, m.nodes[0].z};
        for (const kv::Tnode& n : m.nodes) {
            b.left = std::min(b.left, n.x), b.right = std::max(b.right, n.x);
            b.bottom = std::max(b.bottom, n.z);
        }
        m.box = b;
    }
    const kv::arofcomplexM topo = TopographyPoints(topography);
    m.topo = topo;
    m.topoPresent = topo.empty() ? 0 : 1;
    // Given border codes are stored as they are. Otherwise each node's code is computed from the
    // rings and the box set above, which is why the box comes first.
    if (border) {
        if (static_cast<std::size_t>(border->size()) != m.nodes.size())
            throw ModelError("border needs one value per node");
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            m.nodes[i].border = static_cast<std::int32_t>(border->data()[i]);
    } else {
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            m.nodes[i].border = kv::BorderCode(static_cast<int>(i), m.bodies, m.nodes, m.box);
    }
    // Node statuses are always derived from the rings, whatever arrays were given; they cannot be
    // passed in.
    kv::RecomputeNodeStatuses(m.bodies, m.nodes);
    m.present = true;
    // The leftover keyword arguments are matched by name against the ring-quantity table. An
    // unknown name raises TypeError in Python's own wording, and None leaves a quantity at the
    // ring's default. Each array is applied through SetRingQuantity, with its length and range
    // checks.
    for (const auto& [key, value] : quantities) {
        const std::string name = py::str(key);
        const RingQuantity* q = nullptr;
        for (const RingQuantity& candidate : kRingQuantities)
            if (name == candidate.name) q = &candidate;
        if (q == nullptr)
            throw py::type_error("Model.from_arrays() got an unexpected argument '" + name + "'");
        if (value.is_none()) continue;
        SetRingQuantity(m, *q, value.cast<DoubleArray>());
    }
    return m;
}

// The keys are the parameter names of from_arrays(), so from_arrays(**to_arrays()) rebuilds the
// model. Every value is a copy. The body array comes from ForEachRing, so it never decreases and
// passes from_arrays()' order check.
py::dict ModelArrays(kv::ModelState& m) {
    py::dict d;
    d["x"] = NodeArray<double>(m, [](const kv::Tnode& n) { return n.x; });
    d["z"] = NodeArray<double>(m, [](const kv::Tnode& n) { return n.z; });
    d["fixed"] = NodeArray<std::int64_t>(m, [](const kv::Tnode& n) { return n.fixed; });
    d["border"] = NodeArray<std::int64_t>(m, [](const kv::Tnode& n) { return n.border; });
    py::list rings;
    std::vector<std::int64_t> body;
    ForEachRing(m, [&](std::size_t b, std::size_t, kv::Polygon& ring) {
        rings.append(Give(std::vector<std::int64_t>(ring.nodes.begin(), ring.nodes.end())));
        body.push_back(static_cast<std::int64_t>(b));
    });
    d["rings"] = rings;
    d["body"] = Give(std::move(body));
    d["box"] = py::make_tuple(m.box.left, m.box.right, m.box.top, m.box.bottom);
    d["topography"] = m.topoPresent ? py::object(PointsArray(m.topo)) : py::object(py::none());
    for (const RingQuantity& q : kRingQuantities) d[q.name] = GetRingQuantity(m, q);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Survey

struct PySurvey {
    // Holds the survey, its model and the forward-run state the core routines share. Copying a
    // PySurvey copies all three.
    Session session;
    // Messages the command-line tool would print on opening, plus one about a defaulted normal
    // field.
    std::vector<std::string> notes;
};

// Maps the Python variant strings to the file variants; any other string raises ValueError listing
// the four accepted ones.
kv::SurveyFileVariant VariantNamed(const std::string& v) {
    if (v == "observed-model") return kv::SurveyFileVariant::ObservedWithModel;
    if (v == "observed") return kv::SurveyFileVariant::Observed;
    if (v == "calculated-model") return kv::SurveyFileVariant::CalculatedWithModel;
    if (v == "calculated") return kv::SurveyFileVariant::Calculated;
    throw py::value_error("variant must be observed-model, observed, calculated-model or "
                          "calculated, not '" +
                          v + "'");
}

// Reads the file through the tool's own open path into a new session, with the GIL released while
// it reads. A refused file raises FileError with the tool's message, and no PySurvey reaches
// Python.
PySurvey OpenSurveyFile(const std::filesystem::path& path) {
    PySurvey s;
    kv::cli::OpenOutcome opened;
    {
        py::gil_scoped_release release;
        opened = kv::cli::OpenAsWindow(path, s.session);
    }
    if (!opened.opened) throw FileError(opened.message);
    s.notes = opened.notes;
    // When the file had magnetic data but no configuration, the note states the normal-field
    // values that were filled in, so the caller learns which field the magnetic numbers assume.
    if (s.session.normalFieldDefaulted) {
        const kv::Survey& v = s.session.survey;
        s.notes.push_back(path.string() +
                          ": magnetic data without a configuration section; the normal field is "
                          "inclination " +
                          std::to_string(v.inclination) + ", declination " +
                          std::to_string(v.declination) + ", profile azimuth " +
                          std::to_string(v.profileAzimuth) + " degrees, magnitude " +
                          kv::MessageNumber(v.magnitude) + " nT");
    }
    return s;
}

// Follows the tool's create steps in order: reset the survey, check the box coordinates, set up
// the box, check the point count and data sets, fill the setup entries, check the angles, apply
// the field and height, and then fill the stations and the model. A refused argument raises before
// the survey is returned, so nothing half made reaches Python.
PySurvey CreateSurvey(double left, double right, double bottom, int points, bool gravity,
                      bool magnetic, double height, int inclination, int declination, int azimuth,
                      double magnitude) {
    PySurvey s;
    kv::Survey& survey = s.session.survey;
    kv::ResetForSyntheticSurvey(survey);
    // The box starts from the new session's model box and is handed to ApplyModelSetup. The result
    // is then used both to place the stations and to build the model.
    kv::ModelBox box = s.session.model.box;
    for (const auto& [name, value] :
         {std::pair{"left", left}, std::pair{"right", right}, std::pair{"bottom", bottom}}) {
        if (kv::CoordinateInRange(value)) continue;
        throw py::value_error(std::string(name) + " " + kv::MessageNumber(value) +
                              " m lies outside the coordinate range of " +
                              kv::RangeText(kv::kMaxCoordinate) + " m that a survey file may hold");
    }
    const kv::ModelSetupResult setup = kv::ApplyModelSetup(box, {left, right, bottom});
    if (!setup.accepted) throw py::value_error("the model box is refused: " + setup.reason);
    if (points < kv::kPointsNumberMin || points > kv::kPointsNumberMax)
        throw py::value_error(
            "points must be a whole number from " + std::to_string(kv::kPointsNumberMin) + " to " +
            std::to_string(kv::kPointsNumberMax) + ", not " + std::to_string(points));
    if (!gravity && !magnetic) throw py::value_error("a survey needs gravity or magnetic data");
    survey.gravityPresent = gravity;
    survey.magneticPresent = magnetic;
    // Entries start from the survey's current setup values, so any entry not assigned below keeps
    // them.
    kv::ObservationSetupValues entries = kv::ObservationSetupFill(survey);
    for (const auto& [name, value] :
         {std::pair{"inclination", inclination}, std::pair{"declination", declination},
          std::pair{"azimuth", azimuth}}) {
        if (value < -kv::kAngleLimit || value > kv::kAngleLimit)
            throw py::value_error(std::string(name) +
                                  " must be whole degrees from -360 to 360, not " +
                                  std::to_string(value));
    }
    entries.inclination = inclination;
    entries.declination = declination;
    entries.profileAzimuth = azimuth;
    entries.magnitude = magnitude;
    entries.observationHeight = height;
    const kv::ObservationSetupResult field = kv::ApplyObservationSetup(survey, entries);
    // Both the core's verdict and the finiteness of the argument are checked, so a NaN magnitude
    // is refused even if the setup accepted it.
    if (!field.magnitudeAccepted || !std::isfinite(magnitude))
        throw py::value_error("magnitude must be a number of nT from -120000 to 120000, not " +
                              kv::MessageNumber(magnitude));
    if (!field.heightAccepted || !kv::CoordinateInRange(survey.observationHeight))
        throw py::value_error(
            "height must be a number of m from " + kv::LimitText(-kv::kMaxCoordinate) + " to " +
            kv::LimitText(kv::kObservationHeightLimit) + ", not " + kv::MessageNumber(height));
    kv::FillSyntheticSurvey(survey, box, points);
    // The model box always has its top at 0, spanning left .. right by 0 .. bottom, and holds the
    // background alone.
    kv::NewModel(s.session.model, {}, false, kv::ModelBox{box.left, box.right, 0.0, box.bottom});
    // Observed values are the user's to set: they count as observed data.
    survey.observedLoaded = true;
    return s;
}

// The checks come in order: the variant, then an empty path, then the extension, which must be one
// the open path reads as a survey file. A .dat name is therefore refused before anything is
// written. The GIL is released only for the write itself.
void SaveSurveyFile(const PySurvey& s, const std::filesystem::path& path,
                    const std::string& variantName) {
    const kv::SurveyFileVariant variant = VariantNamed(variantName);
    if (path.empty()) throw FileError("the output file name is empty");
    if (kv::SurveyFormatOf(path) != kv::SurveyFormat::SurveyFile)
        throw FileError("\"" + path.string() +
                        "\" would be read back as a foreign table (its extension); name it .kvx");
    kv::IoResult io;
    {
        py::gil_scoped_release release;
        io = kv::SaveSurvey(path, variant, s.session.survey, s.session.model);
    }
    if (!io) throw FileError(io.message);
    // A warning from the save becomes a Python UserWarning. Stack level 2 attributes it to the
    // caller's line rather than to this binding.
    if (!io.warning.empty()) {
        auto warn = py::module_::import("warnings").attr("warn");
        warn(io.warning, py::module_::import("builtins").attr("UserWarning"), 2);
    }
}

struct Stations {
    // Each is a NumPy array of one value per station. Only `observed` is writable, and the others
    // are read-only views or a zeros array.
    py::array x, z, elevation, observed, calculated;
};

// `self` is taken as a Python object so the views can hold it as their owner, which keeps the
// survey alive while any view exists. An absent data set gives None.
std::optional<Stations> StationsOf(py::object self, bool gravity) {
    PySurvey& s = self.cast<PySurvey&>();
    kv::Survey& v = s.session.survey;
    if (!(gravity ? v.gravityPresent : v.magneticPresent)) return std::nullopt;
    kv::tdata& data = gravity ? v.gravity : v.magnetic;
    Stations st;
    st.x = RecordView(data, &kv::ObservationRecord::x, self, false);
    st.z = RecordView(data, &kv::ObservationRecord::z, self, false);
    st.elevation =
        ElevationView(gravity ? v.gravityElevations : v.magneticElevations, data.size(), self);
    st.observed = RecordView(data, &kv::ObservationRecord::observed, self, true);
    st.calculated = RecordView(data, &kv::ObservationRecord::calculated, self, false);
    return st;
}

// ---------------------------------------------------------------------------------------------
// Results

struct Misfit {
    // Each field is empty when the survey has no such data set.
    std::optional<double> gravity, magnetic;
};

Misfit MisfitOf(const kv::Misfit& m) {
    return {m.gravity, m.magnetic};
}

// The gravity and magnetic arrays are copies; `survey` is the Python Survey made by Forward() that
// holds the same calculated values.
struct ForwardResult {
    py::array_t<double> gravity, magnetic;
    Misfit misfit;
    py::object survey;
};

// Copies the calculated values of one data set. An absent set gives an empty array, even when
// records are held.
py::array_t<double> Calculated(const kv::Survey& s, bool gravity) {
    const kv::tdata& data = gravity ? s.gravity : s.magnetic;
    std::vector<double> v;
    if (gravity ? s.gravityPresent : s.magneticPresent) {
        v.reserve(data.size());
        for (const kv::ObservationRecord& r : data) v.push_back(r.calculated);
    }
    return Give(std::move(v));
}

// Everything runs on a new PySurvey copied from `survey`, with `model`, when given, replacing the
// copied model, so the caller's survey never changes. CheckForward raises before any result is
// built. Ownership of the copy then passes to Python as the result's survey.
ForwardResult Forward(const PySurvey& survey, const kv::ModelState* model) {
    auto out = std::make_unique<PySurvey>();
    out->session.survey = survey.session.survey;
    out->session.model = model ? *model : survey.session.model;
    out->notes = survey.notes;
    kv::ForwardReport report;
    {
        py::gil_scoped_release release;
        report = kv::RunForward(out->session.survey, out->session.model, out->session.forward);
    }
    CheckForward(report, out->session.survey);
    ForwardResult r;
    r.gravity = Calculated(out->session.survey, true);
    r.magnetic = Calculated(out->session.survey, false);
    r.misfit = MisfitOf(kv::CalcEps(out->session.survey));
    r.survey = py::cast(std::move(out));
    return r;
}

struct Run {
    // The value of `kind` also decides which ending names `end` uses: ParameterEndName for the
    // first pair, GeometryEndName for the second.
    std::string kind; // "gravity", "magnetic" (parameters); "vertical", "horizontal" (geometry)
    // One of the short ending names, for example "completed" or "exact fit".
    std::string end;
    int steps = 0;
    double sumOfSquares = 0.0;
    // The full line made by ParameterRunText or GeometryPassText.
    std::string message;
};

struct InversionResult {
    py::object survey;
    // Copied from the core's outcome.
    bool ran = false;
    // Copied from the core's outcome; a run stopped through the callback or Ctrl+C ends with it
    // set.
    bool stopped = false;
    std::vector<Run> runs;
    Misfit misfitBefore, misfit;
};

// The progress callback of a run: Ctrl+C (looked for with the GIL held) and the caller's
// callback. An exception from either stops the run and is raised once the core has put the
// model back; a callback returning False stops it quietly.
struct ProgressBridge {
    // None means no caller callback; only Ctrl+C is then looked for.
    py::object callback;
    // Set by the first Ctrl+C or callback exception; later ones are not recorded.
    std::optional<py::error_already_set> error;
    // Handed to the core through its hooks; RunWatched also sets it.
    kv::StopFlag stop;
    // Set when the callback returned a false value; no exception follows.
    bool quietStop = false;

    // Called from the worker thread, so it takes the GIL first. Once an error is held it answers
    // false at once. A signal handler that raised is captured by the default-built
    // error_already_set, which fetches Python's pending error. A callback answer of None or a true
    // value continues the run.
    bool operator()(const kv::InversionProgress& info) {
        py::gil_scoped_acquire gil;
        if (error) return false;
        if (PyErr_CheckSignals() != 0) {
            error.emplace();
            stop.Request();
            return false;
        }
        if (callback.is_none()) return true;
        try {
            py::object answer = callback(info);
            if (!answer.is_none() && !answer.cast<bool>()) {
                quietStop = true;
                return false;
            }
        } catch (py::error_already_set& e) {
            error.emplace(std::move(e));
            stop.Request();
            return false;
        }
        return true;
    }

    // The lambda holds `this`, so the bridge must outlive the run. Each caller keeps it as a local
    // that lives past RunWatched.
    kv::ProgressCallback Callback() {
        return [this](const kv::InversionProgress& info) { return (*this)(info); };
    }

    // Called after RunWatched returns, so the core has already finished with the model. A held
    // Ctrl+C is raised here as KeyboardInterrupt, and a held callback exception is raised as
    // itself.
    void RaiseIfFailed() {
        if (error) throw std::move(*error);
    }
};

// Runs `work` (a whole inversion) on a thread of its own while the calling thread waits with
// the GIL released, taking it every 20 ms to look for Ctrl+C: a signal sets the stop flag, which
// the core's long loops read, so the run ends within milliseconds even inside a long step (the
// progress callback alone comes only between damping trials). The run then puts the model back
// and KeyboardInterrupt is raised. Python runs signal handlers in its main thread only; called
// from another thread, this waits for the run.
template <class Work> void RunWatched(ProgressBridge& bridge, Work work) {
    // The worker captures all of these locals by reference; that is only valid because this
    // function joins the worker before returning.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker;
    {
        // The worker is started without the GIL held, since the work runs core code that takes the
        // GIL only inside the progress bridge.
        py::gil_scoped_release release;
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                // An exception from the core is caught on the worker, because one escaping a
                // std::thread would end the process. It is rethrown on the calling thread after
                // the join.
                failure = std::current_exception();
            }
            // `done` is set under the mutex before notify, so the waiting loop cannot miss the
            // wake-up between testing the flag and sleeping.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        });
    }
    // Each turn sleeps without the GIL for at most 20 ms. When the release scope ends the GIL is
    // held again, and PyErr_CheckSignals runs the handlers. A Ctrl+C is thus seen within about 20
    // ms.
    for (;;) {
        bool finished = false;
        {
            py::gil_scoped_release release;
            std::unique_lock<std::mutex> lock(mutex);
            finished = cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
        }
        if (finished) break;
        // Only the first signal is recorded. After that the loop just waits for the worker, which
        // reads the stop flag.
        if (!bridge.error && PyErr_CheckSignals() != 0) {
            bridge.error.emplace();
            bridge.stop.Request();
        }
    }
    {
        // The worker has set `done` by now, but the join still runs without the GIL, in case the
        // thread needs it on its way out.
        py::gil_scoped_release release;
        worker.join();
    }
    // A core exception is raised ahead of any error held by the bridge; the caller raises the
    // bridge's error only when this returns normally.
    if (failure) std::rethrow_exception(failure);
}

// Gives the short names shown as Run.end. NoSensitivity gets the same "no sensitivity" label as
// the geometry run's NoDamping. The empty string is returned only for a value outside the listed
// cases.
const char* ParameterEndName(kv::ParameterRunEnd end) {
    switch (end) {
    case kv::ParameterRunEnd::Completed:
        return "completed";
    case kv::ParameterRunEnd::PerfectFit:
        return "exact fit";
    case kv::ParameterRunEnd::NotFinite:
        return "not finite";
    case kv::ParameterRunEnd::NoUnknowns:
        return "no unknowns";
    case kv::ParameterRunEnd::NoSensitivity:
        return "no sensitivity";
    case kv::ParameterRunEnd::Stopped:
        return "stopped";
    case kv::ParameterRunEnd::Refused:
        return "refused";
    }
    return "";
}

// Gives the per-field line shown as Run.message, for example "magnetic: 12 steps, sum of squares
// 3.14159".
std::string ParameterRunText(const kv::ParameterInversionOutcome& o) {
    std::string line = FieldName(o.field) + ": ";
    switch (o.end) {
    case kv::ParameterRunEnd::Completed:
        return line + std::to_string(o.steps) + " steps, sum of squares " + Sig(o.sumOfSquares);
    case kv::ParameterRunEnd::PerfectFit:
        return line + "exact fit after " + std::to_string(o.steps) + " steps";
    case kv::ParameterRunEnd::NotFinite:
        return line + "the misfit stopped being finite after " + std::to_string(o.steps) +
               " steps; the last good parameters were kept";
    case kv::ParameterRunEnd::NoUnknowns:
        return line + "no sub-polygon besides the background; nothing changed";
    case kv::ParameterRunEnd::NoSensitivity:
        return line + "the data do not see the sub-polygons; nothing changed";
    case kv::ParameterRunEnd::Stopped:
        return line + "stopped";
    case kv::ParameterRunEnd::Refused:
        return line + "refused; nothing changed";
    }
    return line;
}

// Both inversions share this range; a call outside it raises before any copy or forward run is
// made.
void CheckIterations(int iterations) {
    if (iterations < 1 || iterations > 1000000)
        throw py::value_error("iterations must be a whole number from 1 to 1000000, not " +
                              std::to_string(iterations));
}

// The session a run works on: a copy of the survey and its model, after the forward run the
// command line makes first.
std::unique_ptr<PySurvey> RunCopy(const PySurvey& survey) {
    // Copies the survey, model and notes and runs the forward calculation first, as the tool does
    // before every run. A station on a node or a value that is not finite raises here, before the
    // inversion starts.
    auto s = std::make_unique<PySurvey>();
    s->session.survey = survey.session.survey;
    s->session.model = survey.session.model;
    s->notes = survey.notes;
    kv::ForwardReport report;
    {
        py::gil_scoped_release release;
        report = kv::RunForward(s->session.survey, s->session.model, s->session.forward);
    }
    CheckForward(report, s->session.survey);
    return s;
}

// Checks the iteration count, then runs the inversion on a copy inside RunWatched. Any Ctrl+C or
// callback error is raised next, and the outcome is copied into the result. Problems are gathered
// and raised only for a run that was not stopped.
InversionResult InvertParameters(const PySurvey& survey, int iterations, py::object progress) {
    CheckIterations(iterations);
    std::unique_ptr<PySurvey> s = RunCopy(survey);
    ProgressBridge bridge{std::move(progress), {}, {}, false};
    kv::ParameterSequenceOutcome outcome;
    RunWatched(bridge, [&] {
        kv::ParameterInversionHooks hooks;
        // The core reads this flag in its long loops, so a Ctrl+C seen by RunWatched stops it even
        // between progress calls.
        hooks.stop = &bridge.stop;
        outcome = kv::RunParameterInversion(s->session.survey, s->session.model, s->session.forward,
                                            hooks, bridge.Callback(), iterations);
    });
    bridge.RaiseIfFailed();
    InversionResult r;
    r.ran = outcome.ran;
    r.stopped = outcome.stopped;
    r.misfitBefore = MisfitOf(outcome.misfitBefore);
    r.misfit = MisfitOf(outcome.misfit);
    std::string problems;
    // The magnetic run is reported before gravity, the order in which the docstring says the
    // fields are fitted. A field that did not run is skipped.
    for (const auto* run : {&outcome.magnetic, &outcome.gravity}) {
        if (!*run) continue;
        const kv::ParameterInversionOutcome& o = **run;
        // A field with a problem yields only its message and no Run entry.
        if (o.problem) {
            problems +=
                (problems.empty() ? "" : "\n") + FieldName(o.field) + ": " + o.problem->message;
            continue;
        }
        r.runs.push_back({FieldName(o.field), ParameterEndName(o.end), o.steps, o.sumOfSquares,
                          ParameterRunText(o)});
        // A run ending in NotFinite keeps its Run entry, but it also adds a problem, so the call
        // still raises unless the inversion was stopped.
        if (o.end == kv::ParameterRunEnd::NotFinite)
            problems += (problems.empty() ? "" : "\n") + FieldName(o.field) +
                        ": the misfit was not a finite number; the model's values are too "
                        "large to compute with";
        // A field whose parameters were written but whose following forward run failed adds that
        // run's messages.
        if (o.written && !o.forward.ok())
            problems += (problems.empty() ? "" : "\n") + ForwardProblems(o.forward);
    }
    if (!r.stopped && !problems.empty()) throw CalculationError(problems);
    // A stopped run's copy is replaced by a new copy of the original survey, with a fresh forward
    // run, so the result holds the survey as it was given.
    if (r.stopped) s = RunCopy(survey); // as it was: nothing of a stopped run is kept
    r.survey = py::cast(std::move(s));
    return r;
}

// Same role as ParameterEndName, for geometry passes; NoDamping shows as "no sensitivity".
const char* GeometryEndName(kv::GeometryEnd end) {
    switch (end) {
    case kv::GeometryEnd::Completed:
        return "completed";
    case kv::GeometryEnd::PerfectFit:
        return "exact fit";
    case kv::GeometryEnd::NotFinite:
        return "not finite";
    case kv::GeometryEnd::NoVariables:
        return "no variables";
    case kv::GeometryEnd::NoDamping:
        return "no sensitivity";
    case kv::GeometryEnd::ObservationOnNode:
        return "observation on node";
    case kv::GeometryEnd::EdgesCross:
        return "edges cross";
    case kv::GeometryEnd::NoDescent:
        return "no descent";
    case kv::GeometryEnd::Stopped:
        return "stopped";
    }
    return "";
}

// Passes are numbered from 1 in the text. For example, the second pass, horizontal, with 7 steps
// and weights, exact fit, gives "pass 2 (horizontal): 7 steps, weighted sum of squares 12.3457;
// exact fit". Completed and Stopped add nothing after the sum.
std::string GeometryPassText(std::size_t index, const kv::GeometryPassResult& pass, bool weighted) {
    std::string line = "pass " + std::to_string(index + 1) + " (" +
                       (pass.mode == kv::GeometryMode::Horizontal ? "horizontal" : "vertical") +
                       "): " + std::to_string(pass.steps) + " steps, " +
                       (weighted ? "weighted " : "") + "sum of squares " + Sig(pass.sumOfSquares);
    switch (pass.end) {
    case kv::GeometryEnd::Completed:
    case kv::GeometryEnd::Stopped:
        break;
    case kv::GeometryEnd::PerfectFit:
        line += "; exact fit";
        break;
    case kv::GeometryEnd::NotFinite:
        line += "; the misfit was nowhere finite, the last step was dropped";
        break;
    case kv::GeometryEnd::NoVariables:
        line += "; no node can move in this direction";
        break;
    case kv::GeometryEnd::NoDamping:
        line += "; the data do not see the nodes";
        break;
    case kv::GeometryEnd::ObservationOnNode:
        line += "; an observation point lies on a node";
        break;
    case kv::GeometryEnd::EdgesCross:
        line += "; the next step, however shortened, would have broken the model (edges "
                "crossing, a ring turned over or an edge closed); it was dropped";
        break;
    case kv::GeometryEnd::NoDescent:
        line += "; the next step, however shortened, would have raised the misfit; it was "
                "dropped";
        break;
    }
    return line;
}

InversionResult InvertGeometry(const PySurvey& survey, const std::string& mode, int iterations,
                               py::object weights, py::object progress) {
    // Accepts y, x and xy in either case; any other text raises ValueError before the iterations
    // are checked or a copy is made.
    kv::GeometryInversionKind kind = kv::GeometryInversionKind::Y;
    if (mode == "y" || mode == "Y")
        kind = kv::GeometryInversionKind::Y;
    else if (mode == "x" || mode == "X")
        kind = kv::GeometryInversionKind::X;
    else if (mode == "xy" || mode == "XY")
        kind = kv::GeometryInversionKind::XY;
    else
        throw py::value_error("mode must be y, x or xy, not '" + mode + "'");
    CheckIterations(iterations);
    // The copy is made before the weights, so "spread" weights are taken from the copied survey
    // after its forward run.
    std::unique_ptr<PySurvey> s = RunCopy(survey);

    kv::GeometryInversionHooks hooks;
    std::string weightsName = "plain";
    // The string "plain" and None both leave the hooks' default weights. For "spread" the weights
    // are computed from the survey. Any other object is cast to a pair of doubles, and a value
    // that is not a pair raises pybind11's cast error.
    if (py::isinstance<py::str>(weights)) {
        weightsName = weights.cast<std::string>();
        if (weightsName == "spread")
            hooks.weights = kv::SpreadWeights(s->session.survey);
        else if (weightsName != "plain")
            throw py::value_error("weights must be \"plain\", \"spread\" or two positive numbers "
                                  "(gravity, magnetic), not '" +
                                  weightsName + "'");
    } else if (!weights.is_none()) {
        const auto [g, m] = weights.cast<std::pair<double, double>>();
        // Both must be above 0 and finite; the negated form also refuses NaN.
        if (!(g > 0.0 && m > 0.0 && std::isfinite(g) && std::isfinite(m)))
            throw py::value_error("weights must be \"plain\", \"spread\" or two positive numbers "
                                  "(gravity, magnetic), not (" +
                                  kv::MessageNumber(g) + ", " + kv::MessageNumber(m) + ")");
        hooks.weights = {g, m};
        weightsName = "given";
    }
    // The core checks the weights against the survey. Weights the caller gave are reported as a
    // ValueError on the argument, while spread or plain weights become a CalculationError.
    if (const std::string why = kv::GeometryWeightsProblem(hooks.weights, s->session.survey);
        !why.empty()) {
        if (weightsName == "given") throw py::value_error("weights: " + why);
        throw CalculationError(
            (weightsName == "spread" ? "weights spread: " : "the misfit cannot be computed: ") +
            why);
    }
    ProgressBridge bridge{std::move(progress), {}, {}, false};
    // Unlike the parameter run, the progress callback goes to the core through the hooks, next to
    // the stop flag.
    hooks.progress = bridge.Callback();
    hooks.stop = &bridge.stop;
    kv::GeometryRunResult result;
    RunWatched(bridge, [&] {
        result = kv::RunGeometryInversion(kind, s->session.survey, s->session.model,
                                          s->session.forward, hooks, iterations);
    });
    bridge.RaiseIfFailed();
    InversionResult r;
    r.ran = result.ran;
    r.stopped = result.stopped;
    r.misfitBefore = MisfitOf(result.misfitBefore);
    r.misfit = MisfitOf(result.misfit);
    // Each pass becomes one Run, whose kind comes from the pass's direction. Its text says
    // "weighted" whenever the weights in effect are not the unweighted ones.
    for (std::size_t i = 0; i < result.passes.size(); ++i) {
        const kv::GeometryPassResult& p = result.passes[i];
        r.runs.push_back({p.mode == kv::GeometryMode::Horizontal ? "horizontal" : "vertical",
                          GeometryEndName(p.end), p.steps, p.sumOfSquares,
                          GeometryPassText(i, p, !hooks.weights.Unweighted())});
    }
    // For a run that was not stopped, a failed final forward report raises first. Otherwise any
    // pass that ended NotFinite raises, even if a later pass finished.
    if (!r.stopped) {
        if (!result.report.ok()) throw CalculationError(ForwardProblems(result.report));
        for (const kv::GeometryPassResult& pass : result.passes)
            if (pass.end == kv::GeometryEnd::NotFinite)
                throw CalculationError("the misfit was nowhere finite; the model's or the "
                                       "weights' values are too large to compute with");
    }
    r.survey = py::cast(std::move(s));
    return r;
}

// ---------------------------------------------------------------------------------------------
// Fields at any points

// The calculation model of a section's model, as the forward run builds it.
void CalculationModel(const kv::ModelState& m, kv::AllSpolygon& bodies, kv::Tnodes& nodes) {
    // The blank survey only carries the topography flag to the calculation model's builder. The
    // extension factor is the one the forward run uses, so point fields match the station fields.
    kv::Survey placing;
    placing.topographyPresent = m.topoPresent != 0;
    kv::MakeCalculationModel(placing, m, kv::kForwardExtensionFactor, bodies, nodes);
}

// Checks every ring's node indices against the node count, and that a background body with at
// least one ring exists. This runs before the core builds a calculation model from the rings.
void CheckModelIndices(const kv::ModelState& m) {
    for (const kv::SPolygon& body : m.bodies)
        for (const kv::Polygon& ring : body)
            for (std::int32_t n : ring.nodes)
                if (n < 0 || static_cast<std::size_t>(n) >= m.nodes.size())
                    throw ModelError("a ring names node " + std::to_string(n) +
                                     ", but the model has " + std::to_string(m.nodes.size()) +
                                     " nodes");
    if (m.bodies.empty() || m.bodies[0].empty())
        throw ModelError("the model has no background body");
}

// Both arrays must be 1-D and equally long. The calculation model is rebuilt on each call, with
// the GIL released while it and the field are computed. A failure the core reports raises
// CalculationError.
py::array_t<double> GravityAt(const kv::ModelState& m, const DoubleArray& x, const DoubleArray& z) {
    CheckModelIndices(m);
    const std::vector<double> xs = Doubles(x, "x"), zs = Doubles(z, "z");
    if (xs.size() != zs.size()) throw py::value_error("x and z differ in length");
    std::vector<double> g;
    kv::FieldResult r;
    {
        py::gil_scoped_release release;
        kv::AllSpolygon bodies;
        kv::Tnodes nodes;
        CalculationModel(m, bodies, nodes);
        r = kv::GravityField(bodies, nodes, xs, zs, g);
    }
    if (!r.ok) throw CalculationError(r.message);
    return Give(std::move(g));
}

// Same flow as GravityAt, with the normal field passed to the core.
py::array_t<double> MagneticAt(const kv::ModelState& m, const DoubleArray& x, const DoubleArray& z,
                               const kv::NormalField& field) {
    CheckModelIndices(m);
    const std::vector<double> xs = Doubles(x, "x"), zs = Doubles(z, "z");
    if (xs.size() != zs.size()) throw py::value_error("x and z differ in length");
    std::vector<double> t;
    kv::FieldResult r;
    {
        py::gil_scoped_release release;
        kv::AllSpolygon bodies;
        kv::Tnodes nodes;
        CalculationModel(m, bodies, nodes);
        r = kv::MagneticField(bodies, nodes, field, xs, zs, t);
    }
    if (!r.ok) throw CalculationError(r.message);
    return Give(std::move(t));
}

// The magnitude uses the program's number format and the angles are whole numbers; the text reads
// as a constructor call.
std::string FieldRepr(const kv::NormalField& f) {
    return "NormalField(magnitude=" + kv::MessageNumber(f.magnitude) +
           ", inclination=" + std::to_string(f.inclination) +
           ", declination=" + std::to_string(f.declination) +
           ", azimuth=" + std::to_string(f.azimuth) + ")";
}

// Prints None for an absent data set and six significant digits otherwise.
std::string OptionalNumber(const std::optional<double>& v) {
    return v ? Sig(*v) : std::string("None");
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled part of kortelvane; use the package kortelvane.";

    // Errors
    auto base = py::register_exception<KortelvaneError>(m, "KortelvaneError");
    // The three errors below are registered with this as their base, so `except
    // kortelvane.KortelvaneError` catches every one of them.
    base.doc() = "Base of every error of kortelvane; str(e) is the message the program shows.";
    py::register_exception<FileError>(m, "FileError", base.ptr()).doc() =
        "A file cannot be opened, read or written.";
    py::register_exception<ModelError>(m, "ModelError", base.ptr()).doc() =
        "A model is not well formed, or a value given for it is out of range.";
    py::register_exception<CalculationError>(m, "CalculationError", base.ptr()).doc() =
        "A calculation met a problem: an observation point on a node, or a value that is not a "
        "finite number.";

    // NormalField
    py::class_<kv::NormalField>(m, "NormalField",
                                "The normal (ambient) magnetic field and the profile's "
                                "orientation: magnitude in nT, angles in whole degrees.")
        .def(py::init([](double magnitude, int inclination, int declination, int azimuth) {
                 // All four have defaults: 55000 nT and angles 0.
                 return kv::NormalField{magnitude, inclination, declination, azimuth};
             }),
             py::arg("magnitude") = 55000.0, py::arg("inclination") = 0, py::arg("declination") = 0,
             py::arg("azimuth") = 0)
        .def_readwrite("magnitude", &kv::NormalField::magnitude, "Total intensity, nT.")
        .def_readwrite("inclination", &kv::NormalField::inclination,
                       "Degrees downward from horizontal.")
        .def_readwrite("declination", &kv::NormalField::declination,
                       "Degrees clockwise from north.")
        .def_readwrite("azimuth", &kv::NormalField::azimuth,
                       "Direction in which x grows, degrees clockwise from north.")
        .def("__repr__", &FieldRepr);

    // Model
    py::class_<kv::ModelState> modelClass(
        m, "Model",
        "A section's polygon model: nodes (x along the profile, z depth growing downward, m) and\n"
        "rings (sub-polygons) of node indices grouped into bodies, each ring with its density\n"
        "(g/cm3), susceptibility (1e-5 CGS), strike extents and remanence.\n\n"
        "Rings are numbered bodies first, then their rings in order. Ring 0 is the background\n"
        "ring, which walks the outline of the modelling area and never contributes to a field.\n"
        "Array properties return copies; assign a whole array to change a quantity:\n\n"
        "    d = model.density; d[2] = 2.9; model.density = d\n");
    // The constructor takes left, right, bottom, top, while box and to_arrays() give left, right,
    // top, bottom.
    modelClass
        .def(py::init(&NewModelState), py::arg("left") = 0.0, py::arg("right") = 1000.0,
             py::arg("bottom") = 100.0, py::arg("top") = 0.0, py::arg("topography") = py::none(),
             "A new model of the background alone in the box left..right by top..bottom (m),\n"
             "optionally under a ground surface (an (N, 2) array of x and model z).")
        .def_static("from_arrays", &ModelFromArrays, py::arg("x"), py::arg("z"), py::arg("rings"),
                    py::kw_only(), py::arg("body") = py::none(), py::arg("fixed") = py::none(),
                    py::arg("border") = py::none(), py::arg("box") = py::none(),
                    py::arg("topography") = py::none(),
                    "A model from arrays, as to_arrays() gives them: node x, z (and fixed,\n"
                    "border: computed against the box when not given), rings as node-index\n"
                    "arrays with ring 0 the background ring, body (the body of every ring,\n"
                    "listed body by body; default one body a ring), box (left, right, top,\n"
                    "bottom; default the nodes' extent), topography, and per-ring arrays\n"
                    "density, susceptibility, strike_plus, strike_minus, remanence_q,\n"
                    "remanence_inclination, remanence_declination. Node statuses are computed\n"
                    "from the rings; the rings' other slots (colours, labels) are those of a new\n"
                    "polygon. Call check() to see whether the model is well formed.")
        .def("to_arrays", &ModelArrays,
             "Everything from_arrays() takes, as a dict: Model.from_arrays(**m.to_arrays())\n"
             "gives the same model.")
        .def(
            "check",
            [](const kv::ModelState& self) {
                // On a failure, only the first problem's message is raised; a well-formed model
                // returns None.
                const kv::WellFormedResult r = kv::CheckModelWellFormed(self);
                if (!r.ok) throw ModelError(r.message);
            },
            "Raises ModelError naming the first thing that is wrong with the model (crossing\n"
            "edges, a clockwise ring, a node outside the box, ...); returns None when the\n"
            "model is well formed.")
        .def(
            "add_polygon",
            [](kv::ModelState& self, const DoubleArray& x, const DoubleArray& z, double density,
               double susceptibility) {
                // AddPolygon works on copies of the bodies and nodes, and the values are checked
                // before the copies are committed. A refused polygon or an invalid density or
                // susceptibility therefore leaves the model unchanged.
                kv::arofcomplexM pts = Points(x, z, "add_polygon");
                kv::AllSpolygon bodies = kv::CopyModel(self.bodies);
                kv::Tnodes nodes = kv::CopyNodes(self.nodes);
                if (!kv::AddPolygon(pts, bodies, nodes))
                    throw ModelError("the polygon is refused: it needs 3 or more distinct "
                                     "points enclosing an area, with no edges crossing and "
                                     "lying outside every other body");
                // The new polygon is the last ring of the last body, which is also the last ring
                // in flat order.
                kv::ParamSlots& params = bodies.back().back().params;
                CheckFinite(density, "a density");
                CheckFinite(susceptibility, "a susceptibility");
                params[kv::kSlotDensity] = density;
                params[kv::kSlotSuscept] = susceptibility;
                self.bodies = std::move(bodies);
                self.nodes = std::move(nodes);
                // Gives the flat index of the new ring. For a model of the background alone, which
                // has 1 ring, it gives 1.
                return RingCount(self) - 1;
            },
            py::arg("x"), py::arg("z"), py::arg("density") = 0.0, py::arg("susceptibility") = 0.0,
            "Adds a closed polygon (x, z arrays, m) as a new body with its own nodes, as drawing\n"
            "it in the program does (turned counter-clockwise when given clockwise); returns\n"
            "the new ring's number. Raises ModelError when the program would refuse it.")
        .def(
            "copy", [](const kv::ModelState& self) { return self; }, "A copy of the model.")
        .def("__copy__", [](const kv::ModelState& self) { return self; })
        .def("__deepcopy__", [](const kv::ModelState& self, py::dict) { return self; })
        .def_property_readonly(
            "node_count", [](const kv::ModelState& self) { return self.nodes.size(); },
            "Number of nodes.")
        .def_property_readonly("ring_count", &RingCount,
                               "Number of rings, the background ring included.")
        .def_property_readonly(
            "body_count", [](const kv::ModelState& self) { return self.bodies.size(); },
            "Number of bodies, the background body included.")
        .def_property(
            "x",
            [](const kv::ModelState& self) {
                return NodeArray<double>(self, [](const kv::Tnode& n) { return n.x; });
            },
            [](kv::ModelState& self, const DoubleArray& a) {
                SetNodeCoordinates(self, a, &kv::Tnode::x, "x");
            },
            "Node positions along the profile, m.")
        .def_property(
            "z",
            [](const kv::ModelState& self) {
                return NodeArray<double>(self, [](const kv::Tnode& n) { return n.z; });
            },
            [](kv::ModelState& self, const DoubleArray& a) {
                SetNodeCoordinates(self, a, &kv::Tnode::z, "z");
            },
            "Node depths, m, growing downward.")
        .def_property(
            "fixed",
            [](const kv::ModelState& self) {
                // The flags are copied as uint8 and then converted by NumPy's astype, which makes
                // a second, boolean array.
                return NodeArray<std::uint8_t>(self, [](const kv::Tnode& n) { return n.fixed; })
                    .attr("astype")("bool");
            },
            [](kv::ModelState& self,
               const py::array_t<bool, py::array::c_style | py::array::forcecast>& a) {
                // forcecast converts integer or other arrays to bool first, so any nonzero value
                // marks a node fixed.
                if (static_cast<std::size_t>(a.size()) != self.nodes.size())
                    throw ModelError("fixed needs one value per node (" +
                                     std::to_string(self.nodes.size()) + ")");
                for (std::size_t i = 0; i < self.nodes.size(); ++i)
                    self.nodes[i].fixed = a.data()[i] ? 1 : 0;
            },
            "Whether each node is fixed (never moved by the geometry inversion).")
        .def_property_readonly(
            "rings",
            [](kv::ModelState& self) {
                py::list rings;
                ForEachRing(self, [&](std::size_t, std::size_t, kv::Polygon& ring) {
                    rings.append(
                        Give(std::vector<std::int64_t>(ring.nodes.begin(), ring.nodes.end())));
                });
                return rings;
            },
            "The node indices of every ring (a list of arrays); ring 0 is the background ring.")
        .def_property_readonly(
            "body",
            [](kv::ModelState& self) {
                std::vector<std::int64_t> v;
                ForEachRing(self, [&](std::size_t b, std::size_t, kv::Polygon&) {
                    v.push_back(static_cast<std::int64_t>(b));
                });
                return Give(std::move(v));
            },
            "The body of every ring (0 is the background body).")
        .def_property_readonly(
            "box",
            [](const kv::ModelState& self) {
                return std::make_tuple(self.box.left, self.box.right, self.box.top,
                                       self.box.bottom);
            },
            "The model box (left, right, top, bottom), m.")
        .def_property_readonly(
            "topography",
            [](const kv::ModelState& self) {
                return self.topoPresent ? py::object(PointsArray(self.topo))
                                        : py::object(py::none());
            },
            "The ground surface as an (N, 2) array of x and model z, or None.")
        .def(
            "ring_points",
            [](kv::ModelState& self, long long ring) {
                // Negative ring numbers count from the end, as in RingAt. Each node index is
                // checked before it is read.
                const kv::Polygon& p = RingAt(self, ring);
                kv::arofcomplexM pts;
                for (std::int32_t n : p.nodes) {
                    if (n < 0 || static_cast<std::size_t>(n) >= self.nodes.size())
                        throw ModelError("the ring names node " + std::to_string(n) +
                                         ", which does not exist");
                    pts.push_back({self.nodes[static_cast<std::size_t>(n)].x,
                                   self.nodes[static_cast<std::size_t>(n)].z});
                }
                return PointsArray(pts);
            },
            py::arg("ring"), "The (x, z) points of one ring, an (N, 2) array.")
        .def("__repr__", [](const kv::ModelState& self) {
            return "<kortelvane.Model: " + std::to_string(self.bodies.size()) + " bodies, " +
                   std::to_string(RingCount(self)) + " rings, " +
                   std::to_string(self.nodes.size()) + " nodes, box " +
                   kv::MessageNumber(self.box.left) + " .. " + kv::MessageNumber(self.box.right) +
                   " x " + kv::MessageNumber(self.box.top) + " .. " +
                   kv::MessageNumber(self.box.bottom) + " m>";
        });
    // `qp` points into the namespace-scope table, which exists for as long as the module, so the
    // getter and setter lambdas can keep it.
    for (const RingQuantity& q : kRingQuantities) {
        const RingQuantity* qp = &q;
        modelClass.def_property(
            q.name, [qp](kv::ModelState& self) { return GetRingQuantity(self, *qp); },
            [qp](kv::ModelState& self, const DoubleArray& a) { SetRingQuantity(self, *qp, a); },
            q.doc);
    }

    // Stations
    py::class_<Stations>(m, "Stations",
                         "The observation points of one data set: views into the survey's "
                         "records (observed is writable).")
        .def_readonly("x", &Stations::x, "Position along the profile, m.")
        .def_readonly("z", &Stations::z, "Model z of each point, m (negative above depth 0).")
        .def_readonly("elevation", &Stations::elevation, "The elevation as read, m.")
        .def_readonly("observed", &Stations::observed, "Observed values (mGal or nT); writable.")
        .def_readonly("calculated", &Stations::calculated,
                      "Calculated values of the last forward run on this survey.")
        .def("__len__", [](const Stations& s) { return s.x.size(); });

    // Survey
    py::class_<PySurvey>(m, "Survey",
                         "A survey profile: gravity and magnetic observation points, topography, "
                         "the normal field, and the section's model.")
        .def_static("open", &OpenSurveyFile, py::arg("path"),
                    "Opens a survey data file (.kvx), a column table (.dat) or a profile layout\n"
                    "(extension containing mg2) as kortelvane-cli opens it. Raises FileError\n"
                    "with the tool's message; notes the tool would print are in .notes.")
        .def_static("create", &CreateSurvey, py::kw_only(), py::arg("left"), py::arg("right"),
                    py::arg("bottom"), py::arg("points"), py::arg("gravity") = true,
                    py::arg("magnetic") = true, py::arg("height") = 1.0, py::arg("inclination") = 0,
                    py::arg("declination") = 0, py::arg("azimuth") = 0,
                    py::arg("magnitude") = 55000.0,
                    "A synthetic survey, as \"Create survey\" (kortelvane-cli create) makes it:\n"
                    "`points` equally spaced stations from left to right at `height` m, observed\n"
                    "values 0 (set them through .gravity.observed / .magnetic.observed), the\n"
                    "model box left..right by 0..bottom with the background alone.")
        .def("save", &SaveSurveyFile, py::arg("path"), py::arg("variant") = "observed-model",
             "Saves the survey as a survey data file (.kvx): variant observed-model (default),\n"
             "observed, calculated-model or calculated, as kortelvane-cli convert writes them.\n"
             "Raises FileError with the tool's message.")
        .def_property(
            "model", [](PySurvey& self) -> kv::ModelState& { return self.session.model; },
            [](PySurvey& self, const kv::ModelState& model) { self.session.model = model; },
            py::return_value_policy::reference_internal,
            "The section's model (changes to it change the survey's; assigning copies).")
        .def_property_readonly(
            "gravity", [](py::object self) { return StationsOf(self, true); },
            "The gravity stations (mGal), or None when the survey has no gravity data.")
        .def_property_readonly(
            "magnetic", [](py::object self) { return StationsOf(self, false); },
            "The magnetic stations (nT), or None when the survey has no magnetic data.")
        .def_property(
            "normal_field",
            [](const PySurvey& self) { return kv::SurveyNormalField(self.session.survey); },
            [](PySurvey& self, const kv::NormalField& f) {
                // The negated comparison also refuses NaN magnitudes. All angles are checked
                // before the first field is written, so a refused value changes nothing.
                if (!(std::fabs(f.magnitude) <= kv::kMagnitudeLimit))
                    throw py::value_error(
                        "magnitude must be a number of nT from -120000 to 120000");
                for (int a : {f.inclination, f.declination, f.azimuth})
                    if (a < -kv::kAngleLimit || a > kv::kAngleLimit)
                        throw py::value_error("angles must be whole degrees from -360 to 360");
                kv::Survey& s = self.session.survey;
                s.magnitude = f.magnitude;
                s.inclination = f.inclination;
                s.declination = f.declination;
                s.profileAzimuth = f.azimuth;
            },
            "The normal field and profile azimuth (a NormalField; assign one to change it).")
        .def_property_readonly(
            "topography",
            [](const PySurvey& self) {
                const kv::Survey& s = self.session.survey;
                return s.topographyPresent ? py::object(PointsArray(s.topography))
                                           : py::object(py::none());
            },
            "The ground surface as an (N, 2) array of x and elevation (m, upward), or None.")
        .def_readonly("notes", &PySurvey::notes,
                      "What kortelvane-cli would print as notes on opening.")
        .def(
            "curve_table",
            [](const PySurvey& self) { return kv::CurveTableText(self.session.survey); },
            "The curve table (\"Grapher data\") of x, observed and calculated values, as\n"
            "kortelvane-cli forward writes it.")
        .def(
            "copy", [](const PySurvey& self) { return self; },
            "A copy of the survey and its model.")
        .def("__copy__", [](const PySurvey& self) { return self; })
        .def("__deepcopy__", [](const PySurvey& self, py::dict) { return self; })
        .def("__repr__", [](const PySurvey& self) {
            const kv::Survey& s = self.session.survey;
            return "<kortelvane.Survey: gravity " +
                   (s.gravityPresent ? std::to_string(s.gravity.size()) + " points"
                                     : std::string("none")) +
                   ", magnetic " +
                   (s.magneticPresent ? std::to_string(s.magnetic.size()) + " points"
                                      : std::string("none")) +
                   ", " + std::to_string(self.session.model.bodies.size()) + " bodies>";
        });

    py::class_<Misfit>(m, "Misfit", "The misfit of each data set, percent (None: no such data).")
        .def_readonly("gravity", &Misfit::gravity)
        .def_readonly("magnetic", &Misfit::magnetic)
        .def("__repr__", [](const Misfit& s) {
            return "Misfit(gravity=" + OptionalNumber(s.gravity) +
                   ", magnetic=" + OptionalNumber(s.magnetic) + ")";
        });

    py::class_<ForwardResult>(m, "ForwardResult", "What forward() computed.")
        .def_readonly("gravity", &ForwardResult::gravity,
                      "Calculated gravity at the survey's gravity stations, mGal (empty: none).")
        .def_readonly("magnetic", &ForwardResult::magnetic,
                      "Calculated field at the magnetic stations, nT (empty: none).")
        .def_readonly("misfit", &ForwardResult::misfit, "The misfit of each data set, percent.")
        .def_readonly("survey", &ForwardResult::survey,
                      "A copy of the survey with the model and these calculated values.")
        .def("__repr__", [](const ForwardResult& r) {
            return "<kortelvane.ForwardResult: misfit gravity " + OptionalNumber(r.misfit.gravity) +
                   " %, magnetic " + OptionalNumber(r.misfit.magnetic) + " %>";
        });

    py::class_<Run>(m, "Run",
                    "One field's run (parameters) or one pass (geometry) of an inversion.")
        .def_readonly(
            "kind", &Run::kind,
            "\"gravity\" or \"magnetic\" (parameters), \"vertical\" or \"horizontal\" (geometry).")
        .def_readonly("end", &Run::end,
                      "Why it ended: \"completed\", \"exact fit\", \"no descent\", ...")
        .def_readonly("steps", &Run::steps, "Steps taken and kept.")
        .def_readonly("sum_of_squares", &Run::sumOfSquares, "Residual sum of squares at its end.")
        .def_readonly("message", &Run::message, "The line kortelvane-cli prints for it.")
        .def("__repr__", [](const Run& r) { return "<kortelvane.Run " + r.message + ">"; });

    py::class_<InversionResult>(m, "InversionResult", "What an inversion did.")
        .def_readonly("survey", &InversionResult::survey,
                      "A copy of the survey holding the fitted model and its calculated values;\n"
                      "its save() writes what kortelvane-cli's command writes.")
        .def_property_readonly(
            "model", [](const InversionResult& r) { return r.survey.attr("model"); },
            "The fitted model.")
        .def_readonly("ran", &InversionResult::ran, "False when the survey holds no observed data.")
        .def_readonly("stopped", &InversionResult::stopped,
                      "The progress callback stopped the run; the model is as it was.")
        .def_readonly("runs", &InversionResult::runs, "The fields' runs or the passes, in order.")
        .def_property_readonly(
            "steps",
            [](const InversionResult& r) {
                // Adds the kept steps of every run or pass.
                int n = 0;
                for (const Run& run : r.runs) n += run.steps;
                return n;
            },
            "Steps kept over all runs.")
        .def_property_readonly(
            "ended",
            [](const InversionResult& r) {
                // Stopped comes first, then no observed data. After that, the last run's end is
                // used, or "nothing to do" when no run was recorded.
                if (r.stopped) return std::string("stopped");
                if (!r.ran) return std::string("no observed data");
                return r.runs.empty() ? std::string("nothing to do") : r.runs.back().end;
            },
            "Why the inversion ended (its last run's end).")
        .def_readonly("misfit_before", &InversionResult::misfitBefore,
                      "The misfit before, percent.")
        .def_readonly("misfit", &InversionResult::misfit, "The misfit after, percent.")
        .def("__repr__", [](const InversionResult& r) {
            std::string t = "<kortelvane.InversionResult:";
            for (const Run& run : r.runs) t += " [" + run.message + "]";
            return t + " misfit gravity " + OptionalNumber(r.misfit.gravity) + " %, magnetic " +
                   OptionalNumber(r.misfit.magnetic) + " %>";
        });

    py::class_<kv::InversionProgress>(m, "Progress", "Where a running inversion is.")
        .def_property_readonly(
            "field", [](const kv::InversionProgress& p) { return FieldName(p.field); },
            "\"gravity\" or \"magnetic\" (parameter inversion).")
        .def_property_readonly(
            "stage",
            [](const kv::InversionProgress& p) {
                // Maps each progress stage to the name the Python callback sees; the empty string
                // is returned only for a value outside these cases.
                switch (p.stage) {
                case kv::InversionStage::Trial:
                    return "trial";
                case kv::InversionStage::StepWritten:
                    return "step";
                case kv::InversionStage::Start:
                    return "start";
                case kv::InversionStage::PassDone:
                    return "pass done";
                }
                return "";
            },
            "\"trial\" (before a damping trial), \"step\" (a geometry step was kept), \"start\", "
            "\"pass done\".")
        .def_property_readonly(
            "direction",
            [](const kv::InversionProgress& p) { return p.pass == 1 ? "horizontal" : "vertical"; },
            "Geometry inversion: the pass's direction.")
        .def_readonly("pass_index", &kv::InversionProgress::passIndex,
                      "Geometry inversion: 0-based pass.")
        .def_readonly("passes", &kv::InversionProgress::passes,
                      "Geometry inversion: passes of the run.")
        .def_readonly("step", &kv::InversionProgress::step, "0-based step.")
        .def_readonly("steps", &kv::InversionProgress::steps, "Steps asked for.")
        .def_readonly("trial", &kv::InversionProgress::trial,
                      "0-based damping trial within the step.")
        .def_readonly("sum_of_squares", &kv::InversionProgress::sumOfSquares,
                      "Current residual sum of squares.")
        .def("__repr__", [](const kv::InversionProgress& p) {
            return "<kortelvane.Progress " + FieldName(p.field) + " step " +
                   std::to_string(p.step + 1) + "/" + std::to_string(p.steps) + " trial " +
                   std::to_string(p.trial) + " sum of squares " + Sig(p.sumOfSquares) + ">";
        });

    // None arrives as a null pointer, and Forward() then uses the survey's own model.
    m.def(
        "forward",
        [](const PySurvey& survey, const kv::ModelState* model) { return Forward(survey, model); },
        py::arg("survey"), py::arg("model") = py::none(),
        "The forward calculation of `model` (default: the survey's) at the survey's stations, as\n"
        "kortelvane-cli forward makes it. The survey is not changed. Raises CalculationError\n"
        "when a station lies on a node or a value is not finite.");
    m.def("gravity", &GravityAt, py::arg("model"), py::arg("x"), py::arg("z"),
          "Gravity anomaly of the model (mGal) at any points x, z (m, z downward).");
    m.def(
        "magnetic",
        [](const kv::ModelState& model, const DoubleArray& x, const DoubleArray& z,
           py::object field) {
            // Without a field argument, f keeps NormalField's default.
            kv::NormalField f;
            if (py::isinstance<PySurvey>(field))
                f = kv::SurveyNormalField(field.cast<const PySurvey&>().session.survey);
            else if (py::isinstance<py::tuple>(field) || py::isinstance<py::list>(field)) {
                // A list or tuple must hold exactly four numbers. The three angles are cut to
                // whole degrees toward zero, so 45.9 becomes 45. Any other object is cast to
                // NormalField, which raises for an unsuitable type.
                const auto values = field.cast<std::vector<double>>();
                if (values.size() != 4)
                    throw py::value_error("field must be (magnitude, inclination, declination, "
                                          "azimuth)");
                f = kv::NormalField{values[0], static_cast<std::int32_t>(values[1]),
                                    static_cast<std::int32_t>(values[2]),
                                    static_cast<std::int32_t>(values[3])};
            } else if (!field.is_none())
                f = field.cast<kv::NormalField>();
            return MagneticAt(model, x, z, f);
        },
        py::arg("model"), py::arg("x"), py::arg("z"), py::arg("field") = py::none(),
        "Total-field magnetic anomaly of the model (nT) at any points x, z (m, z downward), in\n"
        "the normal field `field`: a NormalField, a Survey (its field), a tuple (magnitude,\n"
        "inclination, declination, azimuth), or None (55000 nT, all angles 0).");
    // The default iteration count is the core's own constant, the one the tool uses.
    m.def("invert_parameters", &InvertParameters, py::arg("survey"), py::kw_only(),
          py::arg("iterations") = kv::kParameterInversionSteps, py::arg("progress") = py::none(),
          "\"Inversion parameters\" as kortelvane-cli invert-params runs it: with the geometry\n"
          "fixed, fits the susceptibility of every sub-polygon to the magnetic data, then the\n"
          "density to the gravity data, `iterations` steps each. The survey is not changed;\n"
          "the result holds the fitted survey and model. progress(p: Progress) is called\n"
          "between damping trials, from the run's own thread; returning False stops the run\n"
          "(result.stopped), an exception stops it and is raised. Ctrl+C stops it at once\n"
          "and raises KeyboardInterrupt; nothing of a stopped run is kept. The GIL is\n"
          "released while it computes.");
    // The weights default to "plain", the same as passing None.
    m.def("invert_geometry", &InvertGeometry, py::arg("survey"), py::kw_only(),
          py::arg("mode") = "y", py::arg("iterations") = kv::kGeometryInversionSteps,
          py::arg("weights") = "plain", py::arg("progress") = py::none(),
          "\"Inversion geometry\" as kortelvane-cli invert-geometry runs it: moves the nodes to\n"
          "fit both data sets, mode \"y\" (vertical pass), \"x\" (horizontal) or \"xy\" (four\n"
          "passes), `iterations` steps per pass; weights \"plain\", \"spread\" or (gravity,\n"
          "magnetic). Progress, stopping and the result as in invert_parameters().");
}
