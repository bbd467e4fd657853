#pragma once
// Shared pieces of the file tests: a scratch folder, a small survey and a small model.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "forward/survey.h"
#include "model/model.h"

namespace kv::test {

// A fresh folder under the system's temporary folder, removed with the fixture.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = std::filesystem::temp_directory_path() /
               ("kv_files_" + std::to_string(seed()) + "_" + std::to_string(seed()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path Path(std::string_view name) const { return dir_ / std::string(name); }

    std::filesystem::path dir_;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A record whose z is its file elevation, as the reader leaves it without topography.
inline ObservationRecord Record(double x, double observed, double calculated, double z) {
    ObservationRecord r;
    r.x = x;
    r.observed = observed;
    r.calculated = calculated;
    r.z = z;
    return r;
}

// The file elevations of records made by Record: each one's z.
inline arofdoubleM ElevationsOf(const tdata& data) {
    arofdoubleM e;
    for (const ObservationRecord& r : data) e.push_back(r.z);
    return e;
}

// Two data sets in ascending x, ground from 100 m to 120 m, a normal field.
inline Survey SampleSurvey() {
    Survey s;
    s.gravity = {Record(0, 1.5, 1.25, 101), Record(100, -0.75, -0.5, 112.5),
                 Record(200, 3.125e-3, 2e-3, 121)};
    s.magnetic = {Record(0, 250, 240.5, 101), Record(150, -1e4, -9876.54321, 116)};
    s.gravityElevations = ElevationsOf(s.gravity);
    s.magneticElevations = ElevationsOf(s.magnetic);
    s.gravityPresent = true;
    s.magneticPresent = true;
    s.topography = {{0, 100}, {100, 110}, {200, 120}};
    s.topographyPresent = true;
    s.configurationPresent = true;
    s.inclination = 72;
    s.declination = -8;
    s.profileAzimuth = 45;
    s.magnitude = 52345.5;
    return s;
}

// The background for the box 0 .. 200 m, 0 .. 100 m deep, and one quadrilateral body with a
// density, a susceptibility and a label of two words.
inline ModelState SmallModel() {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 200.0, 0.0, 100.0});
    const auto first = static_cast<std::int32_t>(m.nodes.size());
    for (const TPoint p : {TPoint{50, 20}, TPoint{150, 20}, TPoint{150, 60}, TPoint{50, 60}}) {
        Tnode n;
        n.x = p.x;
        n.z = p.z;
        m.nodes.push_back(n);
    }
    Polygon ring;
    ring.nodes = {first, first + 3, first + 2, first + 1};
    ring.params = DefaultParamSlots();
    ring.params[kSlotDensity] = 0.25;
    ring.params[kSlotSuscept] = 1500.0;
    ring.params[kSlotLabelText] = std::string("upper crust");
    m.bodies.push_back(SPolygon{ring});
    return m;
}

} // namespace kv::test
