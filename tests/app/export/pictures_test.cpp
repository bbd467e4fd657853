// Pictures of the charts: the Picture settings, bitmaps at screen size and to scale with their
// resolution fields, fonts given back after an enlarged export, the stacked bitmap, SVG and PDF,
// and the Windows metafiles parsed record by record (and, where the converters are installed,
// turned into SVG by them).
#include "support/sectionmodel.h"
#include "support/guievents.h"

#include "export/metafile.h"
#include "export/pictures.h"
#include "export/printing.h"
#include "dialogs/tprintprev.h"
#include "dialogs/tprntset.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"
#include "support/samplesurvey.h"

#include "../core/io/savefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtMath>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

using namespace kv;

namespace {

// Reads four bytes at `at` as a little-endian unsigned number: the bytes 01 02 03 04 give
// 0x04030201. The caller must keep at + 3 inside the array.
std::uint32_t u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}
// The same four bytes reinterpreted as signed, so 0xFFFFFFFF gives -1, as coordinates and bounds
// need.
std::int32_t i32(const QByteArray& b, qsizetype at) {
    return static_cast<std::int32_t>(u32(b, at));
}
// Two bytes little-endian: 0x34 followed by 0x12 gives 0x1234.
std::uint16_t u16(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
// Signed view of the same two bytes, used for the placeable header's bounds.
std::int16_t i16(const QByteArray& b, qsizetype at) {
    return static_cast<std::int16_t>(u16(b, at));
}

// Gives an empty array when the file cannot be opened. A missing file therefore compares unequal
// to any expected content and fails wholeFile.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The layered sample section (1000 m by 100 m) in a view on screen.
struct Section {
    TPolygonChart chart;
    // The model is set before the view is sized and shown. The constructor waits until the window
    // is exposed, so the sizes, layouts and grabs the tests take are those of the shown view. The
    // default size is 900 by 360.
    explicit Section(int w = 900, int h = 360) {
        chart.setModel(sample::LayeredSection());
        chart.setAxisTitles(QStringLiteral("<font name=arial>X,m"),
                            QStringLiteral("<font name=arial>Z,m"));
        chart.resize(w, h);
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Exports, layouts and grabs in the tests go through the chart's plot widget, not the chart
    // itself.
    PlotWidget& view() { return *chart.plotWidget(); }
};

// Builds settings in which the scale fields rule. Automatic is off, so the picture size comes from
// the scales in m per cm and the resolution in dpi, not from the view.
PictureSettings toScale(double vertical, double horizontal, double dpi, int increase = 0) {
    PictureSettings s;
    s.verticalScale = vertical;
    s.horizontalScale = horizontal;
    s.resolution = dpi;
    s.fontSizeIncrease = increase;
    s.automatic = false;
    return s;
}

// Every font of a plot that the size increase enlarges, with the increase itself.
std::vector<QFont> fontsOf(const Plot& p) {
    std::vector<QFont> fonts;
    // For each of the three axes, both the tick-label font and the title font are collected.
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        fonts.push_back(p.axis(id).labelFont);
        fonts.push_back(p.axis(id).titleFont);
    }
    fonts.push_back(const_cast<Plot&>(p).titleFont());
    fonts.push_back(const_cast<Plot&>(p).legendFont());
    for (int i = 0; i < p.seriesCount(); ++i) fonts.push_back(p.series(i).marksFont);
    // The increase is added as a font whose family is its number. A single vector comparison then
    // also checks that the increase went back to its earlier value.
    fonts.push_back(QFont(QString::number(p.fontSizeIncrease())));
    return fonts;
}

// A parsed enhanced metafile: header fields and the records in order.
struct Emf {
    QByteArray bytes;
    // Each record's type with its byte offset in `bytes`, in file order. Tests read a record's
    // fields at that offset plus the field's position.
    std::vector<std::pair<std::uint32_t, qsizetype>> records; // type, offset
    QStringList texts;
    std::vector<std::uint32_t> brushColors;

    // Walks the records from the start. The walk stops at the first record whose size is below 8,
    // not a multiple of 4, or past the end; the records before it are kept. A truncated file thus
    // gives a shorter list, not an error.
    explicit Emf(const QByteArray& b) : bytes(b) {
        qsizetype at = 0;
        while (at + 8 <= bytes.size()) {
            const std::uint32_t type = u32(bytes, at), size = u32(bytes, at + 4);
            if (size < 8 || size % 4 || at + size > bytes.size()) break;
            records.emplace_back(type, at);
            if (type == 84) { // EMR_EXTTEXTOUTW
                // The text record holds its character count at 44 and the offset of its UTF-16
                // characters at 48, both counted from the start of the record.
                const std::uint32_t n = u32(bytes, at + 44), off = u32(bytes, at + 48);
                QString s;
                for (std::uint32_t i = 0; i < n; ++i) s += QChar(u16(bytes, at + off + 2 * i));
                texts << s;
            }
            // A record of type 39 adds the colour at offset 16 unless its field at 12 holds 1. The
            // colours are compared as 0x00BBGGRR against sample::Rgb.
            if (type == 39 && u32(bytes, at + 12) != 1) brushColors.push_back(u32(bytes, at + 16));
            at += size;
        }
    }
    // Counts the records of one type.
    int count(std::uint32_t type) const {
        return static_cast<int>(std::count_if(records.begin(), records.end(),
                                              [&](const auto& r) { return r.first == type; }));
    }
};

struct Wmf {
    QByteArray bytes;
    std::vector<std::uint16_t> functions;
    QStringList texts;
    std::vector<std::uint32_t> penColors;
    // Set only when the end record (function 0) ends exactly at the last byte of the file.
    bool complete = false;

    explicit Wmf(const QByteArray& b) : bytes(b) {
        // Records start after the 22-byte placeable header and the 18-byte standard header, which
        // is 9 words of 2 bytes.
        qsizetype at = 22 + 18;
        while (at + 6 <= bytes.size()) {
            // Each record starts with its size in 16-bit words (four bytes) and its function (two
            // bytes). A size below 3 words, or one that reaches past the end, stops the walk.
            const std::uint32_t words = u32(bytes, at);
            const std::uint16_t function = u16(bytes, at + 4);
            if (words < 3 || at + 2 * qsizetype(words) > bytes.size()) break;
            functions.push_back(function);
            if (function == 0x0A32) { // META_EXTTEXTOUT
                // The text record keeps its byte count at 10 and its single-byte characters from
                // 14. They are read as Latin-1 so that each byte maps to exactly one character,
                // e.g. 0xC4 stays 0xC4.
                const int n = u16(bytes, at + 10);
                texts << QString::fromLatin1(bytes.mid(at + 14, n));
            }
            // For records of function 0x02FA whose field at 6 is not 5, the colour is the low
            // three bytes at 12. The first two come from u16 and the third is masked out of u32,
            // which gives red | green << 8 | blue << 16.
            if (function == 0x02FA && u16(bytes, at + 6) != 5)
                penColors.push_back(u16(bytes, at + 12) | (u32(bytes, at + 12) & 0xFF0000));
            at += 2 * qsizetype(words);
            // The walk stops at the end record even if bytes remain; `complete` then says whether
            // none remain.
            if (function == 0) {
                complete = at == bytes.size();
                break;
            }
        }
    }
    int count(std::uint16_t function) const {
        return static_cast<int>(std::count(functions.begin(), functions.end(), function));
    }
};

// The upper chart with two curves and its titles.
struct Curves {
    CurveChart chart;
    Curves(int w, int h) {
        Plot& p = chart.plot();
        p.axis(AxisId::Bottom).title = QStringLiteral("<font name=arial>X,m");
        p.axis(AxisId::Left).title =
            QStringLiteral("<font name=symbol>D<font name=arial>F<font name=arial size=-2>mG");
        PlotSeries& s = chart.series(kGravityObserved);
        PlotSeries& c = chart.series(kGravityCalculated);
        // 51 points every 20 m from x 0 to x 1000. The observed curve is sin(i / 8) and the
        // calculated one is 0.9 times that, so the two curves stay apart.
        for (int i = 0; i <= 50; ++i) {
            s.addPoint(20.0 * i, std::sin(i / 8.0));
            c.addPoint(20.0 * i, std::sin(i / 8.0) * 0.9);
        }
        chart.setXRange(0, 1000);
        chart.resize(w, h);
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
};

// Runs an external converter and waits up to 60 s. A timeout or a non-zero exit gives an empty
// string; otherwise the result is the output file as UTF-8, which is empty if the converter wrote
// nothing.
QString runConverter(const QString& program, const QStringList& args, const QString& out) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(readAll(out));
}

using test::onNextModal;

// The main window with the sample survey open and every message collected.
struct Window {
    // The folder is declared before the form so that it outlives the form, whose settings file
    // lies inside it.
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;
    QStringList messages;
    Window() {
        form = std::make_unique<Tmainform>(dir.filePath("settings.ini"));
        // Every message the form reports is appended to `messages` instead of being shown. Tests
        // can then require none, or exactly one with a given text.
        form->setMessageHandler([this](const QString& m) { messages << m; });
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QString file = path("a.kvx");
        // A sample survey is written and opened so that every save has data. A failure here is
        // reported, but construction goes on.
        EXPECT_TRUE(sample::writeSampleSurvey(file.toStdString(), {}).ok);
        EXPECT_TRUE(form->openSurveyFile(file));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Sets a text field of the form's picture settings dialog, found by object name. A missing
    // field fails the test, and the ASSERT returns from this helper only.
    void setField(const char* name, const QString& text) {
        auto* edit = form->prntset()->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }
};

// The page size of a PDF file in points (its first MediaBox), and whether it draws text.
struct PdfPage {
    double width = 0, height = 0;
    bool hasText = false;
    // Reads the first /MediaBox array "[x0 y0 x1 y1]": "[0 0 842 595]" gives 842 by 595 points.
    // Without a MediaBox, or with other than four numbers, width and height stay 0 and hasText
    // stays false.
    explicit PdfPage(const QByteArray& doc) {
        const qsizetype box = doc.indexOf("/MediaBox");
        if (box < 0) return;
        const QList<QByteArray> n =
            doc.mid(box, doc.indexOf(']', box) - box).split('[').last().simplified().split(' ');
        if (n.size() != 4) return;
        width = n[2].toDouble() - n[0].toDouble();
        height = n[3].toDouble() - n[1].toDouble();
        // Any font resource in the file counts as drawn text.
        hasText = doc.contains("/Font");
    }
};

// A4 landscape at high resolution into a PDF. The tests reset the printer before reading the file
// back.
std::unique_ptr<QPrinter> pdfPrinter(const QString& path, bool noMargins = false) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Landscape);
    // With no margins, the paint rectangle starts at the page's corner, which
    // SectionAlonePrintsWithoutMargins checks.
    if (noMargins) printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    return printer;
}

} // namespace

