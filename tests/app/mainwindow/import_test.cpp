// The section overlays in the main window: borehole logs drawn into their strips of the section
// view (checked on the view's own pixels), imported section pictures, the "Import" curve of the
// upper chart and "Remove import"; every change is repainted at once and named in the status bar,
// the logs go with their survey, their names keep their size in points on a page; failures add
// nothing and say why in the status bar.
#include "support/guievents.h"

#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "export/printing.h"
#include "io/carotage.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "numerics/interpolate.h"
#include "plot/fontmarkup.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace kv;

namespace {

const QString kExamples = QStringLiteral(KV_DOCS_SOURCE_DIR "/../examples");

struct ImportWindow {
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;

    ImportWindow() {
        form = std::make_unique<Tmainform>(dir.filePath("settings.ini"));
        form->setMessageHandler([](const QString&) {});
        form->resize(1100, 750);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_TRUE(form->openSurveyFile(kExamples + "/basin.kvx"));
        QApplication::processEvents();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    TPolygonChart* section() const { return form->polygonChart(); }
    QImage grabSection() const {
        QApplication::processEvents();
        return section()->plotWidget()->grab().toImage();
    }
};

void writeText(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// A picture of one colour, saved as PNG.
void writePicture(const QString& path, QColor color) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Pixels of the image that pass the test, as a bounding rectangle (empty when none).
QRect pixelsWhere(const QImage& image, const std::function<bool(QColor)>& test) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// The curve of the example's well B-1 (Windows colour 13107350), where it is not blended.
bool purple(QColor c) {
    return std::abs(c.red() - 150) < 25 && c.green() < 50 && c.blue() > 175;
}

// The basement rows of the example's column B-2 (Windows colour 13145770).
bool lilac(QColor c) {
    return c.red() == 170 && c.green() == 150 && c.blue() == 200;
}

// The yellow under the name of an image column.
bool yellow(QColor c) {
    return c == QColor(Qt::yellow);
}

// The bounding rectangle of the pixels in which two images of one size differ.
QRect differingPixels(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

// What the platform repaints of a widget on its own: the paint events it delivers to it and the
// region they cover. The paint events of a grab (which paints the widget whether or not a repaint
// was asked for) are not counted.
class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~RepaintWatch() override { m_widget->removeEventFilter(this); }
    RepaintWatch(const RepaintWatch&) = delete;
    RepaintWatch& operator=(const RepaintWatch&) = delete;

    // Lets every repaint asked for so far happen, then forgets what was painted.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            const int before = m_paints;
            QApplication::processEvents();
            if (m_paints == before) break;
        }
        m_paints = 0;
        m_painted = QRegion();
    }
    QImage grab() {
        m_grabbing = true;
        const QImage image = m_widget->grab().toImage();
        m_grabbing = false;
        return image;
    }
    // Whether the platform has repainted all of `area` since settle(), waiting for it a while.
    bool repaints(const QRect& area) {
        return QTest::qWaitFor([&] { return (QRegion(area) - m_painted).isEmpty(); }, 3000);
    }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_grabbing) {
            ++m_paints;
            m_painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QWidget* m_widget;
    bool m_grabbing = false;
    int m_paints = 0;
    QRegion m_painted;
};

} // namespace

