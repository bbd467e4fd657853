/*
 * Writes a plot as a picture file: raster formats (BMP, PNG) are rendered into a QImage, and
 * vector formats (SVG, PDF, EMF, WMF) are produced by the plot's own paint routine drawing into an
 * in-memory buffer. SaveModelPicture drives the whole path. It fixes the file's extension. Unless
 * the settings are automatic, it applies the settings' font increase and computes a size at which
 * the axes match the requested scales. It then draws the bytes and passes them to
 * WritePictureFile, which replaces the file atomically. Empty bytes always mean the drawing
 * failed, and they are refused rather than written.
 */
#include "export/pictures.h"

#include "export/metafile.h"
#include "io/atomicfile.h"
#include "plot/plot.h"
#include "plot/plotwidget.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Inches in one metre; for example, 96 dpi times this is 3779.53, which DotsPerMetre rounds to
// 3780.
constexpr double kInchesPerMetre = 39.37007874;
constexpr double kCmPerInch = 2.54;

// The pixel length of an axis as laid out (the distance between its minimum and maximum).
double axisSpan(const PlotLayout& layout, AxisId id) {
    return layout.transform.axis(id).length();
}

// Part of its side of the plotting area an axis covers (1 for the whole side).
double axisFraction(const Plot& plot, AxisId id) {
    const PlotAxis& a = plot.axis(id);
    // The absolute value accepts a reversed start and end; for example, 20 to 70 gives 0.5. A zero
    // span falls back to 1, so the division by this fraction in PictureSizeToScale never divides
    // by zero.
    const double f = std::abs(a.endPercent - a.startPercent) / 100.0;
    return f > 0 ? f : 1.0;
}

// A 1 by 1 image with the resolution of the device the picture is laid out for.
QImage metricsImage(double dpi) {
    // This image is passed to the layout as its device, so fonts are measured at the target
    // resolution without drawing a real picture.
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMetre(dpi));
    image.setDotsPerMeterY(DotsPerMetre(dpi));
    return image;
}

// Rejects NaN, infinity, sides under one pixel, and sides or areas above the limits. The area is
// multiplied in double, so the product cannot overflow.
bool withinLimits(double w, double h) {
    return std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= kMaxPictureSide &&
           h <= kMaxPictureSide && w * h <= static_cast<double>(kMaxPicturePixels);
}

QString extensionOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::Bmp:
        return QStringLiteral(".bmp");
    case PictureFormat::Png:
        return QStringLiteral(".png");
    case PictureFormat::Svg:
        return QStringLiteral(".svg");
    case PictureFormat::Pdf:
        return QStringLiteral(".pdf");
    case PictureFormat::Emf:
        return QStringLiteral(".emf");
    case PictureFormat::Wmf:
        return QStringLiteral(".wmf");
    }
    // Reached only for a value outside the enumerators; PicturePath then returns the name with its
    // suffix removed.
    return {};
}

// While alive, the plot's fonts are `points` larger; the view is laid out and repainted with
// them and gets its own sizes back at the end, whatever way the command ends.
class FontIncrease {
public:
    // The current increase is recorded first so the destructor can restore it; an increase of zero
    // changes nothing.
    FontIncrease(PlotWidget& view, int points)
        : m_view(view), m_before(view.plot().fontSizeIncrease()) {
        if (points != 0) m_view.plot().setFontSizeIncrease(m_before + points);
    }
    ~FontIncrease() {
        // Restores only if the value differs, so a zero increase makes no second call; this also
        // runs on the early returns of SaveModelPicture.
        if (m_view.plot().fontSizeIncrease() != m_before)
            m_view.plot().setFontSizeIncrease(m_before);
    }
    FontIncrease(const FontIncrease&) = delete;
    FontIncrease& operator=(const FontIncrease&) = delete;

private:
    PlotWidget& m_view;
    int m_before;
};

} // namespace

// Rounds to the nearest integer; for example, 300 dpi becomes 11811.02, which rounds to 11811.
int DotsPerMetre(double dotsPerInch) {
    return static_cast<int>(std::lround(dotsPerInch * kInchesPerMetre));
}

