#include "io/surveyopen.h"

#include <optional>
#include <system_error>
#include <utility>

#include "forward/surveysetup.h"
#include "io/foreigndata.h"
#include "io/modelblock.h"
#include "io/surveyfile.h"
#include "io/textfile.h"
#include "model/modelbox.h"
#include "numerics/parallel.h"

namespace kv {

namespace {

// The window-free steps after the read of the survey part (into next) and of the model block.
OpenSurveyResult FinishOpen(SurveyReadResult& read, ModelBlockResult& block, Survey& next,
                            Survey& survey, const OpenSurveyOptions& options) {
    OpenSurveyResult result;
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

// A column table from a regular file is read a block at a time, its text never held whole
// (a large table holds little more than its records then). A table with survey sections in it,
// or one that is not a regular file (a pipe cannot be read twice), is read as a whole text.
std::optional<OpenSurveyResult> OpenColumnTableFile(const std::filesystem::path& path,
                                                    Survey& survey,
                                                    const OpenSurveyOptions& options) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    ColumnTableFile table =
        ReadColumnTableFile(path, kMaxTextFileBytes, options.stop, options.readProgress);
    if (table.status == ColumnTableFileStatus::Sections) return std::nullopt;
    if (table.status == ColumnTableFileStatus::Failed) {
        OpenSurveyResult result;
        result.message = std::move(table.io.message);
        result.showMessage = true;
        return result;
    }
    Survey next = CopyWithoutData(survey);
    SurveyReadResult read = ReadColumnTableInto(table, path.string(), next);
    ModelBlockResult block; // no line of the file starts one
    return FinishOpen(read, block, next, survey, options);
}

} // namespace

OpenSurveyResult OpenSurvey(const std::filesystem::path& path, Survey& survey,
                            const OpenSurveyOptions& options) {
    if (SurveyFormatOf(path) == SurveyFormat::ColumnTable)
        if (std::optional<OpenSurveyResult> r = OpenColumnTableFile(path, survey, options))
            return std::move(*r);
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
    Survey next = CopyWithoutData(survey);
    // The data sections and the model block are read independently; a large file reads them on
    // two threads.
    SurveyReadResult read;
    ModelBlockResult block;
    ParallelPair(
        SplitLargeText(text.size()),
        [&] { read = ReadSurveyText(text, fileName, format, next, options.stop); },
        [&] { block = ReadModelBlock(text, fileName, options.stop); });
    return FinishOpen(read, block, next, survey, options);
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
