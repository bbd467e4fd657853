/*
 * Lays out the charts on printed pages and PDF files and paints them there. PaintChartsPage and
 * PaintSectionPage measure the printable area in device pixels and pass each chart with its
 * rectangle to PaintPlotInRect. That function scales the painter from screen pixels to the
 * device's resolution times the enlargement, then lets the chart lay itself out and paint.
 * PrintToPrinterOrFile wraps a print routine: PDF output is sent to a temporary file first and
 * then written with WritePictureFile, and any other output runs straight through.
 */
#include "export/printing.h"

#include "plot/plot.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>

namespace kv {

namespace {

// The resolution the charts' screen sizes are measured in, so a device of 192 dpi draws each
// screen pixel as two device pixels.
constexpr double kScreenDpi = 96.0;

// Each margin is a fraction of the page's width or height; a page 1000 wide with left 0.10 and
// right 0.10 gives a band from 100 that is 800 wide.
QRectF band(const QRectF& page, double left, double top, double right, double bottom) {
    return QRectF(page.left() + page.width() * left, page.top() + page.height() * top,
                  page.width() * (1 - left - right), page.height() * (1 - top - bottom));
}

} // namespace

QRectF UpperChartBand(const QRectF& page) {
    return band(page, 0.10, 0.05, 0.10, 0.60);
}

QRectF SectionBand(const QRectF& page) {
    return band(page, 0.10, 0.60, 0.10, 0.05);
}

QRectF ProportionalRect(const QSizeF& size, const QRectF& page) {
    if (size.isEmpty() || page.isEmpty()) return page;
    const QSizeF fitted = size.scaled(page.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(0, 0), fitted);
    r.moveCenter(page.center());
    return r;
}

// The resolution is clamped to -100..0 first, so -50 gives 1 + 0.5 = 1.5, -100 gives 2, and any
// value above 0 gives 1.
double ResolutionEnlargement(int resolution) {
    return 1.0 - std::clamp(resolution, -100, 0) / 100.0;
}

void PaintPlotInRect(QPainter& painter, const Plot& plot, const QRectF& target,
                     double enlargement) {
    if (target.isEmpty()) return;
    const double dpi = painter.device()->logicalDpiY();
    const double deviceScale = dpi / kScreenDpi;
    // A 600 dpi printer gives deviceScale 6.25; with enlargement 1.5 the scale is 9.375.
    const double scale = deviceScale * enlargement;
    painter.save();
    // A chart draws within its rectangle as within its window (the section's surface mask
    // reaches far above its frame).
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    painter.scale(scale, scale);
    // The target in screen pixels: a target 9375 device pixels wide at scale 9.375 lays the chart
    // out 1000 wide.
    const QRectF r(0, 0, target.width() / scale, target.height() / scale);
    // Fonts are laid out for the device's scale alone, so that type grows with the enlargement
    // as the lines do.
    plot.paint(painter, plot.layout(r, painter.device(), deviceScale));
    // Undoes the clip and transform, so a second chart on the same painter starts again from page
    // coordinates.
    painter.restore();
}

void PaintChartsPage(QPrinter* printer, const ChartsPage& page) {
    QPainter painter;
    if (!printer || !painter.begin(printer)) return;
    // Only the size of the printable area is used, because the chart rectangles are placed from
    // the painter's origin.
    const QRectF paper = printer->pageLayout().paintRectPixels(printer->resolution());
    PaintChartsPage(painter, QRectF(QPointF(0, 0), paper.size()), page);
}

void PaintChartsPage(QPainter& painter, const QRectF& area, const ChartsPage& page) {
    auto upper = [&] {
        if (page.upper)
            PaintPlotInRect(painter, *page.upper, UpperChartBand(area), page.upperEnlargement);
    };
    auto section = [&] {
        if (page.section)
            PaintPlotInRect(painter, *page.section, SectionBand(area), page.sectionEnlargement);
    };
    if (page.sectionFirst) {
        section();
        upper();
    } else {
        upper();
        section();
    }
}

void PaintSectionPage(QPrinter* printer, const Plot& section, const QSizeF& screenSize) {
    QPainter painter;
    if (!printer || !painter.begin(printer)) return;
    const QRectF paper = printer->pageLayout().paintRectPixels(printer->resolution());
    PaintPlotInRect(painter, section,
                    ProportionalRect(screenSize, QRectF(QPointF(0, 0), paper.size())));
}

} // namespace kv

namespace kv {

PictureResult PrintToPrinterOrFile(QPrinter& printer, const std::function<void()>& print) {
    const QString target = printer.outputFileName();
    // With no file name or a non-PDF format, the routine prints directly and success is reported,
    // since nothing here can tell whether the pages arrived.
    if (target.isEmpty() || printer.outputFormat() != QPrinter::PdfFormat) {
        print();
        PictureResult done;
        done.ok = true;
        return done;
    }
    // The scratch folder and its pages.pdf are removed when scratch goes out of scope, on every
    // return.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        PictureResult failed;
        failed.path = target;
        failed.message = QStringLiteral("Cannot save \"%1\": %2").arg(target, scratch.errorString());
        return failed;
    }
    const QString pages = scratch.filePath(QStringLiteral("pages.pdf"));
    printer.setOutputFileName(pages);
    print();
    // The chosen name is put back before the pages are read, so the printer is left as it was even
    // when reading fails.
    printer.setOutputFileName(target);
    QFile written(pages);
    if (!written.open(QIODevice::ReadOnly)) {
        PictureResult failed;
        failed.path = target;
        failed.message =
            QStringLiteral("Cannot save \"%1\": the pages were not printed (%2)")
                .arg(target, written.errorString());
        return failed;
    }
    return WritePictureFile(target, written.readAll());
}

} // namespace kv