// Returns the pixel size at which each axis's span equals its data range divided by its scale, in
// centimetres, at deviceDpi. For example, a bottom range of 1000 at a scale of 100 per cm gives 10
// cm; at 254 dpi, perCm is 100, so the target is 1000 pixels. The check !(deviceDpi > 0) also
// catches NaN.
std::optional<QSize> PictureSizeToScale(const Plot& plot, QSize viewSize, double deviceDpi,
                                        const PictureSettings& settings) {
    if (!settings.usable() || viewSize.isEmpty() || !(deviceDpi > 0)) return std::nullopt;
    const QImage device = metricsImage(deviceDpi);
    const PlotLayout screen = plot.layout(QRectF(QPointF(0, 0), QSizeF(viewSize)), &device);
    const double perCm = settings.resolution / kCmPerInch;
    const AxisMap& bottom = screen.transform.axis(AxisId::Bottom);
    const AxisMap& left = screen.transform.axis(AxisId::Left);
    const double targetWidth =
        std::abs(bottom.maximum - bottom.minimum) / settings.horizontalScale * perCm;
    const double targetHeight =
        std::abs(left.maximum - left.minimum) / settings.verticalScale * perCm;
    // The frame keeps its screen size.
    double w = targetWidth + (viewSize.width() - axisSpan(screen, AxisId::Bottom));
    double h = targetHeight + (viewSize.height() - axisSpan(screen, AxisId::Left));
    if (!withinLimits(w, h)) return std::nullopt;
    // Axes covering a part of their side, and labels that differ in width on longer axes,
    // leave the spans a little off: correct in a few rounds.
    const double fx = axisFraction(plot, AxisId::Bottom);
    const double fz = axisFraction(plot, AxisId::Left);
    // Each round lays out at the rounded size and measures the remaining error. It adds the error
    // divided by the axis fraction, because an axis covering half its side gains only half of each
    // added pixel. The loop stops once both errors are under half a pixel; after four rounds, the
    // last estimate is used.
    for (int round = 0; round < 4; ++round) {
        const QSizeF size(std::round(w), std::round(h));
        const PlotLayout picture = plot.layout(QRectF(QPointF(0, 0), size), &device);
        const double dw = targetWidth - axisSpan(picture, AxisId::Bottom);
        const double dh = targetHeight - axisSpan(picture, AxisId::Left);
        if (std::abs(dw) < 0.5 && std::abs(dh) < 0.5) break;
        w = size.width() + dw / fx;
        h = size.height() + dh / fz;
        if (!withinLimits(w, h)) return std::nullopt;
    }
    return QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

// A null image (empty size or failed allocation) is returned unpainted, and the caller checks
// isNull.
QImage RenderPlotImage(const Plot& plot, QSize size, double deviceDpi) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(DotsPerMetre(deviceDpi));
    image.setDotsPerMeterY(DotsPerMetre(deviceDpi));
    image.fill(Qt::white);
    QPainter painter(&image);
    plot.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QImage StackedChartsImage(const Plot& upper, QSize upperSize, const Plot& section,
                          QSize sectionSize, double deviceDpi) {
    const QImage top = RenderPlotImage(upper, upperSize, deviceDpi);
    const QImage bottom = RenderPlotImage(section, sectionSize, deviceDpi);
    // As wide as the wider chart, so that neither is cut (the upper chart's legend lies at its
    // right end); each at its own size on screen, so that their x axes line up as there.
    QImage image(std::max(upperSize.width(), sectionSize.width()),
                 upperSize.height() + sectionSize.height(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    image.setDotsPerMeterX(DotsPerMetre(deviceDpi));
    image.setDotsPerMeterY(DotsPerMetre(deviceDpi));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), top);
    painter.drawImage(QPointF(0, upperSize.height()), bottom);
    return image;
}

QByteArray PlotSvgBytes(const Plot& plot, QSize size, double dpi) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(static_cast<int>(std::lround(dpi)));
        svg.setTitle(QStringLiteral("Kortelvane"));
        QPainter painter;
        if (!painter.begin(&svg)) return {};
        plot.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        if (!painter.end()) return {};
    }
    return buffer.data();
}

QByteArray PlotPdfBytes(const Plot& plot, QSize size, double dpi) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QStringLiteral("Kortelvane"));
        pdf.setCreator(QStringLiteral("Kortelvane"));
        pdf.setResolution(static_cast<int>(std::lround(dpi)));
        // The page is the pixel size at the same rounded dpi given to setResolution. For example,
        // 1000 pixels at 254 dpi gives 100 mm, so one pixel maps to one device unit. With zero
        // margins, the plot fills the page.
        const double mmPerPixel = 25.4 / std::lround(dpi);
        pdf.setPageSize(QPageSize(QSizeF(size.width() * mmPerPixel, size.height() * mmPerPixel),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&pdf)) return {};
        plot.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        if (!painter.end()) return {};
    }
    return buffer.data();
}