TEST(Pictures, SettingsDialogDefaultsAndRules) {
    Tprntset dialog;
    EXPECT_EQ(dialog.windowTitle(), "Picture settings");
    // The dialog's fixed size and its defaults: 20 and 50 m per cm, 100 dpi, no font increase, and
    // Automatic checked.
    EXPECT_EQ(dialog.size(), QSize(258, 232));
    const PictureSettings s = dialog.settings();
    EXPECT_EQ(s.verticalScale, 20.0);
    EXPECT_EQ(s.horizontalScale, 50.0);
    EXPECT_EQ(s.resolution, 100.0);
    EXPECT_EQ(s.fontSizeIncrease, 0);
    EXPECT_TRUE(s.automatic);
    EXPECT_TRUE(s.usable());
    // The scales say what they mean, and every caption is whole inside the dialog.
    dialog.show();
    QStringList captions;
    // Each label must lie wholly inside the dialog and be at least as wide as its size hint, so no
    // caption is clipped.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        captions << label->text();
        EXPECT_TRUE(dialog.rect().contains(label->geometry())) << label->text().toStdString();
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    EXPECT_EQ(captions.count("m per cm"), 2);
    EXPECT_TRUE(captions.contains("Vertical scale"));
    // The joined captions must hold no "1:" ratio wording, because the scales are given in m per
    // cm.
    EXPECT_FALSE(captions.join(' ').contains("1:"));
    // The font increase has no bounds.
    auto* spin = dialog.findChild<QSpinBox*>("SpinEdit1");
    ASSERT_NE(spin, nullptr);
    // A negative increase reaches the settings unchanged, since the spin box has no lower bound.
    spin->setValue(-40);
    EXPECT_EQ(dialog.settings().fontSizeIncrease, -40);

    const struct {
        const char* field;
        const char* text;
        bool usable;
    } cases[] = {{"Edit1", "abc", false}, {"Edit2", "0", false},    {"Edit3", "-100", false},
                 {"Edit1", "", false},    {"Edit3", "300,5", true}, {"Edit2", "12.5", true}};
    // Each case uses a fresh dialog, so an earlier bad field cannot make a later case unusable.
    // Letters, zero, a negative value and an empty field are not usable; a decimal comma ("300,5")
    // and a point ("12.5") both are.
    for (const auto& c : cases) {
        Tprntset d;
        auto* edit = d.findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        edit->setText(c.text);
        EXPECT_EQ(d.settings().usable(), c.usable) << c.field << " " << c.text;
    }
}

TEST(Pictures, BitmapToScaleHasTheScaleAndItsResolutionInTheHeader) {
    Section section;
    QTemporaryDir dir;
    const PictureResult r = SaveModelPicture(section.view(), dir.filePath("model.txt"),
                                             PictureFormat::Bmp, toScale(20, 50, 100));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The format's extension replaces the given one: "model.txt" is written as "model.bmp".
    EXPECT_EQ(r.path, dir.filePath("model.bmp"));
    const QByteArray bmp = readAll(r.path);
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), "BM");
    // 40 at offset 14 is the size of the BMP information header. Its horizontal and vertical
    // resolution fields lie at 38 and 42.
    ASSERT_EQ(u32(bmp, 14), 40u);  // the information header
    // 100 dpi is 100 / 0.0254 = 3937.0 pixels per metre.
    EXPECT_EQ(i32(bmp, 38), 3937); // pixels per metre, across and down
    EXPECT_EQ(i32(bmp, 42), 3937);

    // 1000 m at 1:50 is 20 cm, about 787 pixels at 100 dpi; 100 m at 1:20 is 5 cm.
    const QImage image(r.path);
    // The layout is recomputed on a 1 by 1 image set to the screen's resolution, so text is
    // measured as it was for the file. The left axis then spans 5 cm at 100 dpi, 5 / 2.54 × 100 =
    // 196.85 px.
    QImage screenDevice(1, 1, QImage::Format_RGB32); // drawn with the screen's font metrics
    screenDevice.setDotsPerMeterX(DotsPerMetre(section.view().logicalDpiX()));
    screenDevice.setDotsPerMeterY(screenDevice.dotsPerMeterX());
    const PlotLayout picture = section.view().plot().layout(QRectF(image.rect()), &screenDevice);
    EXPECT_NEAR(picture.transform.axis(AxisId::Bottom).length(), 787.4, 1.0);
    EXPECT_NEAR(picture.transform.axis(AxisId::Left).length(), 196.85, 1.0);
    // The frame keeps its screen size.
    const PlotLayout& screen = section.view().plotLayout();
    // The frame around the plotting area (labels and titles) keeps its screen width. The picture's
    // width minus 787.4 must match the view's width minus its bottom-axis length, within 4 px.
    const double screenFrame =
        section.view().width() - screen.transform.axis(AxisId::Bottom).length();
    EXPECT_NEAR(image.width() - 787.4, screenFrame, 4.0);
    EXPECT_EQ(image.width(), std::lround(image.width())); // whole pixels

    // The same to PNG: the pHYs chunk holds the resolution.
    const PictureResult png = SaveModelPicture(section.view(), dir.filePath("model.bmp"),
                                               PictureFormat::Png, toScale(20, 50, 100));
    ASSERT_TRUE(png.ok);
    const QImage pngImage(png.path);
    EXPECT_EQ(pngImage.dotsPerMeterX(), 3937);
    EXPECT_EQ(pngImage.dotsPerMeterY(), 3937);
    EXPECT_EQ(pngImage.size(), image.size());
}

TEST(Pictures, AutomaticSizeIsTheViewsSize) {
    Section section(700, 300);
    QTemporaryDir dir;
    // Default settings are automatic, so the picture takes the view's size and the scale fields
    // are not used.
    const PictureResult r = SaveModelPicture(section.view(), dir.filePath("a.bmp"),
                                             PictureFormat::Bmp, PictureSettings{});
    ASSERT_TRUE(r.ok);
    const QImage image(r.path);
    EXPECT_EQ(image.size(), section.view().size());
    const QByteArray bmp = readAll(r.path);
    // The writer's own resolution: the screen's.
    EXPECT_EQ(i32(bmp, 38), DotsPerMetre(section.view().logicalDpiX()));
    // What the view shows.
    const QImage shown = section.view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The model point x 500 m, z 45 m lies inside a layer of the sample section. Its pixel in the
    // saved picture must have the colour the view shows there.
    const QPointF inLayer = section.chart.toPixel({500, 45});
    EXPECT_EQ(image.pixelColor(inLayer.toPoint()), shown.pixelColor(inLayer.toPoint()));
}

