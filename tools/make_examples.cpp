// Makes the example surveys of examples/ with the program's own code:
//
//   kv_make_examples OUTDIR
//
// writes basin.kvx, dyke.kvx and layers.kvx into OUTDIR, and beside basin.kvx the material of
// the section overlays: two borehole logs listed in basin-wells.crt, an interpreted section as
// a picture placed by basin-section.sec, and a data curve basin-aeromag.dat. Each survey's
// observed values are the forward run of a "true" model plus Gaussian noise, rounded to the
// resolution of a field instrument; the file carries a starting model (parameters and nodes
// disturbed) that the inversions improve. The noise comes from a fixed-seed std::mt19937 (whose
// sequence the standard fixes) turned Gaussian by our own Box-Muller transform
// (std::normal_distribution is not the same in every standard library), so the files come out byte
// for byte the same everywhere.
//
// The models are built with the editing operations a user's mouse would call: AddNode on the
// outline for nodes on the box sides, AddSubPolygonWithBorders for layers and pockets of the
// background, AddPolygon for drawn bodies (each point checked with CheckPolygonPoint as while
// drawing), DividePolygon and AddSubPolygonToOther for coupled sub-polygons; every model is
// checked with CheckModelWellFormed.
//
// Units: m (z depth, downward), g/cm3, 1e-5 CGS, mGal, nT, degrees.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "io/atomicfile.h"
#include "io/carotage.h"
#include "io/sectionimport.h"
#include "io/styletext.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"
#include "model/drawn.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/model.h"
#include "model/tryedit.h"
#include "model/wellformed.h"
#include "numerics/interpolate.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kv_make_examples: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// Noise

// Standard normal deviates from a fixed-seed Mersenne twister by the Box-Muller transform.
class GaussianNoise {
public:
    explicit GaussianNoise(std::uint32_t seed) : engine_(seed) {}

    double Next() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        constexpr double kTwoPi = 6.283185307179586;
        const double u1 = Uniform();
        const double u2 = Uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(kTwoPi * u2);
        hasSpare_ = true;
        return r * std::cos(kTwoPi * u2);
    }

private:
    // Uniform in (0, 1): never 0, so the logarithm is finite.
    double Uniform() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

    std::mt19937 engine_;
    bool hasSpare_ = false;
    double spare_ = 0.0;
};

// A reading rounded to the instrument's resolution.
double Rounded(double v, double resolution) {
    return std::round(v / resolution) * resolution;
}

// ---------------------------------------------------------------------------------------------
// Model building

std::int32_t Rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

struct Look {
    std::int32_t color = kDefaultColor;
    std::int32_t labelMode = 0; // 1 density, 2 susceptibility, 3 both
};

void SetParams(Polygon& ring, double density, double suscept, const Look& look) {
    ring.params[kSlotDensity] = density;
    ring.params[kSlotSuscept] = suscept;
    ring.params[kSlotColor] = look.color;
    ring.params[kSlotBrush] = EncodeBrush(BrushText{look.color, kBrushSolid});
    ring.params[kSlotLabelMode] = look.labelMode;
}

// The node at (x, z), within 1 mm.
int NodeAt(const ModelState& m, double x, double z) {
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        if (std::fabs(m.nodes[i].x - x) < 1e-3 && std::fabs(m.nodes[i].z - z) < 1e-3)
            return static_cast<int>(i);
    Fail("no node at (" + std::to_string(x) + ", " + std::to_string(z) + ")");
}

// The built ground-surface node at x.
int SurfaceNodeAt(const ModelState& m, double x) {
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].border == kBorderSurface && std::fabs(m.nodes[i].x - x) < 1e-3)
            return static_cast<int>(i);
    Fail("no surface node at x " + std::to_string(x));
}

// A node on the box outline between outline nodes a and b, at p (the "Add node" mode on the
// background), with its border code.
int AddOutlineNode(ModelState& m, int a, int b, TPoint p) {
    if (!TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
            return AddNode(a, b, 0, 1.0, 1.0, p, bodies, nodes);
        }))
        Fail("cannot add an outline node");
    const int n = static_cast<int>(m.nodes.size()) - 1;
    m.nodes[n].border = BorderCode(n, m.bodies, m.nodes, m.box);
    return n;
}

