#include "io/surveyopen.h"

#include <utility>

#include "forward/surveysetup.h"
#include "io/modelblock.h"
#include "io/surveyfile.h"
#include "io/textfile.h"
#include "model/modelbox.h"
#include "numerics/parallel.h"

namespace kv {

OpenSurveyResult OpenSurvey(const std::filesystem::path& path, Survey& survey,
                            const OpenSurveyOptions& options) {
    std::string text;
    if (IoResult io =
            ReadTextFile(path, text, kMaxTextFileBytes, options.stop, options.readProgress);
        !io) {
        OpenSurveyResult result;
        result.message = std::move(io.message);
        result.showMessage = true;
        return result;
    }
    return OpenSurveyText(text, path.string(), SurveyFormatOf(path), survey, options);
}

OpenSurveyResult OpenSurveyText(std::string_view text, std::string_view fileName,
                                SurveyFormat format, Survey& survey,
                                const OpenSurveyOptions& options) {
    OpenSurveyResult result;
    Survey next = CopyWithoutData(survey);
    // The data sections and the model block are read independently; a large file reads them on
    // two threads.
    SurveyReadResult read;
    ModelBlockResult block;
    ParallelPair(
        SplitLargeText(text.size()),
        [&] { read = ReadSurveyText(text, fileName, format, next, options.stop); },
        [&] { block = ReadModelBlock(text, fileName, options.stop); });
    result.reports = std::move(read.reports);
    if (!read.read()) {
        result.message = std::move(read.message);
        result.showMessage = read.status == SurveyReadStatus::Error;
        return result;
    }

    if (block.status == ModelBlockStatus::Error) {
        result.message = std::move(block.message);
        result.showMessage = true;
        return result;
    }

    survey = std::move(next);
    result.opened = true;
    result.depthLabelOffset =
        DepthLabelOffset(survey, options.realTopoCoordinates, LabelOffsetOccasion::Open);
    survey.observedLoaded = !options.modelingMode;

    if (block.loaded()) {
        result.modelLoaded = true;
        result.model = std::move(block.model);
        result.box = result.model.box;
    } else {
        result.needsModelSetup = true;
        const DerivedModelBox derived = DeriveModelBox(survey, options.currentBox);
        result.boxDerived = derived.derived;
        result.box = derived.box;
    }
    result.needsObservationSetup = !survey.configurationPresent && survey.magneticPresent;
    result.applyObservationHeight = survey.withoutElevations;
    return result;
}

ModelState FinishOpenSurvey(OpenSurveyResult& r, Survey& survey, const ModelBox& box) {
    if (r.applyObservationHeight) ApplyObservationHeight(survey);
    ModelState model;
    if (r.modelLoaded) {
        model = std::move(r.model);
        const ModelBox own = model.box;
        ChangeModelBox(model, true, own);
    } else {
        NewModel(model, SectionTopography(survey.topography), survey.topographyPresent, box);
    }
    model.topoPresent = survey.topographyPresent ? 1 : 0;
    return model;
}

std::string SurveyCaptionSuffix(const std::filesystem::path& path) {
    return " [" + path.filename().string() + "]";
}

} // namespace kv