QByteArray ImageFileBytes(const QImage& image, PictureFormat format) {
    if (image.isNull()) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Every format other than Bmp is saved as PNG.
    if (!image.save(&buffer, format == PictureFormat::Bmp ? "BMP" : "PNG")) return {};
    return buffer.data();
}

PictureResult WritePictureFile(const QString& path, const QByteArray& bytes) {
    PictureResult r;
    r.path = path;
    // Empty bytes are marked refused, which distinguishes a drawing failure from a failed write.
    if (bytes.isEmpty()) {
        r.message = QStringLiteral("No picture written: the picture could not be drawn");
        r.refused = true;
        return r;
    }
    const IoResult io =
        ReplaceFileAtomically(std::filesystem::path(QFile::encodeName(path).toStdString()),
                              std::string_view(bytes.constData(), bytes.size()));
    r.ok = io.ok;
    r.message = QString::fromStdString(io.message);
    r.warning = QString::fromStdString(io.warning);
    return r;
}

PictureResult WritePlotSvg(const Plot& plot, QSize size, double dpi, const QString& path) {
    return WritePictureFile(path, PlotSvgBytes(plot, size, dpi));
}

PictureResult WritePlotPdf(const Plot& plot, QSize size, double dpi, const QString& path) {
    return WritePictureFile(path, PlotPdfBytes(plot, size, dpi));
}

QString PicturePath(const QString& chosen, PictureFormat format) {
    const QFileInfo info(chosen);
    // Only the last suffix is replaced: "chart.old.png" with Pdf becomes "chart.old.pdf". A name
    // without a suffix just gets the extension appended.
    const QString base =
        info.suffix().isEmpty() ? chosen : chosen.left(chosen.size() - info.suffix().size() - 1);
    return base + extensionOf(format);
}

PictureResult SaveModelPicture(PlotWidget& view, const QString& chosen, PictureFormat format,
                               const PictureSettings& settings) {
    PictureResult r;
    r.path = PicturePath(chosen, format);
    // Raster pictures are always rendered at the screen's resolution, so their text has its
    // on-screen pixel size.
    const double viewDpi = view.logicalDpiX();
    const bool vector = format != PictureFormat::Bmp && format != PictureFormat::Png;
    QSize size = view.size();
    // Vector pictures to scale are laid out at the resolution they give on paper.
    double dpi = viewDpi;
    // Kept as an optional so the increase applies only to pictures drawn to scale. It lives until
    // the function returns, so both the sizing and the drawing use the enlarged fonts.
    std::optional<FontIncrease> increase;
    if (!settings.automatic) {
        if (!settings.usable()) {
            r.message = QStringLiteral("No picture written: the scales and the print resolution "
                                       "of the Picture settings must be positive numbers");
            r.refused = true;
            return r;
        }
        if (vector) dpi = settings.resolution;
        increase.emplace(view, settings.fontSizeIncrease);
        // Sizing is done after the increase, so the layout's label widths already reflect the
        // larger fonts.
        const std::optional<QSize> scaled =
            PictureSizeToScale(view.plot(), view.size(), dpi, settings);
        if (!scaled) {
            r.message = QStringLiteral("No picture written: the picture to scale would be too "
                                       "large");
            r.refused = true;
            return r;
        }
        size = *scaled;
    }
    const Plot& plot = std::as_const(view).plot();
    QByteArray bytes;
    switch (format) {
    case PictureFormat::Bmp:
    case PictureFormat::Png: {
        QImage image = RenderPlotImage(plot, size, viewDpi);
        if (image.isNull()) {
            r.message = QStringLiteral("No picture written: not enough memory");
            r.refused = true;
            return r;
        }
        // The resolution fields of the BMP information header and the PNG pHYs chunk.
        if (!settings.automatic) {
            image.setDotsPerMeterX(DotsPerMetre(settings.resolution));
            image.setDotsPerMeterY(DotsPerMetre(settings.resolution));
        }
        bytes = ImageFileBytes(image, format);
        break;
    }
    case PictureFormat::Svg:
        bytes = PlotSvgBytes(plot, size, dpi);
        break;
    case PictureFormat::Pdf:
        bytes = PlotPdfBytes(plot, size, dpi);
        break;
    case PictureFormat::Emf:
    case PictureFormat::Wmf:
        bytes = PlotMetafileBytes(plot, size, dpi,
                                  format == PictureFormat::Emf ? MetafileFormat::Emf
                                                               : MetafileFormat::Wmf);
        break;
    }
    // The path is copied before r is overwritten by WritePictureFile's result, which carries the
    // same path.
    const QString path = r.path;
    r = WritePictureFile(path, bytes);
    return r;
}

} // namespace kv