// A new body drawn point by point ("Add polygon"); returns its body index.
int DrawBody(ModelState& m, const arofcomplexM& ring) {
    arofcomplexM drawn;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        drawn.push_back(ring[i]);
        if (!CheckPolygonPoint(drawn, m.bodies, m.nodes, i + 1 == ring.size()))
            Fail("a drawn point is refused");
    }
    if (!TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
            return AddPolygon(ring, bodies, nodes);
        }))
        Fail("AddPolygon refused the ring");
    return static_cast<int>(m.bodies.size()) - 1;
}

// A sub-polygon added to `body` along the polyline from node a to node b ("Add sub-polygon to
// other"), on the side of the polyline that holds `inside`. Returns the new ring's index.
int AddSubPolygon(ModelState& m, int body, int a, int b, const arofcomplexM& points,
                  TPoint inside) {
    for (const bool direction : {false, true}) {
        ModelState copy = m;
        const bool added = body == 0 ? AddSubPolygonWithBorders(a, b, 0, direction, points,
                                                                copy.bodies, copy.nodes, copy.box)
                                     : AddSubPolygonToOther(a, b, body, direction, points,
                                                            copy.bodies, copy.nodes);
        if (added && PointInNodePolygon(inside, copy.bodies[body].back().nodes, copy.nodes)) {
            m = std::move(copy);
            return static_cast<int>(m.bodies[body].size()) - 1;
        }
    }
    Fail("the sub-polygon cannot be added");
}

void CheckModel(const ModelState& m, const char* name) {
    const WellFormedResult w = CheckModelWellFormed(m.bodies, m.nodes);
    if (!w.ok) Fail(std::string(name) + ": model not well formed: " + w.message);
    // Every ring's edges are free of crossings: as if every node had just been moved.
    for (int b = 1; b < static_cast<int>(m.bodies.size()); ++b) {
        arofintM all;
        for (const Polygon& ring : m.bodies[b])
            all.insert(all.end(), ring.nodes.begin(), ring.nodes.end());
        if (!CheckMovedNodes(all, b, kMovedCheckFull, m.bodies, m.nodes))
            Fail(std::string(name) + ": body " + std::to_string(b) + " crosses itself or another");
    }
}

// ---------------------------------------------------------------------------------------------
// Surveys

// A station at x with its file elevation, z as the reader leaves it.
void AddStation(tdata& data, arofdoubleM& elevations, double x, double elevation) {
    ObservationRecord r;
    r.x = x;
    r.z = elevation;
    data.push_back(r);
    elevations.push_back(elevation);
}

// Observed := calculated of the true model + noise, at the instrument's resolution.
void MakeObserved(tdata& data, GaussianNoise& noise, double sigma, double resolution) {
    for (ObservationRecord& r : data) {
        r.observed = Rounded(r.calculated + sigma * noise.Next(), resolution);
        r.calculated = 0.0;
    }
}

struct Example {
    std::string name;
    Survey survey;
    ModelState trueModel;
    ModelState startModel;
};

// Runs the true model, makes the observed values, saves the survey with the starting model and
// checks that the file opens back to the same survey and model.
void Finish(Example& e, const fs::path& dir, std::uint32_t seed, double gravitySigma,
            double magneticSigma) {
    CheckModel(e.trueModel, e.name.c_str());
    CheckModel(e.startModel, e.name.c_str());
    Survey& s = e.survey;
    s.observedLoaded = true;
    ForwardState state;
    ModelState trueModel = e.trueModel;
    if (!RunForward(s, trueModel, state).ok()) Fail(e.name + ": the true model meets a station");
    GaussianNoise noise(seed);
    if (s.gravityPresent) MakeObserved(s.gravity, noise, gravitySigma, 0.001);   // mGal
    if (s.magneticPresent) MakeObserved(s.magnetic, noise, magneticSigma, 0.01); // nT
    s.calculatedValid = false;

    const fs::path path = dir / (e.name + ".kvx");
    if (const IoResult io = SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, e.startModel);
        !io)
        Fail(io.message);

    // Read back: the stations land where they were placed, and the starting model fits worse
    // than the true one.
    Survey opened;
    const OpenSurveyResult r = OpenSurvey(path, opened);
    if (!r.opened || !r.modelLoaded) Fail(e.name + ": the file does not open: " + r.message);
    for (const auto& [a, b] :
         {std::pair{&s.gravity, &opened.gravity}, {&s.magnetic, &opened.magnetic}}) {
        if (a->size() != b->size()) Fail(e.name + ": data sets differ after reading");
        for (std::size_t i = 0; i < a->size(); ++i)
            if (std::fabs((*a)[i].z - (*b)[i].z) > 1e-9 || (*a)[i].x != (*b)[i].x)
                Fail(e.name + ": a station moved after reading");
    }
    ModelState start = r.model;
    ForwardState st;
    if (!RunForward(opened, start, st).ok()) Fail(e.name + ": the starting model meets a station");
    const Misfit startMisfit = CalcEps(opened);
    trueModel = e.trueModel;
    if (!RunForward(opened, trueModel, st).ok()) Fail(e.name + ": true model");
    const Misfit trueMisfit = CalcEps(opened);
    std::printf("%s: misfit of the starting model", path.string().c_str());
    if (startMisfit.gravity) std::printf(" gravity %.3f %%", *startMisfit.gravity);
    if (startMisfit.magnetic) std::printf(" magnetic %.3f %%", *startMisfit.magnetic);
    std::printf("; of the true model");
    if (trueMisfit.gravity) std::printf(" gravity %.3f %%", *trueMisfit.gravity);
    if (trueMisfit.magnetic) std::printf(" magnetic %.3f %%", *trueMisfit.magnetic);
    std::printf("\n");
}

