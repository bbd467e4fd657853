/*
 * Turns QPainter drawing into the bytes of an EMF or WMF metafile. MetafileEngine receives the
 * painter's calls, maps every point through the current transform, turns the Qt pen, brush and
 * font into GDI pen, brush and font specs, and cuts the drawing at a rectangle around the current
 * clip. It hands the resulting device-pixel primitives to a RecordWriter, and EmfWriter or
 * WmfWriter encodes each as a little-endian record in a Bytes buffer. When the painter ends,
 * finish() writes the end record and puts in front the header, built from the record count, sizes
 * and bounds gathered while drawing. MetafileDevice owns the engine and reports its size and
 * resolution to the painter, and PlotMetafileBytes paints a Plot through it; the bytes exist only
 * after QPainter::end().
 */
#include "export/metafile.h"

#include "plot/plot.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kv {

namespace {

// ---- GDI values --------------------------------------------------------------------------

enum : std::uint32_t {
    // Pen styles written into pen records; kPsNull is also the default of PenSpec, the pen that
    // draws nothing.
    kPsSolid = 0,
    kPsDash = 1,
    kPsDot = 2,
    kPsDashDot = 3,
    kPsDashDotDot = 4,
    kPsNull = 5,
    // Brush styles; a hatched brush also carries one of the kHs values below as its hatch.
    kBsSolid = 0,
    kBsNull = 1,
    kBsHatched = 2,
    kHsHorizontal = 0,
    kHsVertical = 1,
    kHsFDiagonal = 2,
    kHsBDiagonal = 3,
    kHsCross = 4,
    kHsDiagCross = 5,
    // Background mode written at the start of both formats.
    kTransparent = 1,
    // Text alignment written at the start of both formats, so the point given to text() lies on
    // the baseline.
    kTaBaseline = 24,
    // Polygon fill modes: Qt's odd-even fill maps to kAlternate and its winding fill to kWinding.
    kAlternate = 1,
    kWinding = 2,
    // Character sets: EMF fonts always use kDefaultCharset, and WMF fonts use Greek or ANSI as
    // WmfWriter::charsetOf picks.
    kDefaultCharset = 1,
    kGreekCharset = 161,
    kAnsiCharset = 0,
    // Raster operation written into both image records.
    kSrcCopy = 0x00CC0020,
};

// EMF record types.
enum : std::uint32_t {
    // Written by EmfWriter::put as the first 32-bit word of each record, before the record's byte
    // size.
    kEmrHeader = 1,
    kEmrPolygon = 3,
    kEmrPolyline = 4,
    kEmrPolyPolygon = 8,
    kEmrEof = 14,
    kEmrSetMapMode = 17,
    kEmrSetBkMode = 18,
    kEmrSetPolyFillMode = 19,
    kEmrSetTextAlign = 22,
    kEmrSetTextColor = 24,
    kEmrSelectObject = 37,
    kEmrCreatePen = 38,
    kEmrCreateBrushIndirect = 39,
    kEmrDeleteObject = 40,
    kEmrEllipse = 42,
    kEmrStretchDIBits = 81,
    kEmrExtCreateFontIndirectW = 82,
    kEmrExtTextOutW = 84,
};

// WMF record functions.
enum : std::uint16_t {
    // Written by WmfWriter::put after the record's size in 16-bit words.
    kMetaEof = 0x0000,
    kMetaSetBkMode = 0x0102,
    kMetaSetMapMode = 0x0103,
    kMetaSetPolyFillMode = 0x0106,
    kMetaSetTextAlign = 0x012E,
    kMetaSelectObject = 0x012D,
    kMetaDeleteObject = 0x01F0,
    kMetaSetTextColor = 0x0209,
    kMetaSetWindowOrg = 0x020B,
    kMetaSetWindowExt = 0x020C,
    kMetaCreatePenIndirect = 0x02FA,
    kMetaCreateFontIndirect = 0x02FB,
    kMetaCreateBrushIndirect = 0x02FC,
    kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325,
    kMetaEllipse = 0x0418,
    kMetaPolyPolygon = 0x0538,
    kMetaExtTextOut = 0x0A32,
    kMetaStretchDib = 0x0F43,
};

// Packs red into the low byte, then green and blue, and drops alpha: (0x12, 0x34, 0x56) gives
// 0x00563412.
std::uint32_t colorRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

// Compared as a whole by usePen, so a repeat of the selected pen writes no record.
struct PenSpec {
    std::uint32_t style = kPsNull;
    std::int32_t width = 1;
    std::uint32_t color = 0;
    bool operator==(const PenSpec&) const = default;
};

// Compared as a whole by useBrush; hatch matters only when style is kBsHatched.
struct BrushSpec {
    std::uint32_t style = kBsNull;
    std::uint32_t color = 0;
    std::uint32_t hatch = 0;
    bool operator==(const BrushSpec&) const = default;
};

// Compared as a whole by useFont, so a change of any field, the face or the charset included,
// creates a new font object.
struct FontSpec {
    std::int32_t height = -12; // negative: character height
    std::int32_t escapement = 0;
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t charset = kDefaultCharset;
    QString face;
    bool operator==(const FontSpec&) const = default;
};

// ---- little-endian byte buffer -----------------------------------------------------------

class Bytes {
public:
    // Every writer appends its bytes low byte first.
    void u8(std::uint8_t v) { m_data.append(static_cast<char>(v)); }
    void u16(std::uint32_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    // Keeps only the low 16 bits; callers pass clamp16 values, so the number fits, and -1 becomes
    // 0xFFFF.
    void i16(std::int32_t v) { u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Writes the IEEE bit pattern of the float.
    void f32(float v) {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void raw(const QByteArray& b) { m_data.append(b); }
    // Appends zero bytes until the size is a multiple; EMF text uses 4 and WMF records use 2.
    void padTo(int multiple) {
        while (m_data.size() % multiple) u8(0);
    }
    qsizetype size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }
    void patchU32(qsizetype at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_data[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void patchU16(qsizetype at, std::uint32_t v) {
        m_data[at] = static_cast<char>(v & 0xFF);
        m_data[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }

private:
    QByteArray m_data;
};

std::int32_t clamp16(double v) {
    return static_cast<std::int32_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// A device-independent bitmap of 24 bits per pixel, rows bottom-up: the information header
// and the bits.
std::pair<QByteArray, QByteArray> dib(const QImage& source) {
    // RGB888 gives three bytes per pixel in R, G, B order, which the loop below reorders.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    // Each row is rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes and a stride of
    // 16.
    const int stride = (w * 3 + 3) / 4 * 4;
    Bytes info;
    // Header size 40, then width, and a positive height meaning bottom-up rows, one plane, 24 bits
    // per pixel.
    info.u32(40);
    info.i32(w);
    info.i32(h);
    info.u16(1);
    info.u16(24);
    info.u32(0); // BI_RGB
    // Image size field: stride times height, padding included.
    info.u32(static_cast<std::uint32_t>(stride * h));
    info.i32(0);
    info.i32(0);
    info.u32(0);
    info.u32(0);
    // Zero-filled, so the padding at each row's end stays zero.
    QByteArray bits(static_cast<qsizetype>(stride) * h, '\0');
    for (int y = 0; y < h; ++y) {
        // Output row y takes image row h-1-y, so the bottom image row is stored first.
        const uchar* line = image.constScanLine(h - 1 - y);
        char* out = bits.data() + static_cast<qsizetype>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // Stores each pixel as B, G, R.
            out[3 * x] = static_cast<char>(line[3 * x + 2]);
            out[3 * x + 1] = static_cast<char>(line[3 * x + 1]);
            out[3 * x + 2] = static_cast<char>(line[3 * x]);
        }
    }
    return {info.data(), bits};
}

// ---- record writers ----------------------------------------------------------------------

// The records common to both formats, with GDI's object table: a pen, a brush and a font are
// selected at any time; a new one is created, selected, and the one it replaces deleted.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;

    // When the same pen is already selected nothing is written; otherwise replace() creates,
    // selects and deletes records.
    void usePen(const PenSpec& p) {
        if (m_pen && m_pen->spec == p) return;
        replace(m_pen, p, [&](int slot) { createPen(slot, p); });
    }
    void useBrush(const BrushSpec& b) {
        if (m_brush && m_brush->spec == b) return;
        replace(m_brush, b, [&](int slot) { createBrush(slot, b); });
    }
    void useFont(const FontSpec& f) {
        if (m_font && m_font->spec == f) return;
        replace(m_font, f, [&](int slot) { createFont(slot, f); });
    }
    // Text colour and fill mode are cached the same way; the optionals start empty, so the first
    // call always writes its record.
    void useTextColor(std::uint32_t c) {
        if (m_textColor == c) return;
        m_textColor = c;
        setTextColor(c);
    }
    void usePolyFillMode(std::uint32_t mode) {
        if (m_fillMode == mode) return;
        m_fillMode = mode;
        setPolyFillMode(mode);
    }

    // Primitives take device coordinates that the engine has already transformed and rounded.
    virtual void polygon(const QPolygon& p) = 0;
    virtual void polyline(const QPolygon& p) = 0;
    virtual void polyPolygon(const std::vector<QPolygon>& rings) = 0;
    virtual void ellipse(const QRect& r) = 0;
    // Text with its reference point on the baseline at the left; dx: advance of each unit.
    virtual void text(QPoint at, const QString& s, const std::vector<std::int32_t>& dx) = 0;
    // Draws an image stretched into a target rectangle given in device coordinates.
    virtual void image(const QRect& target, const QImage& image) = 0;
    // Appends the end record, puts the header in front and returns the whole file; the engine
    // calls it once, from end().
    virtual QByteArray finish() = 0;

protected:
    // The table slot an object occupies, with the spec it was created from.
    template <class Spec> struct Selected {
        int slot;
        Spec spec;
    };

    virtual void createPen(int slot, const PenSpec& p) = 0;
    virtual void createBrush(int slot, const BrushSpec& b) = 0;
    virtual void createFont(int slot, const FontSpec& f) = 0;
    virtual void selectObject(int slot) = 0;
    virtual void deleteObject(int slot) = 0;
    virtual void setTextColor(std::uint32_t c) = 0;
    virtual void setPolyFillMode(std::uint32_t mode) = 0;

    // First object index: EMF keeps 0 for the metafile itself, WMF counts from 0.
    explicit RecordWriter(int firstSlot) : m_firstSlot(firstSlot) {}

    // The table never shrinks, so this is the most slots in use at once, plus the reserved base.
    // For example, pen, brush and font take EMF slots 1 to 3, and a new pen takes slot 4 before
    // slot 1 is freed, giving 4 + 1 = 5.
    int slotCount() const { return static_cast<int>(m_used.size()) + m_firstSlot; }

    // Bounds of everything drawn; a null rectangle is replaced by the first one extended with.
    void extend(const QRect& r) { m_bounds = m_bounds.isNull() ? r : m_bounds.united(r); }
    QRect bounds() const { return m_bounds; }

private:
    // Returns the lowest free index and marks it used.
    int takeSlot() {
        // WMF gives a new object the lowest free index; EMF lets the writer choose, and the
        // same rule keeps the table small.
        for (size_t i = 0; i < m_used.size(); ++i) {
            if (!m_used[i]) {
                m_used[i] = true;
                return static_cast<int>(i) + m_firstSlot;
            }
        }
        m_used.push_back(true);
        return static_cast<int>(m_used.size()) - 1 + m_firstSlot;
    }
    template <class Spec, class Create>
    void replace(std::optional<Selected<Spec>>& current, const Spec& spec, Create create) {
        // The new object is created and selected before the old one is deleted, so the selected
        // object is never deleted; the new one therefore takes a different slot from the one it
        // replaces.
        const int slot = takeSlot();
        create(slot);
        selectObject(slot);
        if (current) {
            deleteObject(current->slot);
            // The old index becomes free for the next takeSlot().
            m_used[static_cast<size_t>(current->slot - m_firstSlot)] = false;
        }
        current = Selected<Spec>{slot, spec};
    }

    int m_firstSlot;
    std::vector<bool> m_used;
    std::optional<Selected<PenSpec>> m_pen;
    std::optional<Selected<BrushSpec>> m_brush;
    std::optional<Selected<FontSpec>> m_font;
    std::optional<std::uint32_t> m_textColor;
    std::optional<std::uint32_t> m_fillMode;
    QRect m_bounds;
};

QRect boundsOf(const QPolygon& p) {
    return p.boundingRect();
}

class EmfWriter final : public RecordWriter {
public:
    // Slot base 1 keeps index 0 out of the object table. Records go into m_records from the start,
    // and finish() puts the header in front of them.
    EmfWriter(QSize size, double dpi) : RecordWriter(1), m_size(size), m_dpi(dpi) {
        // The header is written at the end, when the counts and bounds are known.
        record(kEmrSetMapMode, {1}); // MM_TEXT
        // Transparent background and baseline alignment, as for WMF.
        record(kEmrSetBkMode, {kTransparent});
        record(kEmrSetTextAlign, {kTaBaseline});
    }

    void polygon(const QPolygon& p) override { points(kEmrPolygon, p); }
    void polyline(const QPolygon& p) override { points(kEmrPolyline, p); }
    // Writes one bounds rectangle around all rings, then the ring count, the total point count,
    // each ring's point count, and then every point as 32-bit x, y.
    void polyPolygon(const std::vector<QPolygon>& rings) override {
        QRect b;
        std::uint32_t count = 0;
        for (const QPolygon& r : rings) {
            // Uniting the initially null rectangle with a ring's bounds gives that ring's bounds.
            b = b.united(boundsOf(r));
            count += static_cast<std::uint32_t>(r.size());
        }
        Bytes r;
        rect(r, b);
        r.u32(static_cast<std::uint32_t>(rings.size()));
        r.u32(count);
        for (const QPolygon& ring : rings) r.u32(static_cast<std::uint32_t>(ring.size()));
        for (const QPolygon& ring : rings) {
            for (const QPoint& pt : ring) {
                r.i32(pt.x());
                r.i32(pt.y());
            }
        }
        extend(b);
        put(kEmrPolyPolygon, r);
    }
    void ellipse(const QRect& box) override {
        Bytes r;
        rect(r, box);
        extend(box);
        put(kEmrEllipse, r);
    }
    // Writes an ExtTextOutW record: UTF-16 text with one advance per code unit.
    void text(QPoint at, const QString& s, const std::vector<std::int32_t>& dx) override {
        const auto n = static_cast<std::uint32_t>(s.size());
        std::int32_t width = 0;
        for (std::int32_t d : dx) width += d;
        // Bounds are a band 2 pixels high along the baseline, as wide as the summed advances and
        // at least 1; they feed the record and the header bounds.
        const QRect b(at.x(), at.y() - 1, std::max(1, width), 2);
        Bytes r;
        rect(r, b);
        r.u32(1);      // GM_COMPATIBLE
        r.f32(1.0f);   // exScale
        r.f32(1.0f);   // eyScale
        r.i32(at.x()); // EMRTEXT: reference point
        r.i32(at.y());
        r.u32(n);
        // 76 = 8 (type, size) + 16 (bounds) + 4 (mode) + 8 (scales) + 8 (reference point) + 4
        // (count) + 4 (string offset) + 4 (options) + 16 (rectangle) + 4 (advances offset).
        const std::uint32_t stringOffset = 76; // from the record's start
        // UTF-16 bytes rounded up to 4: 3 characters give 6 bytes, stored in 8.
        const std::uint32_t stringBytes = (2 * n + 3) / 4 * 4;
        r.u32(stringOffset);
        r.u32(0); // no options
        // The null QRect writes 0, 0, -1, -1 as the clipping rectangle.
        rect(r, QRect());
        r.u32(stringOffset + stringBytes); // the advances
        // One 16-bit unit per QChar, matching the engine, which measures one advance per QChar.
        for (QChar c : s) r.u16(c.unicode());
        r.padTo(4);
        for (std::int32_t d : dx) r.i32(d);
        extend(b);
        put(kEmrExtTextOutW, r);
    }
    void image(const QRect& target, const QImage& img) override {
        const auto [info, bits] = dib(img);
        Bytes r;
        rect(r, target);
        // Destination x, y, then source origin 0, 0, then source size equal to the whole image.
        r.i32(target.x());
        r.i32(target.y());
        r.i32(0);
        r.i32(0);
        r.i32(img.width());
        r.i32(img.height());
        // 80 = 8 (type, size) + 16 (bounds) + 8 (destination) + 8 (source origin) + 8 (source
        // size) + 16 (four offsets and sizes) + 4 (usage) + 4 (raster operation) + 8 (destination
        // size).
        const std::uint32_t infoOffset = 80;
        r.u32(infoOffset);
        r.u32(static_cast<std::uint32_t>(info.size()));
        r.u32(infoOffset + static_cast<std::uint32_t>(info.size()));
        r.u32(static_cast<std::uint32_t>(bits.size()));
        r.u32(0); // DIB_RGB_COLORS
        r.u32(kSrcCopy);
        r.i32(target.width());
        r.i32(target.height());
        r.raw(info);
        r.raw(bits);
        extend(target);
        put(kEmrStretchDIBits, r);
    }

    QByteArray finish() override {
        Bytes eof;
        // No palette; 20 = the 8-byte record header plus this 12-byte body.
        eof.u32(0);  // palette entries
        eof.u32(16); // their offset
        eof.u32(20); // this record's size
        put(kEmrEof, eof);

        const std::int32_t w = m_size.width(), h = m_size.height();
        const double mmPerPixel = 25.4 / m_dpi;
        Bytes head;
        head.u32(kEmrHeader);
        // Header record size in bytes.
        head.u32(108);
        // Header bounds are the drawn bounds cut to the picture; when nothing lies inside, a 1 x 1
        // rectangle at the origin is used.
        QRect b = bounds().intersected(QRect(0, 0, w, h));
        if (b.isEmpty()) b = QRect(0, 0, 1, 1);
        rect(head, b);
        // The frame in hundredths of a millimetre: the whole picture.
        head.i32(0);
        head.i32(0);
        // Inclusive frame: 960 pixels at 96 dpi is 254 mm, which gives 25400 and then 25399.
        head.i32(static_cast<std::int32_t>(std::lround(w * mmPerPixel * 100)) - 1);
        head.i32(static_cast<std::int32_t>(std::lround(h * mmPerPixel * 100)) - 1);
        head.u32(0x464D4520); // " EMF"
        head.u32(0x00010000);
        // Total file size: the 108-byte header plus all records.
        head.u32(static_cast<std::uint32_t>(108 + m_records.size()));
        // m_count counts every put(), the end record included; the 1 added is the header.
        head.u32(m_count + 1);
        // Object table size, the reserved slot 0 included.
        head.u16(static_cast<std::uint32_t>(slotCount()));
        head.u16(0);
        head.u32(0); // no description
        head.u32(0);
        head.u32(0); // no palette
        // The reference device: the picture's pixels at its resolution.
        head.i32(w);
        head.i32(h);
        head.i32(static_cast<std::int32_t>(std::lround(w * mmPerPixel)));
        head.i32(static_cast<std::int32_t>(std::lround(h * mmPerPixel)));
        head.u32(0); // no pixel format
        head.u32(0);
        head.u32(0); // not OpenGL
        // The same size in micrometres: 254000.
        head.i32(static_cast<std::int32_t>(std::lround(w * mmPerPixel * 1000)));
        head.i32(static_cast<std::int32_t>(std::lround(h * mmPerPixel * 1000)));
        // Header first, then the records in the order they were drawn.
        QByteArray out = head.data();
        out.append(m_records.data());
        return out;
    }

protected:
    // Slot, style, width as the x of a point whose y is 0, then the colour.
    void createPen(int slot, const PenSpec& p) override {
        Bytes r;
        r.u32(static_cast<std::uint32_t>(slot));
        r.u32(p.style);
        r.i32(p.width);
        r.i32(0);
        r.u32(p.color);
        put(kEmrCreatePen, r);
    }
    void createBrush(int slot, const BrushSpec& b) override {
        Bytes r;
        r.u32(static_cast<std::uint32_t>(slot));
        r.u32(b.style);
        r.u32(b.color);
        r.u32(b.hatch);
        put(kEmrCreateBrushIndirect, r);
    }
    // Slot, height, width 0, escapement repeated as orientation, weight, the three flag bytes, the
    // charset and four default bytes, then the face.
    void createFont(int slot, const FontSpec& f) override {
        Bytes r;
        r.u32(static_cast<std::uint32_t>(slot));
        r.i32(f.height);
        r.i32(0);
        r.i32(f.escapement);
        r.i32(f.escapement);
        r.i32(f.weight);
        r.u8(f.italic);
        r.u8(f.underline);
        r.u8(f.strikeOut);
        r.u8(f.charset);
        r.u8(0); // OUT_DEFAULT_PRECIS
        r.u8(0); // CLIP_DEFAULT_PRECIS
        r.u8(0); // DEFAULT_QUALITY
        r.u8(0); // DEFAULT_PITCH | FF_DONTCARE
        // At most 31 units of the face are kept, zero-padded to 32 units, so the name always ends
        // with a zero.
        const QString face = f.face.left(31);
        for (int i = 0; i < 32; ++i) r.u16(i < face.size() ? face[i].unicode() : 0);
        put(kEmrExtCreateFontIndirectW, r);
    }
    void selectObject(int slot) override { record(kEmrSelectObject, {std::uint32_t(slot)}); }
    void deleteObject(int slot) override { record(kEmrDeleteObject, {std::uint32_t(slot)}); }
    void setTextColor(std::uint32_t c) override { record(kEmrSetTextColor, {c}); }
    void setPolyFillMode(std::uint32_t mode) override { record(kEmrSetPolyFillMode, {mode}); }

private:
    // QRect right() and bottom() are inclusive, left + width - 1, which is how the rectangle is
    // written.
    static void rect(Bytes& r, const QRect& b) {
        r.i32(b.left());
        r.i32(b.top());
        r.i32(b.right());
        r.i32(b.bottom());
    }
    void points(std::uint32_t type, const QPolygon& p) {
        Bytes r;
        rect(r, boundsOf(p));
        r.u32(static_cast<std::uint32_t>(p.size()));
        for (const QPoint& pt : p) {
            r.i32(pt.x());
            r.i32(pt.y());
        }
        extend(boundsOf(p));
        put(type, r);
    }
    // Each value is written as 32 bits.
    void record(std::uint32_t type, std::initializer_list<std::uint32_t> values) {
        Bytes r;
        for (std::uint32_t v : values) r.u32(v);
        put(type, r);
    }
    // The size field counts the 8 bytes of type and size plus the body.
    void put(std::uint32_t type, const Bytes& body) {
        m_records.u32(type);
        m_records.u32(static_cast<std::uint32_t>(8 + body.size()));
        m_records.raw(body.data());
        ++m_count;
    }

    QSize m_size;
    double m_dpi;
    Bytes m_records;
    std::uint32_t m_count = 0;
};

class WmfWriter final : public RecordWriter {
public:
    // WMF counts objects from 0. The window extent is written height first, as every WMF writer
    // below puts y before x.
    WmfWriter(QSize size, double dpi) : RecordWriter(0), m_size(size), m_dpi(dpi) {
        record(kMetaSetMapMode, {1}); // MM_TEXT
        record(kMetaSetWindowOrg, {0, 0});
        record(kMetaSetWindowExt, {clamp16(size.height()), clamp16(size.width())});
        record(kMetaSetBkMode, {kTransparent});
        record(kMetaSetTextAlign, {kTaBaseline});
    }

    void polygon(const QPolygon& p) override { points(kMetaPolygon, p); }
    void polyline(const QPolygon& p) override { points(kMetaPolyline, p); }
    // Ring count and per-ring counts in 16 bits, then every point clamped to 16 bits; unlike EMF,
    // no bounds are written.
    void polyPolygon(const std::vector<QPolygon>& rings) override {
        Bytes r;
        r.u16(static_cast<std::uint32_t>(rings.size()));
        for (const QPolygon& ring : rings) r.u16(static_cast<std::uint32_t>(ring.size()));
        for (const QPolygon& ring : rings) {
            for (const QPoint& pt : ring) {
                r.i16(clamp16(pt.x()));
                r.i16(clamp16(pt.y()));
            }
        }
        put(kMetaPolyPolygon, r);
    }
    // Bottom, right, top, left, with right and bottom made exclusive: QRect(10, 20, 5, 5) has
    // right() 14 and writes 15.
    void ellipse(const QRect& b) override {
        record(kMetaEllipse, {clamp16(b.bottom() + 1), clamp16(b.right() + 1), clamp16(b.top()),
                              clamp16(b.left())});
    }
    // y, x, byte count, options 0, then the bytes padded to even length and one 16-bit advance per
    // character; encode() gives one byte per QChar, so advances and bytes line up.
    void text(QPoint at, const QString& s, const std::vector<std::int32_t>& dx) override {
        const QByteArray bytes = encode(s);
        Bytes r;
        r.i16(clamp16(at.y()));
        r.i16(clamp16(at.x()));
        r.u16(static_cast<std::uint32_t>(bytes.size()));
        r.u16(0); // no options, no rectangle
        r.raw(bytes);
        r.padTo(2);
        for (std::int32_t d : dx) r.i16(clamp16(d));
        put(kMetaExtTextOut, r);
    }
    // Raster operation, usage, source height and width, source y and x (0), destination height and
    // width, destination y and x, then the bitmap header and bits.
    void image(const QRect& target, const QImage& img) override {
        const auto [info, bits] = dib(img);
        Bytes r;
        r.u32(kSrcCopy);
        r.u16(0); // DIB_RGB_COLORS
        r.i16(clamp16(img.height()));
        r.i16(clamp16(img.width()));
        r.i16(0);
        r.i16(0);
        r.i16(clamp16(target.height()));
        r.i16(clamp16(target.width()));
        r.i16(clamp16(target.y()));
        r.i16(clamp16(target.x()));
        r.raw(info);
        r.raw(bits);
        put(kMetaStretchDib, r);
    }

    // The end record holds only its 3-word header. The placeable header covers the picture from
    // (0, 0) to its size.
    QByteArray finish() override {
        put(kMetaEof, Bytes());
        Bytes out;
        // Placeable header: key, handle, bounds, units per inch, reserved, checksum.
        out.u32(0x9AC6CDD7);
        out.u16(0);
        out.i16(0);
        out.i16(0);
        out.i16(clamp16(m_size.width()));
        out.i16(clamp16(m_size.height()));
        // Units per inch from the resolution, clamped to 1..65535.
        out.u16(static_cast<std::uint32_t>(std::clamp(std::lround(m_dpi), 1L, 65535L)));
        out.u32(0);
        // XOR of the placeable header's first ten 16-bit words, its first 20 bytes.
        std::uint16_t checksum = 0;
        for (int i = 0; i < 20; i += 2) {
            checksum ^=
                static_cast<std::uint16_t>(static_cast<std::uint8_t>(out.data()[i]) |
                                           static_cast<std::uint8_t>(out.data()[i + 1]) << 8);
        }
        out.u16(checksum);
        // Standard header (sizes in 16-bit words).
        out.u16(1); // in memory
        out.u16(9);
        out.u16(0x0300);
        // File size in words: the 18 header bytes plus the records, not counting the placeable
        // header.
        out.u32(static_cast<std::uint32_t>((18 + m_records.size()) / 2));
        // Object count from the slot table, at least 1.
        out.u16(static_cast<std::uint32_t>(std::max(1, slotCount())));
        // Largest record in words, tracked by put().
        out.u32(m_maxRecord);
        out.u16(0);
        out.raw(m_records.data());
        return out.data();
    }

protected:
    // The slot is not written: WMF gives a new object the lowest free index, which takeSlot()
    // chooses the same way.
    void createPen(int, const PenSpec& p) override {
        // Style, width as the x of a point whose y is 0, then the colour as two 16-bit halves, low
        // half first.
        record(kMetaCreatePenIndirect,
               {std::int32_t(p.style), clamp16(p.width), 0, std::int32_t(p.color & 0xFFFF),
                std::int32_t(p.color >> 16)});
    }
    void createBrush(int, const BrushSpec& b) override {
        record(kMetaCreateBrushIndirect, {std::int32_t(b.style), std::int32_t(b.color & 0xFFFF),
                                          std::int32_t(b.color >> 16), std::int32_t(b.hatch)});
    }
    // Same fields as the EMF font, in 16-bit words, then the face as Latin-1, at most 31
    // characters, zero-terminated and padded to even length.
    void createFont(int, const FontSpec& f) override {
        Bytes r;
        r.i16(f.height);
        r.i16(0);
        r.i16(f.escapement);
        r.i16(f.escapement);
        r.i16(f.weight);
        r.u8(f.italic);
        r.u8(f.underline);
        r.u8(f.strikeOut);
        r.u8(f.charset);
        r.u8(0);
        r.u8(0);
        r.u8(0);
        r.u8(0);
        QByteArray face = f.face.left(31).toLatin1();
        face.append('\0');
        r.raw(face);
        r.padTo(2);
        put(kMetaCreateFontIndirect, r);
    }
    void selectObject(int slot) override { record(kMetaSelectObject, {slot}); }
    void deleteObject(int slot) override { record(kMetaDeleteObject, {slot}); }
    void setTextColor(std::uint32_t c) override {
        record(kMetaSetTextColor, {std::int32_t(c & 0xFFFF), std::int32_t(c >> 16)});
    }
    void setPolyFillMode(std::uint32_t mode) override {
        record(kMetaSetPolyFillMode, {std::int32_t(mode)});
    }

public:
    // The character set a text needs: Greek letters are written in code page 1253.
    static std::uint8_t charsetOf(const QString& s) {
        // A single Greek letter makes the whole text use the Greek charset.
        for (QChar c : s) {
            if (isGreek(c)) return kGreekCharset;
        }
        return kAnsiCharset;
    }

private:
    // The Greek range both charsetOf and encode test.
    static bool isGreek(QChar c) { return c.unicode() >= 0x0384 && c.unicode() <= 0x03CE; }
    // Latin-1 letters as themselves, Greek letters in code page 1253, anything else "?".
    static QByteArray encode(const QString& s) {
        QByteArray out;
        for (QChar c : s) {
            const char16_t u = c.unicode();
            // Characters below 0x100 are written as their own byte; Greek ones are shifted down by
            // 0x2D0, so U+03B1 becomes 0xE1.
            if (u < 0x100) {
                out.append(static_cast<char>(u));
            } else if (isGreek(c)) {
                out.append(static_cast<char>(u - 0x2D0));
            } else {
                out.append('?');
            }
        }
        return out;
    }
    // Point count, then each point as clamped 16-bit x, y.
    void points(std::uint16_t function, const QPolygon& p) {
        Bytes r;
        r.u16(static_cast<std::uint32_t>(p.size()));
        for (const QPoint& pt : p) {
            r.i16(clamp16(pt.x()));
            r.i16(clamp16(pt.y()));
        }
        put(function, r);
    }
    // Each value is written as a 16-bit signed word.
    void record(std::uint16_t function, std::initializer_list<std::int32_t> values) {
        Bytes r;
        for (std::int32_t v : values) r.i16(v);
        put(function, r);
    }
    // Size in words counts the 6-byte header (3 words) and the body rounded up to words: a 5-byte
    // body gives 6 words; padTo keeps the buffer at even length.
    void put(std::uint16_t function, const Bytes& body) {
        const auto words = static_cast<std::uint32_t>(3 + (body.size() + 1) / 2);
        m_records.u32(words);
        m_records.u16(function);
        m_records.raw(body.data());
        m_records.padTo(2);
        m_maxRecord = std::max(m_maxRecord, words);
    }

    QSize m_size;
    double m_dpi;
    Bytes m_records;
    std::uint32_t m_maxRecord = 3;
};

// ---- clipping ----------------------------------------------------------------------------

// The parts of a polyline inside a rectangle (Liang-Barsky on each segment).
std::vector<QPolygonF> clipPolyline(const QPolygonF& line, const QRectF& clip) {
    // Runs of consecutive inside segments are joined into one polyline; any segment or part
    // outside ends the current run.
    std::vector<QPolygonF> runs;
    QPolygonF current;
    auto flush = [&] {
        if (current.size() >= 2) runs.push_back(current);
        current.clear();
    };
    // For each segment, [t0, t1] is the part of the parameter range from a to b that lies inside
    // the rectangle.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], b = line[i + 1];
        double t0 = 0, t1 = 1;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        // One p, q pair for each edge: left, right, top, bottom. When p is 0 the segment is
        // parallel to that edge, and it lies wholly outside if q < 0.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() - clip.left(), clip.right() - a.x(), a.y() - clip.top(),
                             clip.bottom() - a.y()};
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0) inside = false;
            } else {
                const double t = q[k] / p[k];
                // p < 0 is where the segment enters through that edge and raises t0; p > 0 is
                // where it leaves and lowers t1.
                if (p[k] < 0) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
                if (t0 > t1) inside = false;
            }
        }
        if (!inside) {
            flush();
            continue;
        }
        const QPointF s(a.x() + t0 * dx, a.y() + t0 * dy);
        const QPointF e(a.x() + t1 * dx, a.y() + t1 * dy);
        // A segment that starts where the previous kept part ended continues the run; otherwise a
        // new run begins at the entry point.
        if (current.isEmpty() || current.last() != s) {
            flush();
            current << s;
        }
        current << e;
        // t1 < 1 means the segment leaves the rectangle, so the run ends at the exit point.
        if (t1 < 1) flush();
    }
    flush();
    return runs;
}

