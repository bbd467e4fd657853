/*
 * Tests the logic behind the model-setup and observation-setup dialogs and the depth-axis labels.
 * The Fill functions turn a Survey into the values a form shows. Parse…Entries turn edit texts
 * into numbers, with kMissing for a text that does not parse. Apply… check those numbers and store
 * the accepted ones into a ModelBox or Survey, returning refusal flags and a reason.
 * DepthLabelOffset and DepthAxisLabel turn depths into elevations when topography is present.
 */
#include "forward/surveysetup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kv {
namespace {

// Non-finite entries must be refused just like unparsed ones.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ModelSetup, FillWithoutObservedData) {
    Survey s;
    s.gravityPresent = true;
    s.gravity.resize(7);
    // ModelBox fields are in the order left, right, top, bottom, so the form's bottom 25 is the
    // fourth value.
    const ModelSetupForm f = ModelSetupFill(s, ModelBox{-10, 90, 0, 25});
    EXPECT_EQ(f.left, -10.0);
    EXPECT_EQ(f.right, 90.0);
    EXPECT_EQ(f.bottom, 25.0);
    // Without observed data the point count is 100, not the size of the gravity set; both fields
    // are ticked and the data controls stay editable.
    EXPECT_EQ(f.pointsNumber, 100);
    EXPECT_TRUE(f.gravity);
    EXPECT_TRUE(f.magnetic);
    EXPECT_TRUE(f.dataEnabled);
}

TEST(ModelSetup, FillWithObservedDataShowsTheDataLocked) {
    Survey s;
    s.observedLoaded = true;
    s.gravityPresent = false;
    s.magneticPresent = true;
    s.gravity.resize(0);
    s.magnetic.resize(12);
    const ModelSetupForm f = ModelSetupFill(s, ModelBox{});
    // With observed data loaded the point count is the size of the data set present (12 magnetic),
    // the ticks follow the present flags, and the data controls are locked.
    EXPECT_EQ(f.pointsNumber, 12);
    EXPECT_FALSE(f.gravity);
    EXPECT_TRUE(f.magnetic);
    EXPECT_FALSE(f.dataEnabled);
}