// (a) A sedimentary basin under hilly ground: an asymmetric half-graben, steep fault on the
// west, gentle eastern flank, filled with sediments 0.3 g/cm3 lighter than the basement;
// gravity stations every 50 m, 0.3 m above the ground. The starting model has the floor 30 %
// too shallow and a density contrast of -0.25.
ModelState BasinModel(const Survey& s, double depthScale, double density) {
    ModelState m;
    NewModel(m, SectionTopography(s.topography), true, ModelBox{0.0, 5000.0, 0.0, 2000.0});
    // Floor: depth below the ground at each x.
    const double floor[][2] = {{1500, 0},   {1650, 420}, {1900, 780}, {2300, 850},
                               {2750, 700}, {3150, 450}, {3500, 200}, {3750, 0}};
    arofcomplexM points;
    for (const auto& f : floor) {
        const double ground = s.datum - TopographyHeight(s.topography, f[0]);
        points.push_back({f[0], ground + depthScale * f[1]});
    }
    const int a = SurfaceNodeAt(m, 1500);
    const int b = SurfaceNodeAt(m, 3750);
    points.front() = NodePoint(m.nodes[a]);
    points.back() = NodePoint(m.nodes[b]);
    const int ring = AddSubPolygon(m, 0, a, b, points, {2300, points[3].z - 50});
    SetParams(m.bodies[0][ring], density, 0.0, {Rgb(240, 220, 130), 1});
    return m;
}

Example Basin() {
    Example e;
    e.name = "basin";
    Survey& s = e.survey;
    // Ground every 250 m: a broad hill in the east, a valley over the basin, rounded to 0.1 m.
    for (int i = 0; i <= 20; ++i) {
        const double x = 250.0 * i;
        const double h = 420.0 + 25.0 * std::sin(6.283185307179586 * x / 3000.0) - 0.006 * x +
                         8.0 * std::cos(6.283185307179586 * x / 1100.0);
        s.topography.push_back({x, Rounded(h, 0.1)});
    }
    s.topographyPresent = true;
    for (int i = 0; i <= 100; ++i) {
        const double x = 50.0 * i;
        AddStation(s.gravity, s.gravityElevations, x,
                   Rounded(TopographyHeight(s.topography, x) + 0.3, 0.01));
    }
    s.gravityPresent = true;
    s.configurationPresent = true;
    s.magnitude = 50000.0;
    s.inclination = 70;
    s.declination = 5;
    s.profileAzimuth = 90;
    PlaceObservationPoints(s);
    e.trueModel = BasinModel(s, 1.0, -0.3);
    e.startModel = BasinModel(s, 0.7, -0.25);
    return e;
}