TEST(SectionImport, ExampleLogsAreDrawnInsideTheirStrips) {
    ImportWindow w;
    const QImage before = w.grabSection();
    EXPECT_TRUE(pixelsWhere(before, purple).isEmpty());
    EXPECT_TRUE(pixelsWhere(before, lilac).isEmpty());

    ASSERT_TRUE(w.form->loadBoreholes(kExamples + "/basin-wells.crt"))
        << w.form->statusNote().toStdString();
    const SectionOverlay& overlay = w.section()->overlay();
    ASSERT_EQ(overlay.boreholes().size(), 2u);
    const QImage after = w.grabSection();
    PlotWidget* plot = w.section()->plotWidget();

    // B-1, a purple curve: every purple pixel lies in its strip, and the curve runs down the depth
    // of its samples.
    const carotagedata& b1 = overlay.boreholes()[0];
    const auto strip1 = overlay.placement(0).strip;
    ASSERT_TRUE(overlay.placement(0).placed);
    const double left1 = plot->toPixel(strip1.first, 0).x();
    const double right1 = plot->toPixel(strip1.second, 0).x();
    EXPECT_GT(right1 - left1, 10.0);
    const QRect curve = pixelsWhere(after, purple);
    ASSERT_FALSE(curve.isEmpty());
    EXPECT_GE(curve.left(), left1 - 2);
    EXPECT_LE(curve.right(), right1 + 2);
    EXPECT_GT(curve.width(), (right1 - left1) / 3); // the values spread across the strip
    const double top1 = plot->toPixel(b1.x, b1.samples.front().x).y();
    EXPECT_NEAR(curve.top(), std::max(top1, plot->transform().plotRect().top()), 3.0);

    // B-2, an image column: its lilac basement rows lie within its strip, below the ground.
    const carotagedata& b2 = overlay.boreholes()[1];
    const auto strip2 = overlay.placement(1).strip;
    const double left2 = plot->toPixel(strip2.first, 0).x();
    const double right2 = plot->toPixel(strip2.second, 0).x();
    const QRect basement = pixelsWhere(after, lilac);
    ASSERT_FALSE(basement.isEmpty());
    EXPECT_GE(basement.left(), left2 - 1);
    EXPECT_LE(basement.right(), right2 + 1);
    const double ground = w.section()->model().topo.empty()
                              ? 0.0
                              : InterpolatePoints(w.section()->model().topo, b2.x);
    EXPECT_GT(basement.top(), plot->toPixel(b2.x, ground + 440).y());
    EXPECT_LE(basement.bottom(), plot->toPixel(b2.x, ground + 700).y() + 1);
    // The name on yellow at its top left corner.
    const QRect yellow = pixelsWhere(after, [](QColor c) { return c == QColor(Qt::yellow); });
    ASSERT_FALSE(yellow.isEmpty());
    EXPECT_NEAR(yellow.left(), left2 + 1, 2);

    // Printouts and pictures go through the same paint routine.
    QImage printed(after.size(), QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
        QPainter painter(&printed);
        w.section()->paint(painter, QRectF(QPointF(0, 0), QSizeF(after.size())));
    }
    EXPECT_EQ(pixelsWhere(printed, purple), curve);
    EXPECT_EQ(pixelsWhere(printed, lilac), basement);

    // A second list replaces the first one's logs; a damaged one keeps them.
    writeText(w.path("one.log"), "0 1\n100 2\n");
    writeText(w.path("one.crt"), "one.log\nOne\n2500 3 0 0 1 255 0\n");
    writeText(w.path("bad.crt"), "one.log\nOne\n2500 3 0\n");
    EXPECT_FALSE(w.form->loadBoreholes(w.path("bad.crt")));
    EXPECT_EQ(overlay.boreholes().size(), 2u);
    EXPECT_TRUE(w.form->statusNote().startsWith("bad.crt, line 3: "))
        << w.form->statusNote().toStdString();
    ASSERT_TRUE(w.form->loadBoreholes(w.path("one.crt")));
    ASSERT_EQ(overlay.boreholes().size(), 1u);
    EXPECT_TRUE(pixelsWhere(w.grabSection(), purple).isEmpty());
}