TEST(Pictures, FontIncreaseIsUsedForThePictureAndTakenOffAfterwards) {
    Section section;
    QTemporaryDir dir;
    const std::vector<QFont> before = fontsOf(std::as_const(section.view()).plot());
    // Both pictures use the same scales, so the increase of 3 is their only difference.
    const PictureResult plain = SaveModelPicture(section.view(), dir.filePath("plain.bmp"),
                                                 PictureFormat::Bmp, toScale(20, 50, 100));
    const PictureResult larger = SaveModelPicture(section.view(), dir.filePath("larger.bmp"),
                                                  PictureFormat::Bmp, toScale(20, 50, 100, 3));
    ASSERT_TRUE(plain.ok && larger.ok);
    // Larger labels make a larger frame around the same plotting area.
    EXPECT_GT(QImage(larger.path).width(), QImage(plain.path).width());
    EXPECT_GT(QImage(larger.path).height(), QImage(plain.path).height());
    // After the export, every font and the increase itself are as they were before.
    EXPECT_EQ(fontsOf(std::as_const(section.view()).plot()), before);
    // A refused picture gives the fonts back too.
    EXPECT_FALSE(SaveModelPicture(section.view(), dir.filePath("huge.bmp"), PictureFormat::Bmp,
                                  toScale(0.001, 0.001, 100, 3))
                     .ok);
    EXPECT_EQ(fontsOf(std::as_const(section.view()).plot()), before);
}

TEST(Pictures, SettingsThatGiveNoSizeWriteNothing) {
    Section section;
    QTemporaryDir dir;
    // Each setting gives no usable size: a zero scale, a missing scale (kMissing), a negative or
    // zero resolution, a NaN scale, or 1e-6 m per cm, which would make the picture far too large.
    const PictureSettings bad[] = {
        toScale(0, 50, 100), toScale(20, kMissing, 100),     toScale(20, 50, -1),
        toScale(20, 50, 0),  toScale(std::nan(""), 50, 100), toScale(1e-6, 50, 100)};
    for (const PictureSettings& s : bad) {
        const PictureResult r =
            SaveModelPicture(section.view(), dir.filePath("bad.bmp"), PictureFormat::Bmp, s);
        EXPECT_FALSE(r.ok);
        // A refusal is marked as such and carries a message, and no file is created under the
        // given name.
        EXPECT_TRUE(r.refused);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("bad.bmp")));
    }
}

// "Model&graphs" stacks the two charts as they are on screen, each at its own size: the picture
// is as wide as the wider one, so that neither chart nor the upper chart's legend (at its right
// end) is cut, and the legend has no check boxes, which are a control of the window (its width
// and the plotting area stay those of the window).
TEST(Pictures, ModelAndGraphsShowsBothChartsWholeWithTheirLegend) {
    // The upper chart is once wider (800) and once narrower (600) than the 700-pixel section, so
    // the blank area is tested on each side.
    for (const int upperWidth : {800, 600}) {
        SCOPED_TRACE(upperWidth);
        Curves upper(upperWidth, 250);
        // Both curves are put in the legend, so the window's legend has entries and their check
        // boxes.
        for (const int s : {kGravityObserved, kGravityCalculated})
            upper.chart.plot().series(s).showInLegend = true;
        Section section(700, 300);
        const double dpi = upper.chart.logicalDpiX();
        ASSERT_FALSE(upper.chart.legendCheckBoxRect(kGravityObserved).isEmpty());
        const QImage stacked =
            StackedChartsImage(std::as_const(upper.chart).plot(), upper.chart.size(),
                               std::as_const(section.view()).plot(), section.view().size(), dpi);
        const int width = std::max(upperWidth, 700);
        // Width is the wider chart; height is 250 + 300 = 550.
        ASSERT_EQ(stacked.size(), QSize(width, 550));
        const QImage top =
            RenderPlotImage(std::as_const(upper.chart).plot(), upper.chart.size(), dpi);
        // The upper chart sits at the top left and the section right below it at y 250. Each must
        // be pixel for pixel what it renders alone at its own size.
        EXPECT_EQ(stacked.copy(0, 0, upperWidth, 250), top);
        const QImage bottom =
            RenderPlotImage(std::as_const(section.view()).plot(), section.view().size(), dpi);
        EXPECT_EQ(stacked.copy(0, 250, 700, 300), bottom);
        // White beside the narrower chart.
        const QRect beside = upperWidth < width ? QRect(upperWidth, 0, width - upperWidth, 250)
                                                : QRect(700, 250, width - 700, 300);
        const QImage blank = stacked.copy(beside);
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x)
                ASSERT_EQ(blank.pixelColor(x, y), QColor(Qt::white)) << x << " " << y;
        // The whole legend, its frame's right edge inside the picture, and no check boxes.
        const PlotLayout picture =
            std::as_const(upper.chart).plot().layout(QRectF(top.rect()), &top);
        ASSERT_EQ(picture.legend.size(), 2u);
        for (const LegendEntry& e : picture.legend) EXPECT_TRUE(e.checkBox.isEmpty());
        // The plotting area where it is in the window, so that the x axes line up as there.
        EXPECT_EQ(picture.transform.plotRect(), upper.chart.transform().plotRect());
        // The legend's right edge, floored, must lie inside the picture. Down that column, leaving
        // out the top and bottom rows, more than half the pixels must be dark (grey below 100), so
        // the frame line is drawn and not cut.
        const int edge = qFloor(picture.legendRect.right());
        ASSERT_LT(edge, upperWidth);
        int frame = 0;
        for (int y = qCeil(picture.legendRect.top()) + 1; y < picture.legendRect.bottom() - 1; ++y)
            frame += qGray(stacked.pixel(edge, y)) < 100;
        EXPECT_GT(frame, picture.legendRect.height() / 2);
    }
}

// The gravity markers at the two ends of the profile (x = 0 and x = 5000 of the example) lie on
// the upper chart's frame and are drawn whole, in the window and in the picture: the half of each
// that lies outside the frame is there (only the marker can put the curves' colour there: the
// calculated curve stops at the frame).
TEST(Pictures, EndMarkersOfTheCurvesAreWhole) {
    QTemporaryDir dir;
    Tmainform form(dir.filePath("settings.ini"));
    form.setMessageHandler([](const QString&) {});
    form.resize(1100, 750);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The example survey is opened from the examples folder beside the docs sources.
    ASSERT_TRUE(form.openSurveyFile(QStringLiteral(KV_DOCS_SOURCE_DIR "/../examples/basin.kvx")));
    QApplication::processEvents();
    CurveChart* chart = form.curveChart();
    const PlotSeries& observed = chart->curve(kGravityObserved);
    ASSERT_GT(observed.count(), 2);
    const QColor colour = observed.marker.pen.color();
    // The marker's outline, antialiased: a paler shade of its colour.
    const auto outline = [&](QColor p) {
        return p != QColor(Qt::white) && std::abs(p.hueF() - colour.hueF()) < 0.05 &&
               p.saturationF() > 0.1;
    };
    // The marker's horizontal size plus one, rounded up: a size of 6 gives 7 px.
    const int reach = qCeil(observed.marker.horizSize + 1);
    const QImage shown = chart->grab().toImage();
    const QImage picture =
        RenderPlotImage(std::as_const(*chart).plot(), chart->size(), chart->logicalDpiX());
    // The window's layout has the legend's check boxes, the picture's not.
    const std::pair<QImage, PlotTransform> views[] = {
        {shown, chart->transform()},
        {picture, std::as_const(*chart).plot().layout(QRectF(picture.rect()), &picture).transform}};
    for (const auto& [image, t] : views) {
        const QRectF frame = t.plotRect();
        // Only the first and the last observed points are checked.
        for (const size_t i : {size_t{0}, observed.x.size() - 1}) {
            SCOPED_TRACE(observed.x[i]);
            const QPointF c = t.toPixel(observed.x[i], observed.y[i]);
            // Precondition: the marker's centre lies within 1 px of the left or the right frame
            // edge.
            ASSERT_TRUE(std::abs(c.x() - frame.left()) < 1 || std::abs(c.x() - frame.right()) < 1);
            const bool atLeft = c.x() < frame.center().x();
            // Columns outside the frame, up to the marker's reach.
            const int from = atLeft ? qRound(c.x()) - reach : qRound(c.x()) + 2;
            const int to = atLeft ? qRound(c.x()) - 2 : qRound(c.x()) + reach;
            int outside = 0;
            for (int y = qFloor(c.y()) - reach; y <= qCeil(c.y()) + reach; ++y)
                for (int x = from; x <= to; ++x) outside += outline(image.pixelColor(x, y));
            // At least three outline pixels must lie outside the frame.
            EXPECT_GE(outside, 3) << "the marker at " << c.x() << ", " << c.y() << " is cut";
        }
    }
}