// Rounds to whole pixels and drops consecutive equal points, so a short line can shrink to one
// point; callers check the size.
QPolygon rounded(const QPolygonF& p) {
    QPolygon out;
    out.reserve(p.size());
    for (const QPointF& pt : p) {
        const QPoint q(static_cast<int>(std::lround(pt.x())),
                       static_cast<int>(std::lround(pt.y())));
        if (out.isEmpty() || out.last() != q) out << q;
    }
    return out;
}

} // namespace

// ---- the paint engine --------------------------------------------------------------------

class MetafileEngine final : public QPaintEngine {
public:
    // Records the picture size, resolution and format for the writer each begin() creates.
    MetafileEngine(QSize size, double dpi, MetafileFormat format)
        : QPaintEngine(QPaintEngine::AllFeatures), m_size(size), m_dpi(dpi), m_format(format) {}

    // Each painting pass starts a fresh writer and drops the bytes of the previous pass.
    bool begin(QPaintDevice* device) override {
        m_device = device;
        if (m_format == MetafileFormat::Emf) {
            m_writer = std::make_unique<EmfWriter>(m_size, m_dpi);
        } else {
            m_writer = std::make_unique<WmfWriter>(m_size, m_dpi);
        }
        m_data.clear();
        return true;
    }
    // finish() runs once per pass; resetting the writer makes later drawing calls return without
    // writing.
    bool end() override {
        if (m_writer) m_data = m_writer->finish();
        m_writer.reset();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }
    QByteArray data() const { return m_data; }