TEST(SectionImport, LogOutsideTheViewIsDrawnAfterTheViewIsWidened) {
    ImportWindow w;
    writeText(w.path("far.log"), "0 1\n100 2\n200 1\n");
    writeText(w.path("far.crt"), "far.log\nFar\n4800 2 0 0 1 13107350 0\n");
    // Show x 0 .. 2000 only: the log at 4800 lies outside.
    PlotAxis& bottom = w.section()->plotWidget()->plot().axis(AxisId::Bottom);
    bottom.minimum = 0;
    bottom.maximum = 2000;
    ASSERT_TRUE(w.form->loadBoreholes(w.path("far.crt")));
    EXPECT_FALSE(w.section()->overlay().placement(0).placed);
    EXPECT_TRUE(pixelsWhere(w.grabSection(), purple).isEmpty());
    bottom.maximum = 5000;
    w.section()->resize(w.section()->width() - 20, w.section()->height());
    EXPECT_TRUE(w.section()->overlay().placement(0).placed);
    EXPECT_FALSE(pixelsWhere(w.grabSection(), purple).isEmpty());
}

TEST(SectionImport, MovedPictureIsFoundBesideItsDescriptor) {
    ImportWindow w;
    writePicture(w.path("scan.png"), QColor(255, 0, 255));
    // Written on another machine: the folder of line 1 does not exist here.
    writeText(w.path("moved.sec"), "C:\\Surveys\\old\\scan.png\r\n100 600 900 1000\r\n");
    ASSERT_TRUE(w.form->importSectionFile(w.path("moved.sec")))
        << w.form->statusNote().toStdString();
    ASSERT_EQ(w.section()->overlay().pictures().size(), 1u);
    // Drawn over its rectangle (left of the basin, where no shape covers it).
    const QPointF middle = w.section()->plotWidget()->toPixel(500, 800);
    EXPECT_EQ(w.grabSection().pixelColor(middle.toPoint()), QColor(255, 0, 255));
    const QPointF outside = w.section()->plotWidget()->toPixel(1200, 800);
    EXPECT_NE(w.grabSection().pixelColor(outside.toPoint()), QColor(255, 0, 255));
    // Zoomed into x 0 .. 1000 the picture follows: it now reaches x 900 far to the right.
    PlotAxis& bottom = w.section()->plotWidget()->plot().axis(AxisId::Bottom);
    bottom.minimum = 0;
    bottom.maximum = 1000;
    const QPointF zoomed = w.section()->plotWidget()->toPixel(850, 800);
    EXPECT_GT(zoomed.x(), middle.x() + 100);
    EXPECT_EQ(w.grabSection().pixelColor(zoomed.toPoint()), QColor(255, 0, 255));
}

TEST(SectionImport, FiveNumbersOnLineTwoAddNothing) {
    ImportWindow w;
    writePicture(w.path("scan.png"), Qt::green);
    writeText(w.path("five.sec"), w.path("scan.png").toStdString() + "\n100 600 900 1000 5\n");
    EXPECT_FALSE(w.form->importSectionFile(w.path("five.sec")));
    EXPECT_TRUE(w.section()->overlay().pictures().empty());
    const QString note = w.form->statusNote();
    EXPECT_TRUE(note.startsWith("five.sec, line 2: ")) << note.toStdString();
    EXPECT_TRUE(note.contains("found 5")) << note.toStdString();
    EXPECT_FALSE(note.contains('\n'));
    // A picture the loader cannot read is not added either.
    writeText(w.path("junk.png"), "not a picture");
    writeText(w.path("junk.sec"), w.path("junk.png").toStdString() + "\n0 0 10 10\n");
    EXPECT_FALSE(w.form->importSectionFile(w.path("junk.sec")));
    EXPECT_TRUE(w.section()->overlay().pictures().empty());
    EXPECT_TRUE(w.form->statusNote().contains("cannot be read"))
        << w.form->statusNote().toStdString();
}