// (b) A dolerite dyke 40 m wide under 15 m of cover, dipping 60 degrees east, susceptibility
// 50 (1e-5 CGS), under a field of inclination 68, declination 7 degrees and 51000 nT; the
// profile runs east (azimuth 97), magnetometer 1 m above the ground every 10 m. The starting
// model has the dyke's top 30 m too far west and a susceptibility of 30.
ModelState DykeModel(double topShift, double suscept) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 2000.0, 0.0, 500.0});
    const double run = 335.0 / std::tan(60.0 * 3.141592653589793 / 180.0);
    const int body = DrawBody(
        m, {{960 + topShift, 15}, {1000 + topShift, 15}, {1000 + run, 350}, {960 + run, 350}});
    SetParams(m.bodies[body][0], 0.0, suscept, {Rgb(90, 110, 160), 2});
    return m;
}

Example Dyke() {
    Example e;
    e.name = "dyke";
    Survey& s = e.survey;
    for (int i = 0; i <= 200; ++i) AddStation(s.magnetic, s.magneticElevations, 10.0 * i, -1.0);
    s.magneticPresent = true;
    s.configurationPresent = true;
    s.magnitude = 51000.0;
    s.inclination = 68;
    s.declination = 7;
    s.profileAzimuth = 97;
    PlaceObservationPoints(s);
    e.trueModel = DykeModel(0.0, 50.0);
    e.startModel = DykeModel(-30.0, 30.0);
    return e;
}

// (c) A layered section with both fields: two layers of the background over the basement (the
// reference rock, contrast 0), their interfaces folded into an anticline and reaching the box
// sides, so the calculation extends them far beyond the box; in the basement a gabbro
// intrusion made of three coupled sub-polygons (a western margin and a core, divided along a
// shared edge, and an altered cap added on top) and a thin basic sill further east. The
// starting model has one density and one susceptibility for the whole intrusion, a weaker sill
// and the crest of the lower interface 100 m too deep.
struct LayerParams {
    double sediments[2] = {-0.25, 0.0}; // density contrast, susceptibility
    double middle[2] = {-0.1, -15.0};   // less magnetic than the basement
    double margin[2] = {0.2, 40.0};
    double core[2] = {0.3, 120.0};
    double cap[2] = {0.08, 10.0};
    double sill[2] = {0.1, 80.0};
    double crest = 750.0; // depth of the lower interface at x 3000
};

ModelState LayersModel(const LayerParams& p) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 6000.0, 0.0, 2500.0});
    // Nodes on the sides: the left side is the edge 0-1, the right side the edge 2-3.
    const int l1 = AddOutlineNode(m, 0, 1, {0, 300});
    const int l2 = AddOutlineNode(m, l1, 1, {0, 1100});
    const int r1 = AddOutlineNode(m, 2, 3, {6000, 350});
    const int r2 = AddOutlineNode(m, 2, r1, {6000, 1200});

    const int sediments = AddSubPolygon(
        m, 0, l1, r1, {{0, 300}, {1500, 280}, {3000, 180}, {4500, 320}, {6000, 350}}, {3000, 100});
    SetParams(m.bodies[0][sediments], p.sediments[0], p.sediments[1], {Rgb(245, 225, 150), 3});
    const int middle = AddSubPolygon(
        m, 0, l2, r2, {{0, 1100}, {1500, 1000}, {3000, p.crest}, {4500, 1050}, {6000, 1200}},
        {3000, 500});
    SetParams(m.bodies[0][middle], p.middle[0], p.middle[1], {Rgb(200, 200, 230), 3});

    // The intrusion, divided into a western margin and a core along x = 2700.
    const int intrusion = DrawBody(
        m, {{2400, 1050}, {2700, 1250}, {3300, 1250}, {3600, 1050}, {3300, 950}, {2700, 950}});
    std::int32_t shapeId = -1;
    const int top = NodeAt(m, 2700, 950);
    const int bottom = NodeAt(m, 2700, 1250);
    if (!TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
            return DividePolygon(top, bottom, intrusion, shapeId, bodies, nodes);
        }))
        Fail("the intrusion cannot be divided");
    for (Polygon& ring : m.bodies[intrusion]) {
        const bool west = PointInNodePolygon({2500, 1050}, ring.nodes, m.nodes);
        SetParams(ring, west ? p.margin[0] : p.core[0], west ? p.margin[1] : p.core[1],
                  {west ? Rgb(120, 160, 120) : Rgb(60, 110, 70), 3});
    }
    // The cap over the core, from the core's top corner at x 3300 to the divide's top node.
    const int capRing =
        AddSubPolygon(m, intrusion, NodeAt(m, 3300, 950), top,
                      {{3300, 950}, {3100, 880}, {2850, 890}, {2700, 950}}, {3000, 920});
    SetParams(m.bodies[intrusion][capRing], p.cap[0], p.cap[1], {Rgb(170, 190, 150), 3});

    const int sill = DrawBody(m, {{4700, 1300}, {5400, 1330}, {5400, 1380}, {4700, 1350}});
    SetParams(m.bodies[sill][0], p.sill[0], p.sill[1], {Rgb(80, 80, 80), 3});
    return m;
}

