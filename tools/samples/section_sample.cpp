// Draws the section view with a sample model (layers under a topography, hatched bodies, labels,
// node markers, observation points) into PNG files at a few sizes and colour-bar modes, so that a
// developer can look at what the view draws. Usage: kv_section_sample [output folder]
#include "support/sectionmodel.h"
#include "section/tpolygonchart.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <cstdio>

using namespace kv;

namespace {

void render(const QString& path, int width, int height, int colorBar, bool elevations,
            bool zoomed = false) {
    TPolygonChart chart;
    chart.resize(width, height);
    chart.setModel(sample::LayeredSection());
    const arofcomplexM obs = sample::SampleObservations(chart.model());
    chart.setObservationPoints(obs, {});
    chart.setColorBarMode(colorBar);
    if (elevations) chart.setDepthLabelOffset(-250.0, -1.0);
    chart.show();
    if (zoomed) {
        // A detail around the lens, as the zoom-and-scroll mode shows it.
        chart.setZoomScroll(true);
        const QPointF a = chart.toPixel({200, 25}), b = chart.toPixel({480, 65});
        chart.plotWidget()->zoomToRect(QRectF(a, b));
    }
    chart.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    render(out.filePath("section_1280x500.png"), 1280, 500, 0, false);
    render(out.filePath("section_1280x500_density.png"), 1280, 500, 1, false);
    render(out.filePath("section_1280x500_suscept_elev.png"), 1280, 500, 2, true);
    render(out.filePath("section_1280x500_zoomed.png"), 1280, 500, 0, false, true);
    render(out.filePath("section_400x180.png"), 400, 180, 0, false);
    render(out.filePath("section_400x180_density.png"), 400, 180, 1, false);
    return 0;
}