TEST(SectionImport, TwoPicturesAndACurveThenRemoveImportRemovesAll) {
    ImportWindow w;
    writePicture(w.path("a.png"), Qt::red);
    writePicture(w.path("b.png"), Qt::blue);
    writeText(w.path("a.sec"), w.path("a.png").toStdString() + "\n0 600 500 1000\n");
    writeText(w.path("b.sec"), w.path("b.png").toStdString() + "\n500 600 1000 1000\n");
    writeText(w.path("line.dat"), "x g\n0 1,5\n2500 2\n5000 -1\n");
    ASSERT_TRUE(w.form->importSectionFile(w.path("a.sec")));
    ASSERT_TRUE(w.form->importSectionFile(w.path("b.sec")));
    ASSERT_TRUE(w.form->importSectionFile(w.path("line.dat")));
    EXPECT_EQ(w.section()->overlay().pictures().size(), 2u);
    const PlotSeries* curve = w.form->curveChart()->importCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->title, "Import");
    EXPECT_EQ(curve->yAxis, AxisId::Right); // gravity data are present
    EXPECT_EQ(curve->x, (std::vector<double>{0, 2500, 5000}));
    EXPECT_EQ(curve->y, (std::vector<double>{1.5, 2, -1}));
    ASSERT_EQ(curve->labels.size(), 3u);
    EXPECT_EQ(curve->labels.back(), "line.dat");
    EXPECT_TRUE(curve->labels.front().isEmpty());

    w.form->action("Killpicture1")->trigger();
    EXPECT_TRUE(w.section()->overlay().pictures().empty());
    EXPECT_EQ(w.form->curveChart()->importCurve(), nullptr);
    EXPECT_EQ(w.form->curveChart()->plot().seriesCount(), kCurveSeriesCount);
}

TEST(SectionImport, CurveOnAGravitySurveyShowsItsAxisAndALegendEntry) {
    ImportWindow w; // basin.kvx holds gravity data only
    CurveChart* chart = w.form->curveChart();
    const Plot& p = chart->plot();
    ASSERT_FALSE(p.axis(AxisId::Right).visible);
    writeText(w.path("line.dat"), "0 10\n2500 40\n5000 25\n");
    ASSERT_TRUE(w.form->importSectionFile(w.path("line.dat")));
    const int series = p.seriesCount() - 1;
    ASSERT_EQ(chart->importCurve(), &p.series(series));

    // The axis it is drawn against is shown, named after it, and spans its values; the gravity
    // axis keeps its own title.
    const PlotAxis& right = p.axis(AxisId::Right);
    EXPECT_TRUE(right.visible);
    EXPECT_EQ(markupPlainText(right.title), "Import");
    EXPECT_EQ(markupPlainText(p.axis(AxisId::Left).title), QString::fromUtf8("\u0394g, mGal"));
    const AxisMap& shown = chart->transform().axis(AxisId::Right);
    EXPECT_LE(shown.minimum, 10.0);
    EXPECT_GE(shown.maximum, 40.0);
    EXPECT_FALSE(chart->plotLayout().axes[static_cast<size_t>(AxisId::Right)].labels.isEmpty());

    // Its legend entry: a click on its check box hides the curve and a second one shows it.
    const QRectF box = chart->legendCheckBoxRect(series);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(chart->legendEntryAt(box.center()), series);
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    EXPECT_FALSE(p.series(series).visible);
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    EXPECT_TRUE(p.series(series).visible);

    // Removed, the empty axis goes again.
    w.form->action("Killpicture1")->trigger();
    EXPECT_FALSE(p.axis(AxisId::Right).visible);
    EXPECT_TRUE(chart->legendCheckBoxRect(series).isEmpty());
}