Example Layers() {
    Example e;
    e.name = "layers";
    Survey& s = e.survey;
    for (int i = 0; i <= 60; ++i) AddStation(s.gravity, s.gravityElevations, 100.0 * i, -1.0);
    for (int i = 0; i <= 120; ++i) AddStation(s.magnetic, s.magneticElevations, 50.0 * i, -1.0);
    s.gravityPresent = s.magneticPresent = true;
    s.configurationPresent = true;
    s.magnitude = 52000.0;
    s.inclination = 72;
    s.declination = 4;
    s.profileAzimuth = 45;
    PlaceObservationPoints(s);
    const LayerParams truth;
    e.trueModel = LayersModel(truth);
    LayerParams start;
    start.margin[0] = start.core[0] = start.cap[0] = 0.2;
    start.margin[1] = start.core[1] = start.cap[1] = 60.0;
    start.sill[1] = 40.0;
    start.crest = 850.0;
    e.startModel = LayersModel(start);
    return e;
}

// (d) A short intrusion: a granodiorite stock 600 m wide from 150 to 650 m deep that reaches only
// 400 m to either side of the profile (2.5-D), 0.15 g/cm3 denser and susceptibility 250 (1e-5
// CGS) against its host; gravity and magnetics every 25 m over 3 km, field I = 65, D = 3 degrees,
// 50 000 nT, profile azimuth 90. The starting model has the same short body with a density
// contrast of 0.1 and a susceptibility of 150.
ModelState IntrusionModel(double strike, double density, double suscept) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 3000.0, 0.0, 1500.0});
    const int body = DrawBody(m, {{1200, 150}, {1750, 170}, {1800, 450}, {1650, 650}, {1300, 630},
                                  {1180, 400}});
    Polygon& ring = m.bodies[body][0];
    SetParams(ring, density, suscept, {Rgb(200, 120, 110), 3});
    SetStrike(ring.params, {strike, strike});
    return m;
}

Example Intrusion() {
    Example e;
    e.name = "intrusion";
    Survey& s = e.survey;
    for (int i = 0; i <= 120; ++i) {
        AddStation(s.gravity, s.gravityElevations, 25.0 * i, -1.0);
        AddStation(s.magnetic, s.magneticElevations, 25.0 * i, -1.0);
    }
    s.gravityPresent = s.magneticPresent = true;
    s.configurationPresent = true;
    s.magnitude = 50000.0;
    s.inclination = 65;
    s.declination = 3;
    s.profileAzimuth = 90;
    PlaceObservationPoints(s);
    e.trueModel = IntrusionModel(400.0, 0.15, 250.0);
    e.startModel = IntrusionModel(400.0, 0.1, 150.0);
    return e;
}

// (e) A remanently magnetised dyke: a gabbro dyke 30 m wide under 10 m of cover, dipping 70
// degrees west to 300 m, 800 m long to the south of the profile and 300 m to the north (2.75-D,
// profile azimuth 90), susceptibility 150 with a reversed remanence of Q = 2.5 (inclination -55,
// declination 185) under a field of I = 68, D = 7 degrees and 51 000 nT; magnetometer 1 m above
// the ground every 10 m. Its anomaly is a low where an induced dyke gives a high. The starting
// model has the same remanence and a susceptibility of 80.
ModelState RemanentDykeModel(double suscept, double q) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 2000.0, 0.0, 500.0});
    const double run = 290.0 / std::tan(70.0 * 3.141592653589793 / 180.0);
    const int body = DrawBody(
        m, {{1000, 10}, {1030, 10}, {1030 - run, 300}, {1000 - run, 300}});
    Polygon& ring = m.bodies[body][0];
    SetParams(ring, 0.0, suscept, {Rgb(70, 120, 90), 2});
    SetStrike(ring.params, {800.0, 300.0});
    SetRemanence(ring.params, {q, -55.0, 185.0});
    return m;
}

