#include "io/surveyopen.h"

#include <utility>

#include "forward/surveysetup.h"
#include "io/modelblock.h"
#include "io/surveyfile.h"
#include "io/textfile.h"

namespace kv {

OpenSurveyResult OpenSurvey(const std::filesystem::path& path, Survey& survey,
                            const OpenSurveyOptions& options) {
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io) {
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
    Survey next = survey;
    SurveyReadResult read = ReadSurveyText(text, fileName, format, next);
    result.reports = std::move(read.reports);
    if (!read.read()) {
        result.message = std::move(read.message);
        result.showMessage = read.status == SurveyReadStatus::Error;
        return result;
    }

    ModelBlockResult block = ReadModelBlock(text, fileName);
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
        survey.left = result.model.box.left;
        survey.right = result.model.box.right;
        survey.bottom = result.model.box.bottom;
    } else {
        result.needsModelSetup = true;
        result.derivedBox = DeriveModelBox(survey);
    }
    result.needsObservationSetup = !survey.configurationPresent && survey.magneticPresent;
    result.applyObservationHeight = survey.withoutElevations;
    return result;
}

void NewModelForSurvey(ModelState& model, const Survey& survey, double top) {
    NewModel(model, SectionTopography(survey.topography), survey.topographyPresent, survey.bottom,
             top, survey.right, survey.left);
}

std::string SurveyCaptionSuffix(const std::filesystem::path& path) {
    return " [" + path.filename().string() + "]";
}

} // namespace kv
