#pragma once
// Pictures of the two charts: bitmaps at screen size or to scale (BMP with its resolution
// fields, PNG with its pHYs chunk), the two charts stacked in one bitmap, SVG and PDF, and
// Windows metafiles (metafile.h). Every picture is drawn by the charts' one paint routine
// (Plot::paint) into the file's own device.
//
// To scale: with d dots per inch a centimetre of picture is p = d / 2.54 pixels; the bottom
// axis spans (x range) / (horizontal scale) · p pixels and the depth axis (z range) /
// (vertical scale) · p pixels, and the frame around the plotting area (axis labels, titles,
// colour bar, margins) keeps the size it has on screen.

#include "dialogs/tprntset.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QPaintDevice;

namespace kv {

class Plot;
class PlotWidget;

// Largest side of a picture to scale and its largest number of pixels; a larger request is
// refused (a scale of a thousandth would ask for gigabytes).
inline constexpr int kMaxPictureSide = 20000;
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

// Dots per metre of a resolution in dots per inch, as the bitmap headers hold it:
// round(dpi · 39.37007874).
int DotsPerMetre(double dotsPerInch);

// Size of a picture of `plot` to the settings' scales and resolution, laid out with the font
// metrics of a device of `deviceDpi` dots per inch; `viewSize` is the plot's size on screen,
// whose layout gives the first guess (the formula of the frame kept at screen size). The
// size is then corrected so that the axis spans come out at scale (an axis that covers only a
// part of its side of the plotting area, as the section's depth axis, would otherwise come out
// short). nullopt when the settings are not usable or the size is beyond the limits above.
std::optional<QSize> PictureSizeToScale(const Plot& plot, QSize viewSize, double deviceDpi,
                                        const PictureSettings& settings);

// The plot drawn on white into an image of `size` pixels whose font metrics are those of a
// device of `deviceDpi` dots per inch.
QImage RenderPlotImage(const Plot& plot, QSize size, double deviceDpi);

// The two charts stacked, each on white at its own size: the upper chart at the top and the
// section view below it, in a picture as wide as the wider of the two (white beside the narrower
// one), so that neither chart nor the upper chart's legend is cut.
QImage StackedChartsImage(const Plot& upper, QSize upperSize, const Plot& section,
                          QSize sectionSize, double deviceDpi);

// Result of a picture command: written, or a message saying why not.
struct PictureResult {
    bool ok = false;
    QString message;
    QString path;         // the file written
    bool refused = false; // the settings give no picture (nothing written); else a file error
    QString warning;      // written, but the user should know (e.g. the file changed hands)
    explicit operator bool() const { return ok; }
};

enum class PictureFormat { Bmp, Png, Svg, Pdf, Emf, Wmf };

// Every picture is drawn into memory first and then written as the survey files are
// (io/atomicfile.h): into a new file beside the target, synced, then renamed over it. The old
// file stays whole until the new one is; a full disc, a target that is a folder, a pipe or a
// device, a read-only file or a folder that may not be written are refused, with the old file
// kept and the reason in the message ("Cannot save "<file>": <reason>"), and success is
// reported only once the whole file is on the disc.
PictureResult WritePictureFile(const QString& path, const QByteArray& bytes);

// A bitmap's file (BMP or PNG) in memory; empty when it cannot be encoded.
QByteArray ImageFileBytes(const QImage& image, PictureFormat format);

// Vector pictures of `size` logical pixels at `dpi` dots per inch (the physical size of the
// page is size / dpi inches; fonts keep their point sizes at that resolution): the file's bytes,
// and the file written.
QByteArray PlotSvgBytes(const Plot& plot, QSize size, double dpi);
QByteArray PlotPdfBytes(const Plot& plot, QSize size, double dpi);
PictureResult WritePlotSvg(const Plot& plot, QSize size, double dpi, const QString& path);
PictureResult WritePlotPdf(const Plot& plot, QSize size, double dpi, const QString& path);

// The file name with its extension replaced by the format's (".bmp", ".png", ...).
QString PicturePath(const QString& chosen, PictureFormat format);

// The section view's plot as "Model  to bitmap" writes it (BMP or PNG), or SVG or PDF: with
// "Automatic" at the view's size, otherwise to scale with the settings' font size increase
// added to the view's fonts while it is drawn and taken off again afterwards.
PictureResult SaveModelPicture(PlotWidget& view, const QString& chosen, PictureFormat format,
                               const PictureSettings& settings);

} // namespace kv