TEST(ModelSetup, AcceptanceTable) {
    struct Case {
        const char* name;
        ModelSetupEntries in;
        // In each row, an equal or reversed left/right pair refuses both sides, while a bottom of
        // zero or less refuses only the bottom.
        bool accepted, leftRefused, rightRefused, bottomRefused;
    } cases[] = {
        {"ordinary box", {0, 1000, 100}, true, false, false, false},
        {"negative left", {-500, -100, 0.5}, true, false, false, false},
        {"left equals right", {500, 500, 100}, false, true, true, false},
        {"left above right", {600, 500, 100}, false, true, true, false},
        {"bottom zero", {0, 1000, 0}, false, false, false, true},
        {"bottom negative", {0, 1000, -5}, false, false, false, true},
        {"left did not parse", {kMissing, 1000, 100}, false, true, false, false},
        {"right did not parse", {0, kMissing, 100}, false, false, true, false},
        {"bottom did not parse", {0, 1000, kMissing}, false, false, false, true},
        {"nothing parsed", {}, false, true, true, true},
        {"infinite right", {0, kInf, 100}, false, false, true, false},
        {"NaN bottom", {0, 1000, kNaN}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distinct starting values let the test see whether a refused entry left anything written.
        ModelBox s{1, 2, -7, 3};
        const ModelSetupResult r = ApplyModelSetup(s, c.in);
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.leftRefused, c.leftRefused);
        EXPECT_EQ(r.rightRefused, c.rightRefused);
        EXPECT_EQ(r.bottomRefused, c.bottomRefused);
        // A reason is given exactly when the box is refused.
        EXPECT_EQ(r.reason.empty(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(s.left, c.in.left);
            EXPECT_EQ(s.right, c.in.right);
            EXPECT_EQ(s.bottom, c.in.bottom);
            EXPECT_EQ(s.top, -7.0); // the top is not Model setup's
        } else {
            // The box is taken as a whole or not at all.
            EXPECT_EQ(s.left, 1.0);
            EXPECT_EQ(s.right, 2.0);
            EXPECT_EQ(s.bottom, 3.0);
        }
    }
}

TEST(ModelSetup, FromTheEditTexts) {
    struct Case {
        const char* left;
        const char* right;
        const char* bottom;
        bool accepted;
    } cases[] = {
        {"0", "1000", "100", true},   {"-20,5", "1e3", " 250", true}, {"500", "500", "100", false},
        {"0", "1000 ", "100", false}, // a trailing blank does not parse
        {"", "1000", "100", false},   {"0", "1000", "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + "|" + c.right + "|" + c.bottom);
        ModelBox s;
        EXPECT_EQ(ApplyModelSetup(s, ParseModelSetupEntries(c.left, c.right, c.bottom)).accepted,
                  c.accepted);
    }
    // The accepted texts above, stored: "-20,5" becomes -20.5 and "1e3" becomes 1000.
    ModelBox s;
    ApplyModelSetup(s, ParseModelSetupEntries("-20,5", "1e3", " 250"));
    EXPECT_EQ(s.left, -20.5);
    EXPECT_EQ(s.right, 1000.0);
    EXPECT_EQ(s.bottom, 250.0);
}

TEST(ModelSetup, FieldTextsAndTheToolsOneDecimalEntries) {
    // The dialog's fields show 1 digit in NumToText mode 1: 2 decimals from 1 on, about 1
    // significant figure below.
    const ModelBox box{-100.125, 1234.5678, 0.0, 0.0123456};
    EXPECT_EQ(ModelSetupText(box.left), "-100.12");
    EXPECT_EQ(ModelSetupText(box.right), "1234.57");
    EXPECT_EQ(ModelSetupText(box.bottom), "0.012");
    EXPECT_EQ(ModelSetupText(400.0), "400");
    // Each entry is rounded to one decimal: -100.125 becomes -100.1, 1234.5678 becomes 1234.6 and
    // 0.0123456 becomes 0.0.
    const ModelSetupEntries e = OneDecimalModelSetupEntries(box);
    EXPECT_EQ(e.left, -100.1);
    EXPECT_EQ(e.right, 1234.6);
    EXPECT_EQ(e.bottom, 0.0);
}

TEST(ObservationSetup, FillShowsTheCurrentField) {
    Survey s;
    s.magnitude = 48000;
    s.inclination = 65;
    s.declination = -7;
    s.profileAzimuth = 90;
    s.observationHeight = 2.5;
    // Fill copies the five current values unchanged.
    const ObservationSetupValues v = ObservationSetupFill(s);
    EXPECT_EQ(v.magnitude, 48000.0);
    EXPECT_EQ(v.inclination, 65);
    EXPECT_EQ(v.declination, -7);
    EXPECT_EQ(v.profileAzimuth, 90);
    EXPECT_EQ(v.observationHeight, 2.5);
}

TEST(ObservationSetup, MagnitudeAndHeightTable) {
    struct Case {
        const char* name;
        double magnitude, height;
        bool magnitudeAccepted, heightAccepted;
    } cases[] = {
        {"ordinary", 48000, 2, true, true},
        {"magnitude 130000", 130000, 2, false, true},
        {"magnitude at the upper limit", 120000, 2, true, true},
        {"magnitude at the lower limit", -120000, 2, true, true},
        {"magnitude just below the lower limit", -120000.5, 2, false, true},
        {"magnitude zero", 0, 2, true, true},
        {"magnitude did not parse", kMissing, 2, false, true},
        {"height 2000", 48000, 2000, true, true},
        {"height above 2000", 48000, 2000.1, true, false},
        {"negative height passes", 48000, -5, true, true},
        {"height did not parse", 48000, kMissing, true, false},
        {"NaN height", 48000, kNaN, true, false},
        {"infinite magnitude", kInf, 2, false, true},
        {"both refused", 1e6, 1e6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s; // magnitude 55000, height 1
        ObservationSetupValues in;
        in.magnitude = c.magnitude;
        in.observationHeight = c.height;
        // A non-default inclination shows whether the angles are stored when other entries are
        // refused.
        in.inclination = 60;
        const ObservationSetupResult r = ApplyObservationSetup(s, in);
        EXPECT_EQ(r.magnitudeAccepted, c.magnitudeAccepted);
        EXPECT_EQ(r.heightAccepted, c.heightAccepted);
        // A reason appears as soon as either entry is refused.
        EXPECT_EQ(r.reason.empty(), c.magnitudeAccepted && c.heightAccepted);
        EXPECT_EQ(s.magnitude, c.magnitudeAccepted ? c.magnitude : 55000.0);
        EXPECT_EQ(s.observationHeight, c.heightAccepted ? c.height : 1.0);
        // The angles are stored whatever happened to the other entries.
        EXPECT_EQ(s.inclination, 60);
    }
}

TEST(ObservationSetup, FromTheEditTexts) {
    struct Case {
        const char* magnitude;
        const char* height;
        double storedMagnitude, storedHeight;
    } cases[] = {
        {"48000", "2,5", 48000, 2.5},
        {"130000", "1", 55000, 1},
        {"-120000", "2000", -120000, 2000},
        {"12e4", "2000.5", 120000, 1},
        {"55 000", "-7", 55000, -7}, // the lower bound 0 of the height is not tested
        {"", "", 55000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magnitude) + "|" + c.height);
        Survey s;
        // The angles are passed as numbers, not texts, so they are stored whatever the texts give.
        ApplyObservationSetup(s, ParseObservationSetupEntries(c.magnitude, 10, 20, 30, c.height));
        EXPECT_EQ(s.magnitude, c.storedMagnitude);
        EXPECT_EQ(s.observationHeight, c.storedHeight);
        EXPECT_EQ(s.inclination, 10);
        EXPECT_EQ(s.declination, 20);
        EXPECT_EQ(s.profileAzimuth, 30);
    }
}

TEST(ObservationSetup, AnglesStayWithinTheSpinRange) {
    Survey s;
    ObservationSetupValues in = ObservationSetupFill(s);
    in.inclination = -360;
    in.declination = 360;
    in.profileAzimuth = 400;
    ApplyObservationSetup(s, in);
    // Both ends of the range ±360 are kept, while 400 is cut to 360.
    EXPECT_EQ(s.inclination, -360);
    EXPECT_EQ(s.declination, 360);
    EXPECT_EQ(s.profileAzimuth, 360);
}

TEST(DepthLabelOffset, Table) {
    struct Case {
        const char* name;
        arofcomplexM topo;
        bool checked;
        LabelOffsetOccasion when;
        double offset;
    } cases[] = {
        {"toggle, two points", {{0, 100}, {10, 120}}, true, LabelOffsetOccasion::Toggle, -120},
        {"toggle, one point suffices", {{0, 35}}, true, LabelOffsetOccasion::Toggle, -35},
        {"toggle, unchecked", {{0, 100}, {10, 120}}, false, LabelOffsetOccasion::Toggle, 0},
        {"toggle, no topography", {}, true, LabelOffsetOccasion::Toggle, 0},
        {"open, two points", {{0, -20}, {10, -30}}, true, LabelOffsetOccasion::Open, 20},
        {"open, one point is not enough", {{0, 35}}, true, LabelOffsetOccasion::Open, 0},
        {"open, unchecked", {{0, 100}, {10, 120}}, false, LabelOffsetOccasion::Open, 0},
        {"create", {{0, 100}, {10, 120}}, true, LabelOffsetOccasion::Create, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.topography = c.topo;
        // The present flag follows the data, so the empty case also means no topography.
        s.topographyPresent = !c.topo.empty();
        EXPECT_EQ(DepthLabelOffset(s, c.checked, c.when), c.offset);
    }
}

TEST(DepthLabelOffset, LabelsReadAsElevations) {
    // Datum 120: depth 0 reads 120 m, depth 20 reads 100 m.
    EXPECT_EQ(DepthAxisLabel(0, -120), 120.0);
    EXPECT_EQ(DepthAxisLabel(20, -120), 100.0);
    // Without topography labels are negative depths.
    EXPECT_EQ(DepthAxisLabel(50, 0), -50.0);
}

} // namespace
} // namespace kv