TEST(Pictures, SvgAndPdfToScaleHaveThePhysicalSize) {
    Section section;
    QTemporaryDir dir;
    const PictureSettings s = toScale(20, 50, 100);
    // Both saves are given "m" with no extension and get their format's extension.
    const PictureResult svg =
        SaveModelPicture(section.view(), dir.filePath("m"), PictureFormat::Svg, s);
    const PictureResult pdf =
        SaveModelPicture(section.view(), dir.filePath("m"), PictureFormat::Pdf, s);
    ASSERT_TRUE(svg.ok && pdf.ok);
    // The expected pixel size at 100 dpi, against which both physical sizes are measured.
    const std::optional<QSize> size =
        PictureSizeToScale(section.view().plot(), section.view().size(), 100, s);
    ASSERT_TRUE(size);
    const QString text = QString::fromUtf8(readAll(svg.path));
    const QRegularExpressionMatch width =
        QRegularExpression(QStringLiteral("<svg width=\"([0-9.]+)mm\"")).match(text);
    ASSERT_TRUE(width.hasMatch()) << text.left(400).toStdString();
    // The SVG width in millimetres is pixels × 25.4 / 100, so 900 px would be 228.6 mm.
    EXPECT_NEAR(width.captured(1).toDouble(), size->width() * 25.4 / 100, 0.01);
    // The axis title and the layer name must stay text in the SVG, not outlines.
    EXPECT_TRUE(text.contains(">X,m<")) << "axis title as text";
    EXPECT_TRUE(text.contains(">Soil<"));
    const QByteArray doc = readAll(pdf.path);
    ASSERT_TRUE(doc.startsWith("%PDF"));
    const qsizetype box = doc.indexOf("/MediaBox");
    ASSERT_GE(box, 0);
    const QList<QByteArray> numbers =
        doc.mid(box, doc.indexOf(']', box) - box).split('[').last().simplified().split(' ');
    ASSERT_EQ(numbers.size(), 4);
    // The PDF page in points is pixels × 72 / 100, so 900 px would be 648 pt, within 1 pt.
    EXPECT_NEAR(numbers[2].toDouble(), size->width() * 72.0 / 100, 1.0);
    EXPECT_NEAR(numbers[3].toDouble(), size->height() * 72.0 / 100, 1.0);
}

TEST(Pictures, EnhancedMetafileOfTheSectionHoldsShapesAndText) {
    Section section(800, 320);
    QTemporaryDir dir;
    // Default, automatic settings, so the picture takes the view's 800 by 320.
    PictureSettings screen;
    const PictureResult r =
        SaveModelPicture(section.view(), dir.filePath("s.wmf"), PictureFormat::Emf, screen);
    ASSERT_TRUE(r.ok);
    // A ".wmf" name still gives an enhanced metafile, written as ".emf".
    EXPECT_EQ(r.path, dir.filePath("s.emf"));
    const Emf emf(readAll(r.path));
    ASSERT_FALSE(emf.records.empty());
    // Header: type 1, " EMF", file size and record count, bounds inside the picture.
    EXPECT_EQ(emf.records.front().first, 1u);
    EXPECT_EQ(u32(emf.bytes, 40), 0x464D4520u);
    // The header's file size at 48 and its record count at 52 must match what the parser walked.
    EXPECT_EQ(u32(emf.bytes, 48), static_cast<std::uint32_t>(emf.bytes.size()));
    EXPECT_EQ(u32(emf.bytes, 52), emf.records.size());
    EXPECT_EQ(emf.records.back().first, 14u); // EMR_EOF
    // The bounds at 8 to 20 (left, top, right, bottom) are inclusive pixels, so right is at most
    // 799 for a width of 800 and bottom at most 319.
    EXPECT_GE(i32(emf.bytes, 8), 0);
    EXPECT_GE(i32(emf.bytes, 12), 0);
    EXPECT_LE(i32(emf.bytes, 16), 799);
    EXPECT_LE(i32(emf.bytes, 20), 319);
    EXPECT_GT(i32(emf.bytes, 16), 700); // the drawing reaches across the picture
    EXPECT_EQ(i32(emf.bytes, 72), 800); // reference device in pixels
    EXPECT_EQ(i32(emf.bytes, 76), 320);

    // Records of type 3 and 8 are counted together as the bodies' polygons, at least 8 in all.
    EXPECT_GE(emf.count(3) + emf.count(8), 8) << "polygons of the bodies";
    EXPECT_GT(emf.count(4), 0) << "lines";
    EXPECT_GT(emf.count(82), 0) << "fonts";
    EXPECT_TRUE(emf.texts.contains("Soil"));
    EXPECT_TRUE(emf.texts.contains("X,m"));
    EXPECT_TRUE(emf.texts.contains("1000"));
    // The solid layer's fill colour 0x00BBGGRR.
    EXPECT_NE(std::find(emf.brushColors.begin(), emf.brushColors.end(),
                        static_cast<std::uint32_t>(sample::Rgb(255, 240, 170))),
              emf.brushColors.end());

    const QString converter = QStandardPaths::findExecutable("emf2svg-conv");
    // The metafile checks above hold without the converter; the skip only leaves out the
    // conversion part.
    if (converter.isEmpty()) GTEST_SKIP() << "emf2svg-conv is not installed";
    const QString svg =
        runConverter(converter, {"-i", r.path, "-o", dir.filePath("s.svg")}, dir.filePath("s.svg"));
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_TRUE(svg.contains("#FFF0AA", Qt::CaseInsensitive)) << "fill colour";
    EXPECT_TRUE(svg.contains("Soil"));
    EXPECT_TRUE(svg.contains("X,m"));
}

TEST(Pictures, WindowsMetafileOfTheCurvesHoldsLinesAndText) {
    Curves upper(640, 240);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.wmf");
    ASSERT_TRUE(WritePlotMetafile(std::as_const(upper.chart).plot(), upper.chart.size(),
                                  upper.chart.logicalDpiX(), path, MetafileFormat::Wmf));
    const Wmf wmf(readAll(path));
    // Placeable header: key, bounds, units per inch, checksum of the first ten words.
    ASSERT_GT(wmf.bytes.size(), 40);
    // The placeable header's key.
    EXPECT_EQ(u32(wmf.bytes, 0), 0x9AC6CDD7u);
    EXPECT_EQ(i16(wmf.bytes, 6), 0);
    // The bounds: left 0 at 6, right 640 at 10, bottom 240 at 12.
    EXPECT_EQ(i16(wmf.bytes, 10), 640);
    EXPECT_EQ(i16(wmf.bytes, 12), 240);
    // The units per inch at 14 equal the screen's logical dpi, so one metafile unit is one screen
    // pixel.
    EXPECT_EQ(u16(wmf.bytes, 14), upper.chart.logicalDpiX());
    std::uint16_t checksum = 0;
    // The XOR of the ten 16-bit words in bytes 0 to 19 must equal the word stored at 20.
    for (int i = 0; i < 20; i += 2) checksum ^= u16(wmf.bytes, i);
    EXPECT_EQ(u16(wmf.bytes, 20), checksum);
    // Standard header: 9 words, version 3, size in words.
    EXPECT_EQ(u16(wmf.bytes, 24), 9);
    EXPECT_EQ(u16(wmf.bytes, 26), 0x0300);
    // The size in words at 28, times two, must be the file size less the 22-byte placeable header.
    EXPECT_EQ(u32(wmf.bytes, 28) * 2, static_cast<std::uint32_t>(wmf.bytes.size() - 22));
    EXPECT_TRUE(wmf.complete) << "records end with META_EOF at the end of the file";

    EXPECT_GT(wmf.count(0x0325), 2) << "polylines of the curves and ticks";
    EXPECT_GT(wmf.count(0x02FB), 0) << "fonts";
    EXPECT_TRUE(wmf.texts.contains("X,m"));
    EXPECT_TRUE(wmf.texts.contains(QString(QChar(0xC4)))) << "the Greek Delta in code page 1253";
    // The pen colour is built as red | green << 8 | blue << 16, the same order in which the parser
    // rebuilds it.
    const QColor observed = upper.chart.curve(kGravityObserved).pen.color();
    const std::uint32_t ref = static_cast<std::uint32_t>(observed.red()) |
                              (static_cast<std::uint32_t>(observed.green()) << 8) |
                              (static_cast<std::uint32_t>(observed.blue()) << 16);
    EXPECT_NE(std::find(wmf.penColors.begin(), wmf.penColors.end(), ref), wmf.penColors.end());

    const QString converter = QStandardPaths::findExecutable("wmf2svg");
    if (converter.isEmpty()) GTEST_SKIP() << "wmf2svg is not installed";
    const QString svg =
        runConverter(converter, {"-o", dir.filePath("f.svg"), path}, dir.filePath("f.svg"));
    ASSERT_FALSE(svg.isEmpty());
    // The converter writes a text letter by letter and colours by their nearest SVG name.
    QString letters;
    // The texts of all elements are joined, because the converter writes a text one letter per
    // element.
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral(">([^<]*)</text>")).globalMatch(svg))
        letters += m.captured(1);
    EXPECT_TRUE(letters.contains("X,m"));
    bool curveColour = false;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("stroke:([#a-z0-9]+)")).globalMatch(svg)) {
        // Colours may come as SVG names. A match within 8 on each channel accepts the nearest
        // named colour.
        const QColor c = QColor::fromString(m.captured(1));
        curveColour = curveColour || (c.isValid() && std::abs(c.red() - observed.red()) < 8 &&
                                      std::abs(c.green() - observed.green()) < 8 &&
                                      std::abs(c.blue() - observed.blue()) < 8);
    }
    EXPECT_TRUE(curveColour) << observed.name().toStdString();
}

