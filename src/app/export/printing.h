#pragma once
// Printed pages of the two charts, drawn by their one paint routine (Plot::paint) on a printer
// or a PDF file:
//   - both charts on one landscape page: the upper chart in the band with margins of 10 % left
//     and right, 5 % top and 60 % bottom of the page, the section view in the band with 10 %
//     left and right, 60 % top and 5 % bottom; each fills its band (proportions not kept);
//   - the section view alone, on the page without margins, keeping its proportions on screen.
// On paper lines and margins keep their screen size in 96ths of an inch and type its size in
// points; an enlargement (the preview's resolution) makes both larger.

#include "export/pictures.h"

#include <QRectF>
#include <QSizeF>

#include <functional>

class QPainter;
class QPrinter;

namespace kv {

class Plot;

QRectF UpperChartBand(const QRectF& page);
QRectF SectionBand(const QRectF& page);
// The largest rectangle of the proportions of `size` inside `page`, centred in it.
QRectF ProportionalRect(const QSizeF& size, const QRectF& page);

// Enlargement of lines and type for a preview resolution of -100 .. 0 (0: as on screen,
// -100: twice as large).
double ResolutionEnlargement(int resolution);

// Draws the plot into `target` (device pixels of the painter's device).
void PaintPlotInRect(QPainter& painter, const Plot& plot, const QRectF& target,
                     double enlargement = 1.0);

// The page of both charts; `sectionFirst` draws the section view before the upper chart.
struct ChartsPage {
    const Plot* upper = nullptr;
    const Plot* section = nullptr;
    double upperEnlargement = 1.0;
    double sectionEnlargement = 1.0;
    bool sectionFirst = false;
};
void PaintChartsPage(QPrinter* printer, const ChartsPage& page);
// The same into `area` of any painter's device.
void PaintChartsPage(QPainter& painter, const QRectF& area, const ChartsPage& page);

// The section view alone: margins 0, proportions of its screen size kept.
void PaintSectionPage(QPrinter* printer, const Plot& section, const QSizeF& screenSize);

// Runs `print` on `printer`. When the printer writes a PDF file, the pages go to a private
// temporary file first and then to the chosen file as every picture is saved (WritePictureFile):
// the old file stays until the new one is whole, and a pipe, a folder, a read-only file or a
// full disc are refused with the reason. The printer's output file name is left as it was.
PictureResult PrintToPrinterOrFile(QPrinter& printer, const std::function<void()>& print);

} // namespace kv