    // Caches the painter state. The clip is kept only as an axis-aligned rectangle in device
    // coordinates: the bounding box of the clip path or region, mapped by the transform. The
    // transform is applied first, so a transform set in the same update is used. An intersect
    // operation narrows an existing clip, and any other operation replaces it.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags f = s.state();
        if (f & DirtyPen) m_pen = s.pen();
        if (f & DirtyBrush) m_brush = s.brush();
        if (f & DirtyFont) m_font = s.font();
        if (f & DirtyTransform) m_transform = s.transform();
        if (f & DirtyClipEnabled && !s.isClipEnabled()) m_clip.reset();
        if (f & (DirtyClipPath | DirtyClipRegion)) {
            if (s.clipOperation() == Qt::NoClip) {
                m_clip.reset();
            } else {
                const QRectF r = (f & DirtyClipPath) ? s.clipPath().boundingRect()
                                                     : QRectF(s.clipRegion().boundingRect());
                const QRectF mapped = m_transform.mapRect(r);
                m_clip = (s.clipOperation() == Qt::IntersectClip && m_clip)
                             ? m_clip->intersected(mapped)
                             : mapped;
            }
        }
    }

    // Points are mapped to device coordinates first; polyline mode only strokes, and the other
    // modes fill and stroke.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF p;
        p.reserve(count);
        for (int i = 0; i < count; ++i) p << m_transform.map(points[i]);
        if (mode == PolylineMode) {
            strokePolyline(p);
            return;
        }
        fillAndStroke({p}, mode == WindingMode ? kWinding : kAlternate);
    }
    // Integer points go through the floating-point overload.
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }
    // Subpaths are flattened into polygons already in device coordinates.
    void drawPath(const QPainterPath& path) override {
        const QList<QPolygonF> rings = path.toSubpathPolygons(m_transform);
        if (rings.isEmpty()) return;
        if (m_brush.style() == Qt::NoBrush) {
            // Closed outlines as polygons without fill (as GDI draws a rectangle), open ones
            // as lines.
            std::vector<QPolygonF> closed;
            for (const QPolygonF& r : rings) {
                // A ring counts as closed when it has more than two points and its last point
                // equals its first.
                if (r.size() > 2 && r.isClosed())
                    closed.push_back(r);
                else
                    strokePolyline(r);
            }
            if (!closed.empty()) fillAndStroke(closed, kAlternate);
            return;
        }
        fillAndStroke(std::vector<QPolygonF>(rings.begin(), rings.end()),
                      path.fillRule() == Qt::WindingFill ? kWinding : kAlternate);
    }
    // Drawn as a GDI ellipse only when the transform is at most a scale and the box lies wholly
    // inside the clip; otherwise it is flattened into a path, which can be rotated and clipped.
    void drawEllipse(const QRectF& r) override {
        const QRectF box = m_transform.mapRect(r);
        if (m_transform.type() > QTransform::TxScale || (m_clip && !m_clip->contains(box))) {
            QPainterPath path;
            path.addEllipse(r);
            drawPath(path);
            return;
        }
        if (!selectPenAndBrush()) return;
        m_writer->ellipse(box.toAlignedRect());
    }
    // Text is all or nothing: it is dropped when its reference point lies outside the clip or when
    // the pen draws nothing.
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QString s = item.text();
        if (s.isEmpty() || !m_writer) return;
        const QPointF at = m_transform.map(p);
        if (m_clip && !m_clip->contains(at)) return;
        const QColor color = m_pen.color();
        if (m_pen.style() == Qt::NoPen || color.alpha() == 0) return;
        // Uniform scale of the transform: a scale of 2 has determinant 4 and gives 2.
        const double scale = std::sqrt(std::abs(m_transform.determinant()));
        const QFont font = item.font();
        // Point sizes become pixels at the device resolution: 9 pt at 96 dpi is 12 px.
        const double pixels =
            font.pointSizeF() > 0 ? font.pointSizeF() * m_dpi / 72.0 : font.pixelSize();
        FontSpec f;
        // Negative height means character height, at least 1 pixel.
        f.height = -std::max(1, static_cast<int>(std::lround(pixels * scale)));
        // GDI turns text counter-clockwise in tenths of a degree; pixel rows grow downward.
        const double degrees =
            std::atan2(-m_transform.m12(), m_transform.m11()) * 180.0 / 3.14159265358979323846;
        f.escapement = static_cast<std::int32_t>(std::lround(degrees * 10));
        f.weight = font.weight();
        f.italic = font.italic();
        f.underline = font.underline();
        f.strikeOut = font.strikeOut();
        f.face = font.family();
        f.charset = m_format == MetafileFormat::Wmf ? WmfWriter::charsetOf(s)
                                                    : static_cast<std::uint8_t>(kDefaultCharset);
        m_writer->useFont(f);
        m_writer->useTextColor(colorRef(color));
        // Advances are measured on this device and scaled, one per QChar, matching what both
        // writers expect.
        const QFontMetricsF fm(font, m_device);
        std::vector<std::int32_t> dx;
        dx.reserve(static_cast<size_t>(s.size()));
        for (QChar c : s)
            dx.push_back(static_cast<std::int32_t>(std::lround(fm.horizontalAdvance(c) * scale)));
        m_writer->text(at.toPoint(), s, dx);
    }
    // Pixmaps are drawn as images.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        if (!m_writer || image.isNull()) return;
        // Only the source part is written, stretched into the bounding box of the mapped target;
        // that box is not cut at the clip.
        const QImage part = image.copy(sr.toAlignedRect());
        m_writer->image(m_transform.mapRect(r).toAlignedRect(), part);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override {
        drawPixmap(r, pm, QRectF(pm.rect()));
    }