TEST(Pictures, SaveDialogOffersThePicturesInTheProgramsOrder) {
    Window w;
    QStringList filters;
    // On the modal file dialog: records its filters, picks the bitmap entry, and names a .kvx
    // file, which the save writes as section.bmp.
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        d->selectNameFilter("Model to bitmap (*.bmp)"); // the dialog collapses the blanks
        d->selectFile(w.path("section.kvx"));
        static_cast<QDialog*>(d)->accept();
    });
    w.form->action("Savefile1")->trigger();
    // The entries at positions 4 to 7 are checked; the bitmap entry is compared after collapsing
    // its blanks.
    ASSERT_GE(filters.size(), 8);
    EXPECT_EQ(filters[4], "Field Plot to metafile (*.wmf)");
    EXPECT_EQ(filters[5].simplified(), "Model to bitmap (*.bmp)");
    EXPECT_EQ(filters[6], "Grapher data (*.dat)");
    EXPECT_EQ(filters[7], "Model&graphs (*.bmp)");
    // "Automatic" is checked at start: the view's size.
    const QImage image(w.path("section.bmp"));
    EXPECT_EQ(image.size(), w.form->polygonChart()->plotWidget()->size());

    EXPECT_TRUE(
        w.form->saveSurveyFile(w.path("curves.txt"), Tmainform::SaveEntry::FieldPlotMetafile));
    // curves.txt is written as curves.wmf. Its first four bytes are the placeable key 0x9AC6CDD7
    // in file order, least significant byte first.
    EXPECT_EQ(readAll(w.path("curves.wmf")).left(4), QByteArray("\xD7\xCD\xC6\x9A"));
    EXPECT_TRUE(w.form->saveSurveyFile(w.path("both"), Tmainform::SaveEntry::ModelAndGraphs));
    const QImage both(w.path("both.bmp"));
    // "both" with no extension gets .bmp. The stacked picture is as wide as the wider chart and as
    // tall as both charts together.
    EXPECT_EQ(both.width(), std::max(w.form->curveChart()->width(),
                                     w.form->polygonChart()->plotWidget()->width()));
    EXPECT_EQ(both.height(),
              w.form->curveChart()->height() + w.form->polygonChart()->plotWidget()->height());
    // None of these saves may report a message.
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("; ").toStdString();
}

TEST(Pictures, BadScaleWritesNoPictureAndSaysSoInTheStatusBar) {
    Window w;
    // Automatic is unchecked so that the scale field Edit1 decides the size.
    w.form->prntset()->findChild<QCheckBox*>("CheckBox1")->setChecked(false);
    for (const char* text : {"abc", "0", "-20", "*"}) {
        w.setField("Edit1", QString::fromLatin1(text));
        // The status note is cleared each round, so a note from an earlier round cannot satisfy
        // the check.
        w.form->statusBar()->clearMessage();
        EXPECT_FALSE(w.form->saveSurveyFile(w.path("m.bmp"), Tmainform::SaveEntry::ModelBitmap));
        EXPECT_FALSE(QFile::exists(w.path("m.bmp"))) << text;
        EXPECT_TRUE(w.form->statusNote().contains("No picture written")) << text;
    }
    // 20 m per cm with the default 100 dpi gives a bitmap at 3937 pixels per metre.
    w.setField("Edit1", "20");
    EXPECT_TRUE(w.form->saveSurveyFile(w.path("m.bmp"), Tmainform::SaveEntry::ModelBitmap));
    EXPECT_EQ(i32(readAll(w.path("m.bmp")), 38), 3937);
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST(Pictures, SavePictureWritesAnEnhancedMetafileWhateverTheExtension) {
    Window w;
    // In the section view's pop-up menu, and "Output settings" under Options, Import/Export.
    QMenu* popup = w.form->findChild<QMenu*>("SectionMenu1");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->actions().contains(w.form->action("Savepicture1")));
    QAction* output = w.form->action("Outputsettings1");
    ASSERT_NE(output, nullptr);
    output->trigger();
    EXPECT_TRUE(w.form->prntset()->isVisible());

    // The dialog picks a ".wmf" name; the picture is still written as EMF, under ".emf".
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(w.path("picture.wmf"));
        static_cast<QDialog*>(d)->accept();
    });
    w.form->action("Savepicture1")->trigger();
    EXPECT_FALSE(QFile::exists(w.path("picture.wmf")));
    const Emf emf(readAll(w.path("picture.emf")));
    ASSERT_FALSE(emf.records.empty());
    EXPECT_EQ(u32(emf.bytes, 40), 0x464D4520u);
    // The view's full size.
    EXPECT_EQ(i32(emf.bytes, 72), w.form->polygonChart()->plotWidget()->width());
    EXPECT_EQ(i32(emf.bytes, 76), w.form->polygonChart()->plotWidget()->height());
    // With the SVG filter, the same .wmf name is written as picture.svg.
    EXPECT_TRUE(w.form->saveSectionPicture(w.path("picture.wmf"), "SVG (*.svg)"));
    EXPECT_TRUE(QFile::exists(w.path("picture.svg")));
}

TEST(Printing, PageLayoutsAndResolution) {
    // On a 1000 by 500 page, the upper band spans x 100 to 900 and y 25 to 200, and the section
    // band y 300 to 475.
    const QRectF page(0, 0, 1000, 500);
    EXPECT_EQ(UpperChartBand(page), QRectF(100, 25, 800, 175));
    EXPECT_EQ(SectionBand(page), QRectF(100, 300, 800, 175));
    // Proportions kept, centred.
    EXPECT_EQ(ProportionalRect(QSizeF(600, 300), page), QRectF(0, 0, 1000, 500));
    EXPECT_EQ(ProportionalRect(QSizeF(300, 300), page), QRectF(250, 0, 500, 500));
    EXPECT_EQ(ProportionalRect(QSizeF(1000, 100), page), QRectF(0, 200, 1000, 100));
    // For track-bar values 0 to −100 the enlargement is 1 − value / 100, so −50 gives 1.5; a
    // positive 40 gives 1.
    EXPECT_DOUBLE_EQ(ResolutionEnlargement(0), 1.0);
    EXPECT_DOUBLE_EQ(ResolutionEnlargement(-50), 1.5);
    EXPECT_DOUBLE_EQ(ResolutionEnlargement(-100), 2.0);
    EXPECT_DOUBLE_EQ(ResolutionEnlargement(40), 1.0);
}