TEST(SectionImport, SecondCurveReplacesTheFirstAndKeepsItsFormat) {
    ImportWindow w;
    writeText(w.path("first.dat"), "0 1\n100 2\n");
    writeText(w.path("second.dat"), "0 3\n100 4\n200 5\n");
    writeText(w.path("one.dat"), "header\n0 3\n");
    ASSERT_TRUE(w.form->importSectionFile(w.path("first.dat")));
    CurveChart* chart = w.form->curveChart();
    // The user gives the curve a green dashed line.
    PlotSeries& first = chart->series(chart->plot().seriesCount() - 1);
    first.pen = QPen(QColor(0, 128, 0), 2.0, Qt::DashLine);
    // One usable line: ignored, the curve stays.
    EXPECT_FALSE(w.form->importSectionFile(w.path("one.dat")));
    ASSERT_NE(chart->importCurve(), nullptr);
    EXPECT_EQ(chart->importCurve()->count(), 2);
    EXPECT_TRUE(w.form->statusNote().startsWith("one.dat: ")) << w.form->statusNote().toStdString();

    ASSERT_TRUE(w.form->importSectionFile(w.path("second.dat")));
    const PlotSeries* second = chart->importCurve();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->count(), 3);
    EXPECT_EQ(second->pen.color(), QColor(0, 128, 0));
    EXPECT_EQ(second->pen.style(), Qt::DashLine);
    EXPECT_EQ(second->pen.widthF(), 2.0);
    EXPECT_EQ(chart->plot().seriesCount(), kCurveSeriesCount + 1);
}

TEST(SectionImport, CommandsNeedAShownSurvey) {
    QTemporaryDir dir;
    Tmainform form(dir.filePath("settings.ini"));
    writeText(dir.filePath("c.dat"), "0 1\n1 2\n");
    EXPECT_FALSE(form.importSectionFile(dir.filePath("c.dat")));
    EXPECT_FALSE(form.loadBoreholes(kExamples + "/basin-wells.crt"));
    EXPECT_EQ(form.curveChart()->importCurve(), nullptr);
    for (const char* name : {"Carotagedata1", "Importpicture1", "Killpicture1"})
        EXPECT_FALSE(form.action(name)->isEnabled()) << name;
}

// A command that changes what a chart shows must have the chart repainted by the platform at
// once, not at the next resize: the offscreen grabs of the other tests paint the widget
// themselves and cannot see a view that was never asked to repaint. For each command in turn,
// the pixels it changes in the section and in the upper chart (found by grabbing before and
// after) must be covered by the paint events the platform delivers on its own; and the status
// bar says what was loaded or removed.
TEST(SectionImport, EveryOverlayCommandRepaintsWhatItChangesAndSaysSo) {
    ImportWindow w;
    struct View {
        const char* name;
        QWidget* widget;
    };
    const std::vector<View> views = {{"section", w.section()->plotWidget()},
                                     {"upper chart", w.form->curveChart()}};
    struct Step {
        const char* command;
        std::function<void()> run;
        QStringList changes; // the views whose pixels change
        QString note;        // the status bar's note
    };
    const std::vector<Step> steps = {
        {"Carotage data",
         [&] { w.form->loadBoreholes(kExamples + "/basin-wells.crt"); },
         {"section"},
         "basin-wells.crt: 2 logs loaded"},
        {"Import section/data, picture",
         [&] { w.form->importSectionFile(kExamples + "/basin-section.sec"); },
         {"section"},
         "basin-section.sec: picture basin-section.bmp laid under the section"},
        {"Import section/data, curve",
         [&] { w.form->importSectionFile(kExamples + "/basin-aeromag.dat"); },
         {"upper chart"},
         "basin-aeromag.dat: curve of 45 points drawn in the upper chart"},
        {"Remove import",
         [&] { w.form->action("Killpicture1")->trigger(); },
         {"section", "upper chart"},
         "Removed 1 picture, the import curve and 2 borehole logs"},
        {"Remove import, nothing left",
         [&] { w.form->action("Killpicture1")->trigger(); },
         {},
         "Remove import: nothing is imported"},
    };
    std::vector<std::unique_ptr<RepaintWatch>> watches;
    for (const View& v : views) watches.push_back(std::make_unique<RepaintWatch>(v.widget));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        std::vector<QImage> before;
        for (auto& watch : watches) {
            watch->settle();
            before.push_back(watch->grab());
            watch->settle();
        }
        step.run();
        EXPECT_EQ(w.form->statusNote(), step.note);
        for (size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(views[i].name);
            const QImage after = watches[i]->grab();
            ASSERT_EQ(after.size(), before[i].size());
            const QRect changed = differingPixels(before[i], after);
            EXPECT_EQ(!changed.isEmpty(), step.changes.contains(QLatin1String(views[i].name)));
            if (!changed.isEmpty()) {
                EXPECT_TRUE(watches[i]->repaints(changed))
                    << "pixels changed in " << changed.width() << " x " << changed.height()
                    << " at " << changed.x() << ", " << changed.y() << " without a repaint ("
                    << watches[i]->paints() << " paint events)";
            }
        }
    }
}