private:
    // Selects the state's pen and brush; false when neither draws anything.
    bool selectPenAndBrush() {
        // Both are selected even if only one draws, so the writer holds exactly this state for the
        // next record.
        if (!m_writer) return false;
        const PenSpec pen = penSpec();
        const BrushSpec brush = brushSpec();
        if (pen.style == kPsNull && brush.style == kBsNull) return false;
        m_writer->usePen(pen);
        m_writer->useBrush(brush);
        return true;
    }
    // A missing or fully transparent pen gives the null pen; dash styles not listed below become
    // solid.
    PenSpec penSpec() const {
        PenSpec p;
        if (m_pen.style() == Qt::NoPen || m_pen.color().alpha() == 0) return p;
        switch (m_pen.style()) {
        case Qt::DashLine:
            p.style = kPsDash;
            break;
        case Qt::DotLine:
            p.style = kPsDot;
            break;
        case Qt::DashDotLine:
            p.style = kPsDashDot;
            break;
        case Qt::DashDotDotLine:
            p.style = kPsDashDotDot;
            break;
        default:
            p.style = kPsSolid;
            break;
        }
        // Cosmetic pens are already in device pixels; other widths follow the uniform scale, and
        // any width rounds to at least 1, so 0.3 gives 1.
        const double scale =
            m_pen.isCosmetic() ? 1.0 : std::sqrt(std::abs(m_transform.determinant()));
        p.width = std::max(1, static_cast<int>(std::lround(m_pen.widthF() * scale)));
        p.color = colorRef(m_pen.color());
        return p;
    }
    BrushSpec brushSpec() const {
        BrushSpec b;
        const Qt::BrushStyle style = m_brush.style();
        // A missing or fully transparent brush gives the null brush; any other alpha is dropped by
        // colorRef.
        if (style == Qt::NoBrush || m_brush.color().alpha() == 0) return b;
        b.color = colorRef(m_brush.color());
        b.style = kBsHatched;
        switch (style) {
        case Qt::HorPattern:
            b.hatch = kHsHorizontal;
            break;
        case Qt::VerPattern:
            b.hatch = kHsVertical;
            break;
        case Qt::FDiagPattern:
            b.hatch = kHsFDiagonal;
            break;
        case Qt::BDiagPattern:
            b.hatch = kHsBDiagonal;
            break;
        case Qt::CrossPattern:
            b.hatch = kHsCross;
            break;
        case Qt::DiagCrossPattern:
            b.hatch = kHsDiagCross;
            break;
        default:
            // Solid, the dense patterns, gradients and textures: their colour.
            if (style >= Qt::LinearGradientPattern && style <= Qt::ConicalGradientPattern &&
                m_brush.gradient() && !m_brush.gradient()->stops().isEmpty()) {
                b.color = colorRef(m_brush.gradient()->stops().first().second);
            }
            b.style = kBsSolid;
            b.hatch = 0;
            break;
        }
        return b;
    }

    // The pen is selected before clipping, so a line that is wholly clipped away may still leave a
    // pen record.
    void strokePolyline(const QPolygonF& line) {
        if (!m_writer || line.size() < 2) return;
        const PenSpec pen = penSpec();
        if (pen.style == kPsNull) return;
        m_writer->usePen(pen);
        if (!m_clip) {
            const QPolygon p = rounded(line);
            if (p.size() >= 2) m_writer->polyline(p);
            return;
        }
        // Each run that survives the clip is written as its own polyline.
        for (const QPolygonF& run : clipPolyline(line, *m_clip)) {
            const QPolygon p = rounded(run);
            if (p.size() >= 2) m_writer->polyline(p);
        }
    }

    // With a clip, the fill and the outline are written separately, so that edges cut by the clip
    // are never outlined.
    void fillAndStroke(const std::vector<QPolygonF>& rings, std::uint32_t fillMode) {
        if (!m_writer) return;
        const PenSpec pen = penSpec();
        const BrushSpec brush = brushSpec();
        if (pen.style == kPsNull && brush.style == kBsNull) return;
        m_writer->usePolyFillMode(fillMode);
        if (m_clip) {
            // Cut the fill at the clip, then draw the outline as clipped lines.
            if (brush.style != kBsNull) {
                std::vector<QPolygon> cut;
                const QPolygonF box(*m_clip);
                for (const QPolygonF& r : rings) {
                    // Each ring is intersected with the clip rectangle and rounded; pieces with
                    // fewer than 3 points are dropped.
                    const QPolygon p = rounded(r.intersected(box));
                    if (p.size() >= 3) cut.push_back(p);
                }
                if (!cut.empty()) {
                    // The cut fill is drawn with the null pen.
                    m_writer->usePen(PenSpec{});
                    m_writer->useBrush(brush);
                    emitRings(cut);
                }
            }
            if (pen.style != kPsNull) {
                // Each ring is closed so that its outline includes the closing edge.
                for (QPolygonF r : rings) {
                    if (!r.isClosed()) r << r.first();
                    strokePolyline(r);
                }
            }
            return;
        }
        // Without a clip, rings keep 2 or more points after rounding and go into one record with
        // the real pen and brush.
        std::vector<QPolygon> out;
        for (const QPolygonF& r : rings) {
            const QPolygon p = rounded(r);
            if (p.size() >= 2) out.push_back(p);
        }
        if (out.empty()) return;
        m_writer->usePen(pen);
        m_writer->useBrush(brush);
        emitRings(out);
    }
    // One ring gives a polygon record and several give one poly-polygon, so holes follow the fill
    // mode.
    void emitRings(const std::vector<QPolygon>& rings) {
        if (rings.size() == 1) {
            m_writer->polygon(rings.front());
        } else {
            m_writer->polyPolygon(rings);
        }
    }

    QSize m_size;
    double m_dpi;
    MetafileFormat m_format;
    QPaintDevice* m_device = nullptr;
    std::unique_ptr<RecordWriter> m_writer;
    QByteArray m_data;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    QTransform m_transform;
    std::optional<QRectF> m_clip;
};