TEST(Printing, PreviewWindowSwitchesChartsAndPrintsItsPageToPdf) {
    Curves upper(640, 240);
    Section section(640, 300);
    Tprintprev preview;
    EXPECT_EQ(preview.windowTitle(), "Print preview");
    EXPECT_EQ(preview.size(), QSize(755, 456));
    preview.setCharts(&std::as_const(upper.chart).plot(), &std::as_const(section.view()).plot());
    auto* top = preview.findChild<QToolButton*>("SpeedButton1");
    auto* bottom = preview.findChild<QToolButton*>("SpeedButton2");
    auto* track = preview.findChild<QSlider*>("TrackBar1");
    ASSERT_TRUE(top && bottom && track);
    EXPECT_EQ(top->toolTip(), "Top plot activate");
    EXPECT_EQ(bottom->toolTip(), "Bottom plot activate");
    EXPECT_EQ(preview.findChild<QToolButton*>("SpeedButton3")->toolTip(), "Setup");
    EXPECT_EQ(preview.findChild<QToolButton*>("SpeedButton4")->toolTip(), "Print");
    // The track bar runs from −100 to 0, the range ResolutionEnlargement turns into 2 to 1.
    EXPECT_EQ(track->minimum(), -100);
    EXPECT_EQ(track->maximum(), 0);
    EXPECT_TRUE(top->isChecked());
    EXPECT_EQ(preview.activeChart(), Tprintprev::kUpper);
    EXPECT_EQ(preview.printer()->pageLayout().orientation(), QPageLayout::Landscape);

    QTest::mouseClick(bottom, Qt::LeftButton);
    EXPECT_EQ(preview.activeChart(), Tprintprev::kSection);
    EXPECT_FALSE(top->isChecked());
    EXPECT_TRUE(bottom->isChecked());
    // The value is stored per chart: −50 goes to the section only, and returning to the upper
    // chart shows its own 0.
    track->setValue(-50);
    EXPECT_EQ(preview.resolution(Tprintprev::kSection), -50);
    EXPECT_EQ(preview.resolution(Tprintprev::kUpper), 0);
    QTest::mouseClick(top, Qt::LeftButton);
    EXPECT_EQ(track->value(), 0) << "the track bar shows the active chart's resolution";
    EXPECT_EQ(preview.resolution(Tprintprev::kSection), -50);

    // "Setup" is made on first use and kept.
    QDialog* firstSetup = nullptr;
    // Setup is opened twice and rejected each time; both times it must be the same dialog object.
    for (int i = 0; i < 2; ++i) {
        QDialog* shown = nullptr;
        onNextModal<QDialog>([&](QDialog* d) {
            shown = d;
            d->reject();
        });
        QTest::mouseClick(preview.findChild<QToolButton*>("SpeedButton3"), Qt::LeftButton);
        ASSERT_NE(shown, nullptr);
        if (i == 0) firstSetup = shown;
        EXPECT_EQ(shown, firstSetup);
    }

    QTemporaryDir dir;
    auto printer = pdfPrinter(dir.filePath("page.pdf"));
    // The active chart's page is painted to a PDF file, which must be an A4 landscape page with
    // text.
    preview.paintPage(printer.get());
    printer.reset(); // the file is complete
    const PdfPage page(readAll(dir.filePath("page.pdf")));
    EXPECT_NEAR(page.width, 842, 1.5) << "A4 landscape";
    EXPECT_NEAR(page.height, 595, 1.5);
    EXPECT_TRUE(page.hasText);
}

// Printing to a PDF file saves the pages as a picture is saved: a read-only file or a pipe is
// refused with the reason and kept as it was; a new file is whole when the print returns.
TEST(Printing, PrintToFileKeepsTheOldFileUntilTheNewOneIsWhole) {
    Section section(640, 300);
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("old.pdf");
    const QString pipe = dir.filePath("pipe.pdf");
    const QString fresh = dir.filePath("new.pdf");
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old pages");
    }
    // Two targets that must not be replaced: a read-only file holding "old pages", and a named
    // pipe.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

    struct Case {
        QString path;
        bool ok;
        const char* reason;
    };
    for (const Case& c : {Case{readOnly, false, "the file is read-only"},
                          Case{pipe, false, "it is not a regular file"},
                          Case{fresh, true, ""}}) {
        SCOPED_TRACE(c.path.toStdString());
        auto printer = pdfPrinter(c.path);
        // The page is painted inside the print call, which reports success or the reason for
        // refusal.
        const PictureResult r = PrintToPrinterOrFile(*printer, [&] {
            PaintSectionPage(printer.get(), std::as_const(section.view()).plot(), QSizeF(640, 300));
        });
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(printer->outputFileName(), c.path) << "the printer's file name is kept";
        if (!c.ok) {
            // The message must end with the fault's reason.
            EXPECT_TRUE(r.message.endsWith(QString::fromLatin1(c.reason)))
                << r.message.toStdString();
        }
    }
    // The read-only file keeps its old content, and the new file ends with the PDF trailer.
    EXPECT_EQ(readAll(readOnly), QByteArray("old pages"));
    EXPECT_TRUE(readAll(fresh).trimmed().endsWith("%%EOF"));
    // Exactly the three named entries remain, hidden and system files included, so no temporary
    // file was left.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), 3) << "no temporary file is left: " << left.join(' ').toStdString();
}

TEST(Printing, EachChartStaysInItsBand) {
    Curves upper(640, 240);
    Section section(640, 300);
    // A printer-like device: 300 dpi, painted at four times the screen's scale.
    QImage page(3300, 2550, QImage::Format_RGB32);
    page.setDotsPerMeterX(DotsPerMetre(300));
    page.setDotsPerMeterY(DotsPerMetre(300));
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        ChartsPage charts;
        charts.upper = &std::as_const(upper.chart).plot();
        charts.section = &std::as_const(section.view()).plot();
        PaintChartsPage(painter, QRectF(page.rect()), charts);
    }
    // The section's surface mask reaches far above its frame: it must not cover the curves.
    const QColor curve = upper.chart.curve(kGravityCalculated).pen.color();
    // The calculated curve's colour must appear on more than 200 pixels of the middle third of the
    // upper band.
    const QRectF band = UpperChartBand(QRectF(page.rect()));
    int curvePixels = 0; // in the middle third, where the mask lies when not kept in its band
    for (int y = static_cast<int>(band.top()); y < band.bottom(); ++y)
        for (int x = static_cast<int>(band.left() + band.width() / 3);
             x < band.right() - band.width() / 3; ++x)
            curvePixels += page.pixelColor(x, y) == curve;
    EXPECT_GT(curvePixels, 200);
    // Nothing of either chart outside its band.
    for (int y = 0; y < page.height(); y += 5) {
        const bool inBand = UpperChartBand(QRectF(page.rect())).contains(QPointF(1700, y)) ||
                            SectionBand(QRectF(page.rect())).contains(QPointF(1700, y));
        if (!inBand) {
            ASSERT_EQ(page.pixelColor(1700, y), QColor(Qt::white)) << y;
        }
    }
    // The section's layers are not hidden under its corner text.
    const QRectF sb = SectionBand(QRectF(page.rect()));
    // The pixel at the centre of the section band, three quarters of the way down, must be
    // coloured.
    const QColor layer = page.pixelColor(static_cast<int>(sb.center().x()),
                                         static_cast<int>(sb.top() + sb.height() * 0.75));
    EXPECT_NE(layer, QColor(Qt::white));
}

TEST(Printing, SectionAlonePrintsWithoutMargins) {
    Section section(800, 300);
    QTemporaryDir dir;
    auto printer = pdfPrinter(dir.filePath("s.pdf"), true);
    const double dpi = printer->resolution();
    // With no margins, the paint rectangle starts at the page's corner, 0, 0.
    EXPECT_EQ(printer->pageLayout().paintRectPixels(printer->resolution()).topLeft(), QPoint(0, 0));
    PaintSectionPage(printer.get(), std::as_const(section.view()).plot(),
                     QSizeF(section.view().size()));
    printer.reset();
    const PdfPage page(readAll(dir.filePath("s.pdf")));
    EXPECT_NEAR(page.width, 842, 1.5);
    EXPECT_NEAR(page.height, 595, 1.5);
    EXPECT_TRUE(page.hasText);
    EXPECT_GT(dpi, 0);
}

TEST(Printing, PreviewCommandsOfTheWindow) {
    Window w;
    // "Print preview" in the File menu after "Edit data", and in the section view's pop-up.
    QMenu* file = nullptr;
    // The File menu is found by its text with the '&' removed.
    for (QAction* a : w.form->menuBar()->actions())
        if (a->text().remove('&') == "File") file = a->menu();
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    const qsizetype edit = items.indexOf(w.form->action("Editdata1"));
    ASSERT_GE(edit, 0);
    // "Ptint1" must follow "Editdata1" directly in the File menu.
    EXPECT_EQ(items.value(edit + 1), w.form->action("Ptint1"));
    QStringList popup;
    for (QAction* a : w.form->findChild<QMenu*>("SectionMenu1")->actions()) popup << a->text();
    // In the pop-up, "Print preview" is followed directly by "Save picture".
    EXPECT_EQ(popup.mid(popup.indexOf("Print preview"), 2),
              QStringList({"Print preview", "Save picture"}));

    bool shown = false;
    // "Ptint1" opens the program's own preview window, which must be visible before it is
    // rejected.
    onNextModal<Tprintprev>([&](Tprintprev* d) {
        shown = d->isVisible();
        d->reject();
    });
    w.form->action("Ptint1")->trigger();
    EXPECT_TRUE(shown);

    QString title;
    // "Printpreview2" opens the standard print preview dialog, titled "Print preview".
    onNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    w.form->action("Printpreview2")->trigger();
    EXPECT_EQ(title, "Print preview");
}

