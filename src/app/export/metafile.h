#pragma once
// Windows metafiles drawn by Qt's painter: a paint device whose engine turns lines, polygons,
// ellipses, brushes, pens, text and images into metafile records, so that a chart drawn by its
// one paint routine becomes a picture that office suites read and edit.
//
//   Enhanced metafile (".emf"): records as the published EMF format gives them; text as
//     EMR_EXTTEXTOUTW in UTF-16 with its fonts (EMR_EXTCREATEFONTINDIRECTW), never outlines.
//   Windows metafile (".wmf"): the 22-byte placeable header (bounds in logical units and the
//     units per inch), the standard header and 16-bit records; text as META_EXTTEXTOUT in the
//     Windows code page of its letters (1252, or 1253 with the Greek character set for Greek).
//
// Logical units are the device's pixels (MM_TEXT). The picture's physical size is its pixel
// size at the device's resolution. Pens and brushes are GDI's: solid and the six hatches; other
// brush patterns and gradients are drawn in their colour, alpha is ignored (a fully transparent
// pen or brush draws nothing). Clipping to rectangles is done by the engine on the geometry.

#include "export/pictures.h"

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

namespace kv {

class Plot;
class MetafileEngine;

enum class MetafileFormat { Emf, Wmf };

class MetafileDevice : public QPaintDevice {
public:
    // size: logical pixels; dpi: the device's resolution (font sizes in points, physical size).
    MetafileDevice(QSize size, double dpi, MetafileFormat format);
    ~MetafileDevice() override;
    MetafileDevice(const MetafileDevice&) = delete;
    MetafileDevice& operator=(const MetafileDevice&) = delete;

    QPaintEngine* paintEngine() const override;
    // The file's bytes, complete once the painter has ended.
    QByteArray data() const;
    // The bytes written as every picture is (WritePictureFile).
    PictureResult save(const QString& path) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    double m_dpi;
    std::unique_ptr<MetafileEngine> m_engine;
};

// The plot drawn into a metafile of `size` logical pixels at `dpi`: the file's bytes (empty
// when it cannot be drawn), and the file written as every picture is (WritePictureFile).
QByteArray PlotMetafileBytes(const Plot& plot, QSize size, double dpi, MetafileFormat format);
PictureResult WritePlotMetafile(const Plot& plot, QSize size, double dpi, const QString& path,
                                MetafileFormat format);

} // namespace kv