// ---- the device --------------------------------------------------------------------------

MetafileDevice::MetafileDevice(QSize size, double dpi, MetafileFormat format)
    : m_size(size), m_dpi(dpi > 0 ? dpi : 96.0),
      m_engine(std::make_unique<MetafileEngine>(size, m_dpi, format)) {}

// Defined here, where MetafileEngine is a complete type for the unique_ptr.
MetafileDevice::~MetafileDevice() = default;

// Every painter on this device uses the same engine.
QPaintEngine* MetafileDevice::paintEngine() const {
    return m_engine.get();
}

// Empty until a painter has ended on the device.
QByteArray MetafileDevice::data() const {
    return m_engine->data();
}

PictureResult MetafileDevice::save(const QString& path) const {
    return WritePictureFile(path, data());
}

// Sizes in millimetres follow from the resolution: 960 pixels at 96 dpi give 254 mm.
int MetafileDevice::metric(PaintDeviceMetric metric) const {
    const double mmPerPixel = 25.4 / m_dpi;
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        return static_cast<int>(std::lround(m_size.width() * mmPerPixel));
    case PdmHeightMM:
        return static_cast<int>(std::lround(m_size.height() * mmPerPixel));
    case PdmNumColors:
        return 0xFFFFFF;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return static_cast<int>(std::lround(m_dpi));
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        // Metrics not listed are reported as 0.
        return 0;
    }
}

// Returns empty bytes when the painter cannot begin. The plot is painted into a rectangle of the
// picture's size at the origin, and the bytes are read after end(), which finishes the writer.
QByteArray PlotMetafileBytes(const Plot& plot, QSize size, double dpi, MetafileFormat format) {
    MetafileDevice device(size, dpi, format);
    QPainter painter;
    if (!painter.begin(&device)) return {};
    plot.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return device.data();
}

// Writes the bytes built by PlotMetafileBytes to the file.
PictureResult WritePlotMetafile(const Plot& plot, QSize size, double dpi, const QString& path,
                                MetafileFormat format) {
    return WritePictureFile(path, PlotMetafileBytes(plot, size, dpi, format));
}

} // namespace kv