TEST(Pictures, MetafileEngineClipsImagesAndTurnsText) {
    // A line through a clip, an image and text turned upward, in both formats.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    auto draw = [&](MetafileDevice& device) {
        QPainter p(&device);
        // The clip spans x 10 to 90, while the line runs at y 50 from x 0 to x 200; the image is
        // drawn after clipping is turned off.
        p.setClipRect(QRectF(10, 10, 80, 80));
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(QPointF(0, 50), QPointF(200, 50));
        p.setClipping(false);
        p.drawImage(QRectF(100, 100, 30, 20), image);
        // The text is drawn at 20, 150, turned −90°, that is, upward.
        p.translate(20, 150);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), QStringLiteral("Up"));
    };
    {
        // The same drawing goes to a 200 by 200 device at 96 dpi, once as EMF and once as WMF.
        MetafileDevice device(QSize(200, 200), 96, MetafileFormat::Emf);
        draw(device);
        const Emf emf(device.data());
        ASSERT_EQ(emf.count(4), 1);
        qsizetype line = 0, picture = 0, font = 0;
        // Keeps the last offset of a line, an image and a font record.
        for (const auto& [type, at] : emf.records) {
            if (type == 4) line = at;
            if (type == 81) picture = at;
            if (type == 82) font = at;
        }
        // The polyline runs from the clip's left edge to its right edge.
        EXPECT_EQ(u32(emf.bytes, line + 24), 2u);
        EXPECT_EQ(i32(emf.bytes, line + 28), 10);
        EXPECT_EQ(i32(emf.bytes, line + 36), 90);
        ASSERT_GT(picture, 0);
        EXPECT_EQ(i32(emf.bytes, picture + 8), 100); // bounds left
        EXPECT_EQ(i32(emf.bytes, picture + 40), 3);  // source width
        EXPECT_EQ(i32(emf.bytes, picture + 44), 2);  // source height
        EXPECT_EQ(i32(emf.bytes, picture + 72), 30); // destination width
        EXPECT_EQ(i32(emf.bytes, picture + 84), 3);  // the bitmap's own header: width
        // The image was filled with (10, 20, 30); the byte at 120 is the blue, 30.
        EXPECT_EQ(static_cast<std::uint8_t>(emf.bytes[picture + 120]), 30); // blue of a pixel
        ASSERT_GT(font, 0);
        // The escapement is given in tenths of a degree, so 900 is 90°.
        EXPECT_EQ(i32(emf.bytes, font + 20), 900); // escapement: turned 90° counter-clockwise
        EXPECT_TRUE(emf.texts.contains("Up"));
    }
    {
        MetafileDevice device(QSize(200, 200), 96, MetafileFormat::Wmf);
        draw(device);
        const Wmf wmf(device.data());
        EXPECT_TRUE(wmf.complete);
        // The WMF drawing has exactly one polyline and exactly one record of function 0x0F43.
        EXPECT_EQ(wmf.count(0x0325), 1);
        EXPECT_EQ(wmf.count(0x0F43), 1);
        EXPECT_TRUE(wmf.texts.contains("Up"));
    }
}

// ---- Every save of the window against what can go wrong ------------------------------------