Example RemanentDyke() {
    Example e;
    e.name = "remanent-dyke";
    Survey& s = e.survey;
    for (int i = 0; i <= 200; ++i) AddStation(s.magnetic, s.magneticElevations, 10.0 * i, -1.0);
    s.magneticPresent = true;
    s.configurationPresent = true;
    s.magnitude = 51000.0;
    s.inclination = 68;
    s.declination = 7;
    s.profileAzimuth = 90;
    PlaceObservationPoints(s);
    e.trueModel = RemanentDykeModel(150.0, 2.5);
    e.startModel = RemanentDykeModel(80.0, 2.5);
    return e;
}

// ---------------------------------------------------------------------------------------------
// Section overlays of the basin

void WriteFile(const fs::path& path, const std::string& bytes) {
    if (const IoResult io = ReplaceFileAtomically(path, bytes); !io) Fail(io.message);
}

std::string Num(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A 24-bit bottom-up Windows bitmap of w by h pixels; pixel(x, y) gives 0x00RRGGBB, y downward.
template <class Pixel> std::string Bitmap(int w, int h, Pixel pixel) {
    const int rowBytes = (3 * w + 3) / 4 * 4;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rowBytes * h);
    std::string b;
    const auto u16 = [&b](std::uint32_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b += "BM";
    u32(54 + dataBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));
    u16(1);
    u16(24);
    u32(0);
    u32(dataBytes);
    u32(2835); // 72 dpi
    u32(2835);
    u32(0);
    u32(0);
    for (int y = h - 1; y >= 0; --y) {
        int written = 0;
        for (int x = 0; x < w; ++x, written += 3) {
            const std::uint32_t c = pixel(x, y);
            b += static_cast<char>(c & 0xFF);
            b += static_cast<char>((c >> 8) & 0xFF);
            b += static_cast<char>((c >> 16) & 0xFF);
        }
        for (; written < rowBytes; ++written) b += '\0';
    }
    return b;
}

// Depth of the true basin floor below the ground at x (m), 0 outside the basin.
double BasinFloor(double x) {
    const arofcomplexM floor = {{1500, 0},   {1650, 420}, {1900, 780}, {2300, 850},
                                {2750, 700}, {3150, 450}, {3500, 200}, {3750, 0}};
    if (x <= floor.front().x || x >= floor.back().x) return 0.0;
    return InterpolatePoints(floor, x);
}

