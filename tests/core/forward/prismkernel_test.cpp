// The prism kernel (many stations at once, in vector registers) against the prism formulas for
// one station, which the closed-form box and the limits check in prism_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "forward/prism.h"
#include "forward/prismkernel.h"

namespace kv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Ring {
    const char* name;
    std::vector<double> xs, zs;
};

std::vector<Ring> Rings() {
    std::vector<Ring> rings{
        {"rectangle", {-50, 50, 50, -50}, {100, 100, 200, 200}},
        {"rectangle, clockwise", {-50, -50, 50, 50}, {100, 200, 200, 100}},
        {"triangle", {0, 300, 120}, {40, 60, 400}},
        {"concave", {-200, 200, 200, -100, -100, -200}, {50, 50, 150, 150, 400, 400}},
        {"repeated corner", {-30, 40, 40, 40, -30}, {10, 10, 10, 90, 90}},
        {"near the surface", {-400, 400, 400, -400}, {0.5, 0.5, 30, 30}},
    };
    Ring circle{"20-gon", {}, {}};
    for (int i = 0; i < 20; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 20.0;
        circle.xs.push_back(700.0 + 150.0 * std::cos(a));
        circle.zs.push_back(500.0 - 150.0 * std::sin(a));
    }
    rings.push_back(circle);
    return rings;
}

// Stations along the profile, at the surface, above it, between and inside the bodies, level
// with horizontal edges, below every corner and far away; 300 of them, so that the kernel's
// blocks end inside the list.
void Stations(std::vector<double>& x, std::vector<double>& z) {
    for (int i = 0; i < 150; ++i) {
        x.push_back(-3000.0 + 40.0 * i + 0.37);
        z.push_back(i % 3 == 0 ? 0.0 : (i % 3 == 1 ? -25.0 : 3.0 * i - 80.0));
    }
    const double special[][2] = {{-50, 0},  {50, 150},   {0, 150},   {-120, 100}, {120, 200},
                                 {250, 50}, {-250, 400}, {700, 500}, {700, 300},  {851, 500},
                                 {0, 1e5},  {1e5, 0},    {-2e5, 30}, {35, 60},    {-30, 50}};
    for (const auto& s : special) {
        x.push_back(s[0]);
        z.push_back(s[1]);
    }
    while (x.size() < 300) {
        const double t = static_cast<double>(x.size());
        x.push_back(std::fmod(t * 97.31, 1800.0) - 900.0);
        z.push_back(std::fmod(t * 53.17, 900.0) - 40.0);
    }
}

std::array<double, 9> Values(const PrismPotential<double>& p) {
    return {p.gx, p.gy, p.gz, p.txx, p.txy, p.txz, p.tyy, p.tyz, p.tzz};
}

bool OnACorner(const Ring& ring, double x0, double z0) {
    for (std::size_t i = 0; i < ring.xs.size(); ++i)
        if (ring.xs[i] == x0 && ring.zs[i] == z0) return true;
    return false;
}

// A station on a side of the ring, with an end of the prism at y = 0, lies on an edge of the
// prism: its gravity has a value, grad grad phi has none.
bool OnAnEdge(const Ring& ring, const std::array<double, 2>& strike, double x0, double z0) {
    if (strike[0] != 0.0 && strike[1] != 0.0) return false;
    const std::size_t n = ring.xs.size();
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t b = (a + 1) % n;
        const double ax = ring.xs[a] - x0, az = ring.zs[a] - z0;
        const double bx = ring.xs[b] - x0, bz = ring.zs[b] - z0;
        if (ax * bz - bx * az == 0.0 && ax * bx + az * bz <= 0.0) return true;
    }
    return false;
}

TEST(PrismKernelTest, AgreesWithThePrismOfOneStation) {
    const std::array<double, 2> strikes[] = {
        {-600, 900},  {-300, 300},  {0, 500},    {200, 700},   {-800, -100}, {-400, 0},
        {-kInf, 400}, {-300, kInf}, {100, kInf}, {-kInf, -50}, {-2e4, 3e4},  {-0.5, 0.25}};
    std::vector<double> x, z;
    Stations(x, z);
    const std::size_t count = x.size();
    std::vector<double> columns(9 * count);
    PrismPotentialArrays out{};
    double** slots[] = {&out.gx,  &out.gy,  &out.gz,  &out.txx, &out.txy,
                        &out.txz, &out.tyy, &out.tyz, &out.tzz};
    for (std::size_t k = 0; k < 9; ++k) *slots[k] = columns.data() + k * count;
    PrismScratch scratch;

    double worst = 0.0;
    for (const Ring& ring : Rings()) {
        for (const auto& strike : strikes) {
            SCOPED_TRACE(testing::Message()
                         << ring.name << ", y " << strike[0] << ".." << strike[1]);
            PrismPotentials(ring.xs.data(), ring.zs.data(), ring.xs.size(), strike[0], strike[1],
                            x.data(), z.data(), count, out, scratch);
            // Per group (grad phi, grad grad phi) against its largest entry along the profile.
            std::vector<std::array<double, 9>> want(count);
            std::array<double, 2> largest{0.0, 0.0};
            for (std::size_t p = 0; p < count; ++p) {
                if (OnACorner(ring, x[p], z[p])) continue;
                want[p] = Values(PrismPotentialAt(ring.xs.data(), ring.zs.data(), ring.xs.size(),
                                                  strike[0], strike[1], x[p], z[p]));
                const std::size_t entries = OnAnEdge(ring, strike, x[p], z[p]) ? 3 : 9;
                for (std::size_t k = 0; k < entries; ++k)
                    largest[k < 3 ? 0 : 1] =
                        std::max(largest[k < 3 ? 0 : 1], std::fabs(want[p][k]));
            }
            for (std::size_t p = 0; p < count; ++p) {
                if (OnACorner(ring, x[p], z[p])) continue;
                const std::size_t entries = OnAnEdge(ring, strike, x[p], z[p]) ? 3 : 9;
                for (std::size_t k = 0; k < entries; ++k) {
                    const double have = columns[k * count + p];
                    const double scale = largest[k < 3 ? 0 : 1];
                    ASSERT_TRUE(std::isfinite(have))
                        << "station " << p << " (" << x[p] << ", " << z[p] << ") entry " << k;
                    const double error = std::fabs(have - want[p][k]);
                    EXPECT_LE(error, 1e-11 * scale)
                        << "station " << p << " (" << x[p] << ", " << z[p] << ") entry " << k
                        << ": " << have << " against " << want[p][k];
                    worst = std::max(worst, error / scale);
                }
            }
        }
    }
    std::ostringstream text;
    text << worst;
    RecordProperty("worst_relative_difference", text.str());
}

} // namespace
} // namespace kv
