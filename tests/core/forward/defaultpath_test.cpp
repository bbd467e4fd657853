// Rings with the default strike (infinite both ways) and no remanence keep the two-dimensional
// edge formula: every stored example and test survey gives the same curves, bit for bit, whether
// its rings hold the defaults as "*" or as explicit numbers, and a finite strike does change them.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/surveysetup.h"
#include "io/surveyopen.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Curves {
    bool opened = false;
    std::vector<double> curves; // calculated gravity, then magnetics
};

template <class Change> Curves Forward(const fs::path& path, Change change) {
    Curves run;
    Survey survey;
    OpenSurveyResult r = OpenSurvey(path, survey);
    if (!r.opened) return run;
    ModelBox box = r.box;
    if (r.needsModelSetup) ApplyModelSetup(box, OneDecimalModelSetupEntries(box));
    ModelState model = FinishOpenSurvey(r, survey, box);
    for (auto& body : model.bodies)
        for (Polygon& ring : body) change(ring.params);
    ForwardState state;
    RunForward(survey, model, state);
    run.opened = true;
    for (const tdata* data : {&survey.gravity, &survey.magnetic})
        for (const ObservationRecord& rec : *data) run.curves.push_back(rec.calculated);
    return run;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<fs::path> StoredSurveys() {
    std::vector<fs::path> files;
    const fs::path examples = KV_EXAMPLES_DIR;
    for (const fs::path& dir : {examples, examples.parent_path() / "fuzz" / "corpus" / "survey_file",
                               examples.parent_path() / "fuzz" / "corpus" / "profile_layout"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".kvx" || ext == ".mg2") files.push_back(entry.path());
        }
    }
    return files;
}

TEST(DefaultStrikePath, StoredSurveysGiveTheSameCurvesWithExplicitDefaults) {
    const std::vector<fs::path> files = StoredSurveys();
    ASSERT_GE(files.size(), 3u);
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Curves plain = Forward(file, [](ParamSlots&) {});
        if (!plain.opened) continue; // a corpus file that is meant not to open
        // Rings with their own strike or remanence (the examples that show them) keep them.
        const Curves explicitDefaults = Forward(file, [](ParamSlots& p) {
            if (!StrikeOf(p).Infinite() || !RemanenceOf(p).None()) return;
            p[kSlotStrikePlus] = std::numeric_limits<double>::infinity();
            p[kSlotStrikeMinus] = std::numeric_limits<double>::infinity();
            p[kSlotRemanenceQ] = 0.0;
            p[kSlotRemanenceInc] = 45.0;
            p[kSlotRemanenceDec] = 10.0;
        });
        EXPECT_TRUE(SameBits(plain.curves, explicitDefaults.curves));
        const Curves finite = Forward(file, [](ParamSlots& p) { SetStrike(p, {500.0, 510.0}); });
        bool anyBody = false; // a survey with only the background has nothing to change
        for (const double v : plain.curves) anyBody = anyBody || v != 0.0;
        if (anyBody) {
            bool changed = false;
            for (std::size_t i = 0; i < plain.curves.size(); ++i)
                changed = changed || plain.curves[i] != finite.curves[i];
            EXPECT_TRUE(changed);
        }
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

} // namespace
} // namespace kv