// Two boreholes into the basin and what a geologist drew of it, so that the model can be checked
// against them: well B-1 at x 2300 with a density log drawn as a curve (sediments 2.35 g/cm3 over
// a basement of 2.65, with scatter), well B-2 at x 3150 with its lithology as a coloured column
// (sand, clay and basement); an interpreted section (the floor as mapped, slightly off the true
// one) placed over x 1000 .. 4500 m, depth 0 .. 1500 m; and the total magnetic field of an older
// airborne survey as a data curve.
void WriteBasinOverlays(const Example& e, const fs::path& dir) {
    const Survey& s = e.survey;
    const auto groundZ = [&](double x) { return s.datum - TopographyHeight(s.topography, x); };
    GaussianNoise noise(4004u);

    // B-1: the density log, depths as model z (curves are drawn at model depth).
    std::string b1 = "z_m density_g/cm3\r\n";
    const double x1 = 2300.0;
    for (double d = 10.0; d <= 1200.0; d += 10.0) {
        const double rho = (d < BasinFloor(x1) ? 2.35 + 0.0002 * d : 2.65) + 0.03 * noise.Next();
        b1 += Num(groundZ(x1) + d, 1) + " " + Num(rho, 3) + "\r\n";
    }
    // B-2: lithology below the ground, colour (Windows colour value) and pattern codes; a depth
    // written twice ends one unit and starts the next.
    struct Unit {
        double top, bottom, density;
        std::int32_t color, pattern;
    };
    const Unit units[] = {{0, 120, 2.2, 43740, 4},        // sand, ochre, diagonal
                          {120, 260, 2.4, 8421504, 2},    // clay, grey, horizontal
                          {260, 450, 2.45, 4227327, 5},   // sandstone, orange
                          {450, 700, 2.65, 13145770, 6}}; // basement, lilac, cross
    std::string b2 = "depth_m density colour pattern\r\n";
    for (const Unit& u : units) {
        for (double d = u.top; d <= u.bottom + 1e-9; d += 10.0) {
            b2 += Num(d, 1) + " " + Num(u.density + 0.02 * noise.Next(), 3) + " " +
                  std::to_string(u.color) + " " + std::to_string(u.pattern) + "\r\n";
        }
    }
    WriteFile(dir / "basin-b1.log", b1);
    WriteFile(dir / "basin-b2.log", b2);
    WriteFile(dir / "basin-wells.crt", "basin-b1.log\r\nB-1 density\r\n2300 4 0 0 1 13107350 0\r\n"
                                       "basin-b2.log\r\nB-2\r\n3150 2 2 0 2 0 0\r\n");

    // The interpreted section: 210 by 90 pixels for x 1000 .. 4500 m and depth 0 .. 1500 m.
    const double left = 1000, right = 4500, top = 0, bottom = 1500;
    const int w = 210, h = 90;
    const std::string bmp = Bitmap(w, h, [&](int px, int py) -> std::uint32_t {
        const double x = left + (px + 0.5) * (right - left) / w;
        const double z = top + (py + 0.5) * (bottom - top) / h;
        const double ground = groundZ(x);
        if (z < ground) return 0xFFFFFF; // air
        const double below = z - ground;
        const double floor = 0.92 * BasinFloor(x + 60.0); // as mapped
        // Thin dark lines where the geologist drew the floor and the ground.
        if (std::fabs(below - floor) < 6.0 && floor > 0) return 0x202020;
        if (below < 6.0) return 0x604020;
        if (below < floor) {
            // Bedding in the fill: alternating bands that thicken with depth.
            const int band = static_cast<int>(std::sqrt(below) / 2.2);
            return band % 2 ? 0xE8D8A8 : 0xD8C088;
        }
        return ((px / 4 + py / 4) % 2) ? 0xB8B8C8 : 0xA8A8B8; // basement
    });
    WriteFile(dir / "basin-section.bmp", bmp);
    WriteFile(dir / "basin-section.sec", "basin-section.bmp\r\n" + Num(left, 0) + " " +
                                             Num(top, 0) + " " + Num(right, 0) + " " +
                                             Num(bottom, 0) + "\r\n");

    // The total field of an older airborne survey along the line every 100 m, nT: a smooth
    // anomaly of the basement east of the basin.
    std::string aeromag = "x_m total_field_nT\r\n";
    for (double x = 0.0; x <= 4400.0; x += 100.0) {
        const double u = (x - 3900.0) / 600.0;
        aeromag +=
            Num(x, 0) + " " + Num(48.0 / (1.0 + u * u) - 12.0 + 1.5 * noise.Next(), 1) + "\r\n";
    }
    WriteFile(dir / "basin-aeromag.dat", aeromag);

    // Read back with the program's readers.
    const CarotageLoadResult wells = LoadCarotage(dir / "basin-wells.crt");
    if (!wells.ok || wells.logs.size() != 2 || wells.missing != 0)
        Fail("basin-wells.crt does not read back: " + wells.message);
    const SectionPictureResult picture = ReadSectionPicture(dir / "basin-section.sec");
    if (!picture.ok) Fail("basin-section.sec does not read back: " + picture.message);
    if (!ReadImportCurve(dir / "basin-aeromag.dat").ok) Fail("basin-aeromag.dat");
    std::printf("%s: borehole logs, section picture and data curve\n",
                (dir / "basin-wells.crt").string().c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: kv_make_examples OUTDIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) Fail("cannot create " + dir.string() + ": " + ec.message());

    Example basin = Basin();
    Finish(basin, dir, 1001u, 0.03, 0.0);
    WriteBasinOverlays(basin, dir);
    Example dyke = Dyke();
    Finish(dyke, dir, 2002u, 0.0, 2.0);
    Example layers = Layers();
    Finish(layers, dir, 3003u, 0.02, 1.5);
    Example intrusion = Intrusion();
    Finish(intrusion, dir, 4004u, 0.02, 1.5);
    Example remanentDyke = RemanentDyke();
    Finish(remanentDyke, dir, 5005u, 0.0, 2.0);
    return 0;
}
