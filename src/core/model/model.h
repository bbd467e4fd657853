#pragma once
// The polygon model: nodes, rings (sub-polygons) with their 20 parameter slots, bodies, the
// model box and the topography line.
//
// Units: metres. x runs along the profile; z is depth and grows downward. Densities are
// density contrasts in g/cm3; susceptibilities are in units of 1e-5 CGS.
//
// Body 0 is the background body. Its first ring, (0, 0), walks the outline of the modelling area
// forward and back (nodes 0, 1, 2, 3, 4, ..., H, 0, H, ..., 4, 3, 2, 1), encloses no area, is
// never drawn and never contributes to a field. Other rings of body 0 are ordinary rings.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "model/slottext.h"
#include "numerics/arrays.h"

namespace kv {

// A parameter slot: empty, 32-bit integer, double or text. The kind a slot holds matters: the
// model block writes each kind in its own way. A slot takes 16 bytes (texts: model/slottext.h).
using ParamValue = std::variant<std::monostate, std::int32_t, double, SlotText>;

inline constexpr int kParamSlots = 20;
using ParamSlots = std::array<ParamValue, kParamSlots>;

// Slot numbers with a meaning; every other slot is reserved (see DefaultParamSlots).
enum ParamSlot : int {
    kSlotShapeId = 0,   // integer: id of the view's shape drawing the ring; -1 = not drawn
    kSlotBrush = 1,     // text: brush text form
    kSlotPen = 2,       // text: pen text form
    kSlotGradient = 3,  // text: gradient text form
    kSlotColor = 4,     // integer: fill colour, 0x00BBGGRR
    kSlotLabelText = 7, // text: the user's label
    kSlotLabelMode = 8, // integer: 0 none, 1 density, 2 susceptibility, 3 both, 4 user text
    kSlotDensity = 10,  // double: density contrast, g/cm3
    kSlotSuscept = 11,  // double: susceptibility, 1e-5 CGS
    // Strike extents and remanence (see Strike, Remanence). A slot that holds no number (the
    // default "*") means the default value; only slots with a value are written with one.
    kSlotStrikePlus = 15,   // double: the ring's prism reaches to y = +Y+ (m); infinity allowed
    kSlotStrikeMinus = 16,  // double: ... and from y = -Y- (m); infinity allowed
    kSlotRemanenceQ = 17,   // double: Koenigsberger ratio, remanent over induced intensity
    kSlotRemanenceInc = 18, // double: remanent inclination, degrees downward from horizontal
    kSlotRemanenceDec = 19, // double: remanent declination, degrees clockwise from north
};

// Text forms of the default brush (white, clear), pen (grey, solid, width 1, visible) and
// gradient (red through yellow to blue, not visible).
inline constexpr const char* kDefaultBrushText = "16777215#1";
inline constexpr const char* kDefaultPenText = "8421504&0&0&1&0&4&1";
inline constexpr const char* kDefaultGradientText = "50$0$0$65535$16711680$0$255$0";
inline constexpr std::int32_t kDefaultColor = 12632256; // silver

// The 20 slots with the defaults of a new polygon.
ParamSlots DefaultParamSlots();

// The process-wide default parameter set that every drawn body or sub-polygon copies.
ParamSlots& Defpolparams();

// A slot read as a number: an integer or double as it is, a text read by the number parser
// (ParseFloat: "," accepted as the decimal point; no "inf" or "nan", so the result is finite),
// empty or unparsable text, or the missing-value marker, as 0.
double ParamAsNumber(const ParamValue& v);
bool ParamIsNumber(const ParamValue& v);

// A ring's extent across the profile. Frame: x along the profile (toward its azimuth), y toward
// azimuth + 90 degrees, z down; the ring's prism reaches from y = -minus to y = +plus. Both
// infinite (the default) is the two-dimensional body; equal finite values the 2.5-D body,
// different ones the 2.75-D body. A valid extent is > 0 or +infinity.
struct Strike {
    double plus = std::numeric_limits<double>::infinity();
    double minus = std::numeric_limits<double>::infinity();
    bool Infinite() const { return std::isinf(plus) && std::isinf(minus); }
    friend bool operator==(const Strike&, const Strike&) = default;
};

// A ring's remanent magnetization as the Koenigsberger ratio q >= 0 (remanent over induced
// intensity) and its direction (degrees; inclination downward from horizontal, declination
// clockwise from north, as the normal field's). The ring's magnetization is
// chi * F * (u_F + q * u_R). The default q = 0 is none.
struct Remanence {
    double q = 0.0;
    double inclination = 0.0;
    double declination = 0.0;
    bool None() const { return q == 0.0; }
    friend bool operator==(const Remanence&, const Remanence&) = default;
};

// The values of a ring's slots 15-19: a slot holding a number (integer or double) gives it,
// any other content (empty, "*", text) the default.
Strike StrikeOf(const ParamSlots& slots);
Remanence RemanenceOf(const ParamSlots& slots);
// Sets the slots; a default value puts the slot back to "*", so that a ring with default
// values stores exactly as a ring that never had any.
void SetStrike(ParamSlots& slots, const Strike& strike);
void SetRemanence(ParamSlots& slots, const Remanence& remanence);

// Border codes of nodes (decided with kBorderTolerance against the model box).
enum BorderCodeValue : std::int32_t {
    kBorderFree = 0,
    kBorderLeft = 1,
    kBorderBottomLeft = 2,
    kBorderBottom = 3,
    kBorderBottomRight = 4,
    kBorderRight = 5,
    kBorderSurface = 6,
    // Only in working copies: a duplicated border node (forward run, geometry inversion).
    kBorderDuplicate = -1,
    kBorderSharedDuplicate = -2,
};
inline constexpr double kBorderTolerance = 1e-5;

struct Tnode {
    double x = 0.0;             // m
    double z = 0.0;             // m, positive downward
    std::uint8_t fixed = 0;     // toggled by "Fix node"
    std::int32_t status = 0;    // 2 interior to its body, 1 repeated in the body's rings, else 0
    std::int32_t border = 0;    // BorderCodeValue
    std::int32_t invindex = -1; // unknown number in the geometry inversion; -1 not adjusted
    double savedx = 0.0;        // scratch of working copies; never copied, never stored
    double savedz = 0.0;
};
using Tnodes = std::vector<Tnode>;

// One ring (sub-polygon): node indices, closed implicitly, and its parameter slots.
struct Polygon {
    arofintM nodes;
    ParamSlots params;
};
using SPolygon = std::vector<Polygon>;     // a body: its sub-polygons
using AllSpolygon = std::vector<SPolygon>; // all bodies; body 0 is the background

struct ModelBox {
    double left = 0.0;
    double right = 1000.0;
    double top = 0.0;
    double bottom = 100.0;
    friend bool operator==(const ModelBox&, const ModelBox&) = default;
};

// What the section view owns of the model.
struct ModelState {
    AllSpolygon bodies;
    Tnodes nodes;
    ModelBox box;
    std::uint8_t topoPresent = 0;
    arofcomplexM topo;             // ground surface (x ascending, z in model coordinates)
    std::array<double, 2> spare{}; // kept and stored, used by nothing else
    bool present = false;          // false until a model was built or loaded
};

// Copies of nodes (scratch fields zeroed) and of bodies (all rings and slots by value).
Tnode CopyNode(const Tnode& n);
Tnodes CopyNodes(const Tnodes& nodes);
AllSpolygon CopyModel(const AllSpolygon& bodies);

// Builds the box and topography nodes and the background body for a new model:
// nodes 0..3 are the corners (left/top-of-side, left/bottom, right/bottom, right/top-of-side),
// then with topography the points strictly between left and right from the last to the first
// (border 6). bodies becomes one body holding the background ring. Returns the node count.
int BuildBackground(const arofcomplexM& topo, bool topoPresent, const ModelBox& box, Tnodes& nodes,
                    AllSpolygon& bodies);

// The new-model operation: sets the box and replaces the model with the background alone.
void NewModel(ModelState& model, const arofcomplexM& topo, bool topoPresent, const ModelBox& box);

} // namespace kv