// Borehole logs are a check of one survey against its data: opening or creating another survey
// removes them, as "Remove import" does; a survey that fails to open keeps them.
TEST(SectionImport, BoreholeLogsGoWithTheirSurvey) {
    const QString another = kExamples + "/dyke.kvx";
    struct Case {
        const char* command;
        std::function<void(ImportWindow&)> run;
    };
    const std::vector<Case> cases = {
        {"Open file", [&](ImportWindow& w) { ASSERT_TRUE(w.form->openSurveyFile(another)); }},
        {"Recent file",
         [&](ImportWindow& w) {
             auto* menu = w.form->findChild<QMenu*>(QStringLiteral("Recentfile1"));
             ASSERT_NE(menu, nullptr);
             QAction* entry = nullptr;
             for (QAction* a : menu->actions())
                 if (a->data().toString() == w.form->currentFile()) entry = a;
             ASSERT_NE(entry, nullptr);
             entry->trigger();
         }},
        {"Create survey",
         [&](ImportWindow& w) {
             test::onNextModal<Tboxsetup>([](Tboxsetup* d) {
                 test::onNextModal<TFMsetup>([](TFMsetup* f) {
                     QTest::mouseClick(f->findChild<QPushButton*>("Apply"), Qt::LeftButton);
                 });
                 QTest::mouseClick(d->findChild<QPushButton*>("Apply"), Qt::LeftButton);
             });
             w.form->action("Userdata1")->trigger();
             ASSERT_EQ(w.form->currentFile(), QString());
         }},
        {"Remove import", [&](ImportWindow& w) { w.form->action("Killpicture1")->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ImportWindow w;
        ASSERT_TRUE(w.form->loadBoreholes(kExamples + "/basin-wells.crt"));
        EXPECT_FALSE(pixelsWhere(w.grabSection(), yellow).isEmpty());
        // A survey that does not open leaves the window, logs included, as it was.
        EXPECT_FALSE(w.form->openSurveyFile(w.path("missing.kvx")));
        EXPECT_EQ(w.section()->overlay().boreholes().size(), 2u);
        c.run(w);
        EXPECT_TRUE(w.section()->overlay().boreholes().empty());
        EXPECT_TRUE(pixelsWhere(w.grabSection(), yellow).isEmpty());
        EXPECT_TRUE(pixelsWhere(w.grabSection(), purple).isEmpty());
    }
}

// On a page the logs' names are type like the section's other text: their size in points holds
// whatever the page's resolution, and grows with the preview's enlargement as the rest does. The
// name of column B-2 on its yellow ground is as high as the font of 7 points on the page, and the
// name "B-1 density" stands just above the first point of its curve.
TEST(SectionImport, LogNamesKeepTheirSizeInPointsOnAPage) {
    ImportWindow w;
    ASSERT_TRUE(w.form->loadBoreholes(kExamples + "/basin-wells.crt"));
    const Plot& section = std::as_const(*w.section()->plotWidget()).plot();
    const Plot& upper = std::as_const(*w.form->curveChart()).plot();
    SectionOverlay& overlay = w.section()->overlay();
    const std::vector<carotagedata> logs = overlay.boreholes();
    const SectionOverlay::Placement b1Place = overlay.placement(0);
    const carotagedata& b1 = logs[0];
    ASSERT_EQ(b1.name, "B-1 density");
    ASSERT_TRUE(b1Place.placed);
    struct Page {
        double dpi;
        int resolution; // of the preview's slider, -100 .. 0
    };
    for (const Page& page : {Page{200, 0}, Page{400, 0}, Page{200, -100}}) {
        SCOPED_TRACE(testing::Message() << page.dpi << " dpi, resolution " << page.resolution);
        const double enlargement = ResolutionEnlargement(page.resolution);
        // The section's band of a landscape A4 page of a printer of that resolution, as the
        // print preview draws it, with and without the logs.
        auto paintBand = [&](bool withLogs) {
            QImage image(static_cast<int>(11.69 * page.dpi), static_cast<int>(8.27 * page.dpi),
                         QImage::Format_RGB32);
            image.setDotsPerMeterX(static_cast<int>(std::lround(page.dpi * 39.37007874)));
            image.setDotsPerMeterY(static_cast<int>(std::lround(page.dpi * 39.37007874)));
            image.fill(Qt::white);
            if (!withLogs) overlay.clearBoreholes();
            {
                QPainter painter(&image);
                ChartsPage charts;
                charts.upper = &upper;
                charts.section = &section;
                charts.sectionEnlargement = enlargement;
                PaintChartsPage(painter, QRectF(image.rect()), charts);
            }
            if (!withLogs) {
                overlay.setBoreholes(logs);
                const auto [xMin, xMax] = w.section()->xRange();
                overlay.DrawBoreholes(xMax, xMin);
            }
            return std::pair(image.copy(SectionBand(QRectF(image.rect())).toRect()), image);
        };
        const auto [with, pageImage] = paintBand(true);
        const QImage without = paintBand(false).first;
        const QFontMetricsF name(SectionOverlay::NameFont(), &pageImage);

        const QRect ground = pixelsWhere(with, yellow);
        ASSERT_FALSE(ground.isEmpty());
        EXPECT_NEAR(ground.height(), name.height() * enlargement, 0.2 * name.height());
        EXPECT_NEAR(ground.width(),
                    (name.horizontalAdvance("B-2") + 2 * page.dpi / 96) * enlargement,
                    0.2 * name.height());

        // The first point of B-1 in the band: the section laid out as the page lays it out.
        const double scale = page.dpi / 96 * enlargement;
        const PlotLayout laid = section.layout(
            QRectF(0, 0, with.width() / scale, with.height() / scale), &pageImage, page.dpi / 96);
        const QPointF first =
            scale * laid.transform.toPixel(
                        CarotageStripX(b1.samples.front().z, b1Place.strip, b1Place.scale),
                        b1.samples.front().x);
        const double textHeight = name.height() * enlargement;
        const double textWidth = name.horizontalAdvance("B-1 density") * enlargement;
        // What the logs added around B-1: from the left of its strip to past the end of its name.
        const double stripLeft =
            scale * laid.transform.axis(AxisId::Bottom).toPixel(b1Place.strip.first);
        const QRect around =
            QRectF(QPointF(stripLeft - 2, 0), QPointF(first.x() + 1.5 * textWidth, with.height()))
                .toRect()
                .intersected(with.rect());
        int dark = 0;     // dark text pixels just above and right of the first point
        int highest = -1; // the topmost row the logs changed there
        for (int y = around.top(); y <= around.bottom() && highest < 0; ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) highest = y;
        for (int y = static_cast<int>(first.y() - 2 * textHeight); y <= first.y(); ++y)
            for (int x = static_cast<int>(first.x()); x <= first.x() + 1.2 * textWidth; ++x)
                if (with.valid(x, y) && with.pixel(x, y) != without.pixel(x, y) &&
                    qGray(with.pixel(x, y)) < 100)
                    ++dark;
        EXPECT_GT(dark, 10) << "the name of B-1 is not drawn above its first point";
        EXPECT_GT(highest, first.y() - 2 * textHeight) << "text far higher than its size";
    }
}