namespace {

using test::Fault;
using test::FullDiscAfter;
using test::SmallDisc;
using SaveEntry = Tmainform::SaveEntry;


// A save of the window: an entry of the Save dialog, or "Save picture" with its filter.
struct WindowSave {
    const char* name;
    std::optional<SaveEntry> entry;
    const char* sectionFilter; // "Save picture" when there is no entry
    const char* extension;
};

// 18 saves in all: 14 entries of the Save dialog and the four filters of "Save picture".
// `extension` is what the target file is named with.
const WindowSave kWindowSaves[] = {
    {"ObservedWithModel", SaveEntry::ObservedWithModel, nullptr, ".kvx"},
    {"Observed", SaveEntry::Observed, nullptr, ".kvx"},
    {"CalculatedWithModel", SaveEntry::CalculatedWithModel, nullptr, ".kvx"},
    {"Calculated", SaveEntry::Calculated, nullptr, ".kvx"},
    {"CurveTable", SaveEntry::CurveTable, nullptr, ".dat"},
    {"FieldPlotMetafile", SaveEntry::FieldPlotMetafile, nullptr, ".wmf"},
    {"ModelBitmap", SaveEntry::ModelBitmap, nullptr, ".bmp"},
    {"ModelAndGraphs", SaveEntry::ModelAndGraphs, nullptr, ".bmp"},
    {"FieldPlotSvg", SaveEntry::FieldPlotSvg, nullptr, ".svg"},
    {"FieldPlotPdf", SaveEntry::FieldPlotPdf, nullptr, ".pdf"},
    {"ModelPng", SaveEntry::ModelPng, nullptr, ".png"},
    {"ModelSvg", SaveEntry::ModelSvg, nullptr, ".svg"},
    {"ModelPdf", SaveEntry::ModelPdf, nullptr, ".pdf"},
    {"ModelAndGraphsPng", SaveEntry::ModelAndGraphsPng, nullptr, ".png"},
    {"SectionEmf", std::nullopt, "Enhanced metafile (*.emf)", ".emf"},
    {"SectionSvg", std::nullopt, "SVG (*.svg)", ".svg"},
    {"SectionPdf", std::nullopt, "PDF (*.pdf)", ".pdf"},
    {"SectionPng", std::nullopt, "PNG (*.png)", ".png"},
};

// Uses the Save dialog entry when there is one, otherwise "Save picture" with the section filter.
bool runSave(Tmainform& form, const WindowSave& save, const QString& path) {
    return save.entry ? form.saveSurveyFile(path, *save.entry)
                      : form.saveSectionPicture(path, QString::fromLatin1(save.sectionFilter));
}

// Whether bytes are a whole file of the kind its extension names (its end is there).
bool wholeFile(const QByteArray& bytes, const QString& extension) {
    // A bitmap or PNG must decode. A BMP must also hold its byte count at offset 2, and a PNG must
    // end with the IEND chunk and its check bytes.
    if (extension == ".bmp" || extension == ".png")
        return !QImage::fromData(bytes, extension == ".bmp" ? "BMP" : "PNG").isNull() &&
               (extension == ".png" ? bytes.endsWith(QByteArray("IEND\xAE\x42\x60\x82", 8))
                                    : u32(bytes, 2) == static_cast<std::uint32_t>(bytes.size()));
    if (extension == ".svg") return bytes.trimmed().endsWith("</svg>");
    if (extension == ".pdf") return bytes.trimmed().endsWith("%%EOF");
    // A WMF must end with the end record exactly at its last byte; an EMF must end with record 14
    // and hold its own size at 48.
    if (extension == ".wmf") return Wmf(bytes).complete;
    if (extension == ".emf") {
        const Emf emf(bytes);
        return !emf.records.empty() && emf.records.back().first == 14 &&
               u32(bytes, 48) == static_cast<std::uint32_t>(bytes.size());
    }
    // The survey files (.kvx) and the curve table (.dat) must end with CRLF, and every survey file
    // must also contain "end_config".
    return bytes.endsWith("\r\n") && (extension == ".dat" || bytes.contains("end_config"));
}

QSet<QString> listing(const QString& dir) {
    QSet<QString> names;
    // Hidden and system entries, folders and links are all listed, so any temporary left behind
    // changes the set.
    for (const QString& n :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names.insert(n);
    return names;
}

class WindowSaveFault : public ::testing::TestWithParam<Fault> {};

std::string faultName(const ::testing::TestParamInfo<Fault>& fault) {
    // The table is indexed by the Fault value, so its order must follow the order of Fault's
    // enumerators.
    static const char* const kNames[] = {"DiscFull",     "SmallDisc",     "ReadOnlyFile",
                                         "Pipe",         "Folder",        "LinkToFile",
                                         "DanglingLink", "ReadOnlyFolder"};
    return kNames[static_cast<int>(fault.param)];
}

bool isPipe(const QString& path) {
    // symlink_status looks at the link itself, so a link is not taken for the pipe it may point
    // to.
    return std::filesystem::is_fifo(
        std::filesystem::symlink_status(QFile::encodeName(path).toStdString()));
}

// Each save of the window (every entry of the Save dialog, "Save picture" in each format) against
// one fault: the old file stays byte for byte, the window says why in a message and does not
// report a save, and no temporary file is left. A link to a file is followed: the file gets the
// whole new content, the link stays.
TEST_P(WindowSaveFault, OldFileStaysAndTheReasonIsShown) {
    const Fault fault = GetParam();
    Window w;
    // The temporary folder is made readable and searchable by others, so a save made as the user
    // nobody can reach the subfolders.
    QFile(w.dir.path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    // A 34-byte line repeated 170 times gives 5780 bytes of old content.
    const QByteArray old = QByteArray("an old file that must not be lost\n").repeated(170);
    for (const WindowSave& save : kWindowSaves) {
        SCOPED_TRACE(save.name);
        // Each save gets its own folder, so one save's leftovers or mount do not touch another.
        const QString folder = w.path(save.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        std::optional<SmallDisc> disc;
        if (fault == Fault::SmallDisc) {
            // The folder gets a file system of its own, given as "8k"; the test is skipped where
            // it cannot be mounted.
            disc.emplace(std::filesystem::path(folder.toStdString()), "8k");
            if (!disc->mounted()) GTEST_SKIP() << "no file system of our own: " << disc->why();
        }
        const QString target = folder + "/file" + save.extension;
        QString holder = target; // the regular file with the old content, if any
        const auto writeOld = [&](const QString& p) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        };
        // For a pipe, a folder or a dangling link there is no regular old file, so `holder` is
        // cleared and no content check is made.
        switch (fault) {
        case Fault::Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
            holder.clear();
            break;
        case Fault::Folder:
            ASSERT_TRUE(QDir().mkdir(target));
            holder.clear();
            break;
        case Fault::LinkToFile:
            holder = folder + "/real" + save.extension;
            writeOld(holder);
            // The link is relative, "real" plus the extension, and resolves inside the same
            // folder.
            ASSERT_TRUE(QFile::link("real" + QString::fromLatin1(save.extension), target));
            break;
        case Fault::DanglingLink:
            ASSERT_TRUE(QFile::link("nowhere", target));
            holder.clear();
            break;
        default:
            // DiscFull, SmallDisc, ReadOnlyFile and ReadOnlyFolder all start from a regular file
            // with the old content.
            writeOld(target);
            break;
        }
        if (fault == Fault::ReadOnlyFile)
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
        std::optional<test::ActAsNobody> nobody;
        if (fault == Fault::ReadOnlyFolder) {
            // The file itself is made writable by everyone, so the refusal can only come from the
            // folder, which loses its write permission.
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther);
            QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
            // The administrator may write any folder: the save is made as the user nobody.
            if (::geteuid() == 0) {
                nobody.emplace();
                ASSERT_TRUE(nobody->ok());
            }
            // The effective ids are checked; if the folder is still writable, the case cannot be
            // tested and is skipped.
            if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
                GTEST_SKIP() << "the folder stays writable for a privileged user";
        }
        const QSet<QString> before = listing(folder);
        w.messages.clear();
        bool saved = false;
        {
            std::optional<FullDiscAfter> full;
            // The full-disc condition is set up only around the save and ends when the save
            // returns.
            if (fault == Fault::DiscFull) full.emplace(64);
            saved = runSave(*w.form, save, target);
        }
        // Back to the test's own identity before checking files and restoring permissions.
        nobody.reset();

        // The reason text the window must give for this fault in this folder.
        const QString reason = QString::fromStdString(
            test::SaveRefusalReason(fault, folder.toStdString()));
        // A link to a file is followed: the save succeeds silently, the linked file holds a whole
        // new file, and the link stays a link.
        if (fault == Fault::LinkToFile) {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("; ").toStdString();
            EXPECT_TRUE(wholeFile(readAll(holder), save.extension));
            EXPECT_TRUE(QFileInfo(target).isSymLink());
        } else {
            EXPECT_FALSE(saved);
            // Exactly one message, "Cannot save "<target>": <reason>", and no "Saved" note in the
            // status bar.
            EXPECT_EQ(w.messages, QStringList{"Cannot save \"" + target + "\": " + reason});
            EXPECT_FALSE(w.form->statusNote().startsWith("Saved"))
                << w.form->statusNote().toStdString();
            if (!holder.isEmpty()) {
                EXPECT_EQ(readAll(holder), old);
            }
        }
        // No entry appeared or vanished, so the pipe, folder or link is still in place and no
        // temporary is left.
        EXPECT_EQ(listing(folder), before);
        if (fault == Fault::Pipe) {
            EXPECT_TRUE(isPipe(target));
        }
        // Gives the folder's owner read, write and search back after each save, undoing the
        // read-only folder.
        QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
    }
}

// One instance for each of the eight faults, named through faultName.
INSTANTIATE_TEST_SUITE_P(EverySave, WindowSaveFault,
                         ::testing::Values(Fault::DiscFull, Fault::SmallDisc, Fault::ReadOnlyFile,
                                           Fault::Pipe, Fault::Folder, Fault::LinkToFile,
                                           Fault::DanglingLink, Fault::ReadOnlyFolder),
                         faultName);

} // namespace

// Through the Save dialog, as a user does it: "Field Plot to SVG" onto a pipe is refused with the
// reason after the question whether to replace it, and the window goes on at once; "Save picture"
// onto a read-only picture keeps it.
TEST(Pictures, SaveDialogRefusesAPipeAndAReadOnlyPictureWithTheReason) {
    Window w;
    const QString pipe = w.path("curves.svg");
    // A named pipe stands where the SVG file is to be written.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter("Field Plot to SVG (*.svg)");
        d->selectFile(pipe);
        static_cast<QDialog*>(d)->accept();
    });
    // "curves.svg already exists. Do you want to replace it?": yes, each time it is asked.
    QStringList questions;
    // Every 5 ms, the timer answers Yes on any modal message box that has a Yes button and records
    // its text. This is needed because the question is modal, so trigger() does not return until
    // the question is answered.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->button(QMessageBox::Yes)) return;
        questions << box->text();
        box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    w.form->action("Savefile1")->trigger();
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions.last().startsWith("curves.svg already exists."))
        << questions.last().toStdString();
    // After the question, the only message is the refusal, and the pipe is still a pipe.
    EXPECT_EQ(w.messages, QStringList{"Cannot save \"" + pipe + "\": it is not a regular file"});
    EXPECT_TRUE(isPipe(pipe));

    const QString picture = w.path("section.emf");
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an old picture");
    f.close();
    // A read-only picture that "Save picture" must keep as it is.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    w.messages.clear();
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(picture);
        static_cast<QDialog*>(d)->accept();
    });
    w.form->action("Savepicture1")->trigger();
    // The timer keeps running through the second save in case it asks too, and is stopped only
    // after it.
    answer.stop();
    EXPECT_EQ(w.messages, QStringList{"Cannot save \"" + picture + "\": the file is read-only"});
    EXPECT_EQ(readAll(picture), QByteArray("an old picture"));
}

// A save over a file of another user that we may write goes through, and the window says that
// the file is now ours; as the administrator, saves keep the owner and group.
TEST(Pictures, SavesKeepOwnerAndGroupOrSayTheFileChangesHands) {
    // Files of another user can only be made as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of another user";
    Window w;
    // The folder is writable by everyone so that the user nobody can create files in it.
    QFile(w.dir.path())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    for (const WindowSave& save : kWindowSaves) {
        SCOPED_TRACE(save.name);
        const QString kept = w.path(save.name) + "-kept" + save.extension;
        const QString taken = w.path(save.name) + "-taken" + save.extension;
        for (const QString& p : {kept, taken}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const QByteArray keptName = QFile::encodeName(kept);
        // The kept file belongs to nobody:nogroup with mode 0640. Saved over as root, it must keep
        // its owner, group and mode, without any message.
        ASSERT_EQ(::chown(keptName.constData(), test::kNobody, test::kNogroup), 0);
        ASSERT_EQ(::chmod(keptName.constData(), 0640), 0);
        w.messages.clear();
        EXPECT_TRUE(runSave(*w.form, save, kept));
        EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("; ").toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(keptName.constData(), &st), 0);
        EXPECT_EQ(st.st_uid, test::kNobody);
        EXPECT_EQ(st.st_gid, test::kNogroup);
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        const QByteArray takenName = QFile::encodeName(taken);
        // The taken file belongs to root with mode 0666. Saved over as nobody, the save succeeds,
        // and one message says the file now belongs to nobody and that it belonged to root:root.
        ASSERT_EQ(::chmod(takenName.constData(), 0666), 0);
        bool saved = false;
        {
            const test::ActAsNobody nobody;
            ASSERT_TRUE(nobody.ok());
            saved = runSave(*w.form, save, taken);
        }
        EXPECT_TRUE(saved);
        ASSERT_EQ(w.messages.size(), 1);
        EXPECT_TRUE(w.messages[0].startsWith("\"" + taken + "\" now belongs to nobody:"))
            << w.messages[0].toStdString();
        EXPECT_TRUE(w.messages[0].endsWith("(it belonged to root:root)"))
            << w.messages[0].toStdString();
        EXPECT_TRUE(wholeFile(readAll(taken), save.extension));
    }
}
