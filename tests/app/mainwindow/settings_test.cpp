// Settings kept between runs: the text forms of fonts, axes and series, every section of the
// settings file through two window lifetimes, a damaged file, and the section view's settings
// line.
#include "mainwindow/appsettings.h"
#include "mainwindow/chartsettingstext.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "section/fonttext.h"
#include "section/tpolygonchart.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Fonts compared by what they draw (QFont's == also compares which properties were set).
#define EXPECT_SAME_FONT(a, b) EXPECT_EQ((a).toString(), (b).toString())

// Compares field by field; fonts are compared through their text form.
void expectSameAxis(const PlotAxis& a, const PlotAxis& b) {
    EXPECT_EQ(a.minimum, b.minimum);
    EXPECT_EQ(a.maximum, b.maximum);
    EXPECT_EQ(a.inverted, b.inverted);
    EXPECT_EQ(a.automatic, b.automatic);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.labelsVisible, b.labelsVisible);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.lineWidth, b.lineWidth);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.grid, b.grid);
    EXPECT_EQ(a.gridColor, b.gridColor);
    EXPECT_EQ(a.startPercent, b.startPercent);
    EXPECT_EQ(a.endPercent, b.endPercent);
    EXPECT_SAME_FONT(a.labelFont, b.labelFont);
    EXPECT_SAME_FONT(a.titleFont, b.titleFont);
    EXPECT_EQ(a.tickLength, b.tickLength);
}

// Compares only the look of a series; the series brush is compared by its style and colour alone.
void expectSameLook(const PlotSeries& a, const PlotSeries& b) {
    EXPECT_EQ(a.lineVisible, b.lineVisible);
    EXPECT_EQ(a.pen, b.pen);
    EXPECT_EQ(a.brush.style(), b.brush.style());
    EXPECT_EQ(a.brush.color(), b.brush.color());
    EXPECT_EQ(a.marker.shape, b.marker.shape);
    EXPECT_EQ(a.marker.horizSize, b.marker.horizSize);
    EXPECT_EQ(a.marker.vertSize, b.marker.vertSize);
    EXPECT_EQ(a.marker.pen, b.marker.pen);
    EXPECT_EQ(a.marker.brush, b.marker.brush);
    EXPECT_EQ(a.marksVisible, b.marksVisible);
    EXPECT_SAME_FONT(a.marksFont, b.marksFont);
    EXPECT_EQ(a.marksColor, b.marksColor);
}

// Compares pen, line visibility and the marker's shape, width, pen and brush; the marker's height
// is not compared.
void expectSameWorkSeries(const TPolygonChart::WorkSeriesFormat& a,
                          const TPolygonChart::WorkSeriesFormat& b) {
    EXPECT_EQ(a.pen, b.pen);
    EXPECT_EQ(a.lineVisible, b.lineVisible);
    EXPECT_EQ(a.marker.shape, b.marker.shape);
    EXPECT_EQ(a.marker.horizSize, b.marker.horizSize);
    EXPECT_EQ(a.marker.pen, b.marker.pen);
    EXPECT_EQ(a.marker.brush, b.marker.brush);
}

// Bold and underline are set so that these style flags have to survive the text form.
QFont sampleFont() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPointSize(11);
    f.setBold(true);
    f.setUnderline(true);
    return f;
}

} // namespace

TEST(SettingsText, FontKeepsNameWithBlanksSizeStyleAndColour) {
    QFont f(QStringLiteral("small fonts"));
    f.setPointSize(7);
    f.setItalic(true);
    f.setStrikeOut(true);
    // The blank in the family name is written as '*', and the colour given, 255, is the second
    // field.
    const QString text = FontText(f, 255);
    EXPECT_FALSE(text.contains(QLatin1Char(' ')));
    EXPECT_EQ(text, "1^255^-9^0^7^96^0^0^50$0$0$65535$16711680$0$255$0^0101^small*fonts");
    // Starts from a default font and colour 0, so every value checked below can only come from the
    // text.
    FontWithColor back{QFont(), 0};
    ASSERT_TRUE(ReadFontText(text, back));
    EXPECT_EQ(back.font.family(), "small fonts");
    EXPECT_EQ(back.font.pointSize(), 7);
    EXPECT_FALSE(back.font.bold());
    EXPECT_TRUE(back.font.italic());
    EXPECT_FALSE(back.font.underline());
    EXPECT_TRUE(back.font.strikeOut());
    EXPECT_EQ(back.color, 255);
}

TEST(SettingsText, FontReadsOnlyTheFieldsItHas) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(9);
    FontWithColor font{f, 32768};
    // Size 0: the size comes from the height in pixels at 96 pixels per inch.
    ASSERT_TRUE(ReadFontText(QStringLiteral("1^x^-16^0^0"), font));
    // Worked example: a height of -16 pixels at 96 per inch is 16 × 72 / 96 = 12 points.
    EXPECT_EQ(font.font.pointSize(), 12);
    EXPECT_EQ(font.color, 32768); // "x" does not read
    // The text has no family field, so the family already set stays.
    EXPECT_EQ(font.font.family(), "Arial");
    // Text of blanks alone does not read, and the call reports false.
    EXPECT_FALSE(ReadFontText(QStringLiteral(" ^ ^"), font));
    // Values this large in the fourth and fifth fields leave the size and the letter spacing as
    // they were, though the text as a whole still reads.
    ASSERT_TRUE(ReadFontText(QStringLiteral("1^0^-9^5000^9000"), font));
    EXPECT_EQ(font.font.pointSize(), 12);
    EXPECT_EQ(font.font.letterSpacing(), 0);
}

TEST(SettingsText, FontGivenByItsHeightWritesBackAlike) {
    // A height alone gives a fractional size (-2 pixels at 96 per inch: 1.5 points); the size
    // written is rounded, and the height written is that size's, so the text reads back alike.
    for (const char* text : {"1^0^-2^0^0", "1^0^-13^0^0^96", "1^0^-15^0^0^72", "1^0^-7^0^0^120"}) {
        SCOPED_TRACE(text);
        // Both reads start from the same Arial 9, so any difference between the two written texts
        // can only come from the text that was read.
        FontWithColor once{QFont(QStringLiteral("Arial"), 9), 0};
        ASSERT_TRUE(ReadFontText(QString::fromLatin1(text), once));
        const QString first = FontText(once.font, once.color);
        FontWithColor twice{QFont(QStringLiteral("Arial"), 9), 0};
        ASSERT_TRUE(ReadFontText(first, twice));
        EXPECT_EQ(FontText(twice.font, twice.color), first);
    }
}

TEST(SettingsText, AxisRoundTrip) {
    PlotAxis a;
    a.minimum = -0.1;
    a.maximum = 1234.5678901234567;
    a.inverted = true;
    a.automatic = true;
    a.visible = false;
    a.labelsVisible = false;
    // The title holds a comma, a semicolon, a percent sign, an '=' and markup, so the writer must
    // keep it apart from the "name=value; " items around it.
    a.title = QStringLiteral("<font name=arial>X,m; 100% = full");
    a.lineWidth = 2.5;
    a.color = QColor(10, 20, 30);
    a.grid = true;
    a.gridColor = QColor(200, 100, 50);
    a.startPercent = 5;
    a.endPercent = 95;
    a.labelFont = sampleFont();
    a.titleFont = QFont(QStringLiteral("DejaVu Serif"), 13);
    a.tickLength = 7;
    const QString text = AxisSettingsText(a);
    // The maximum has seventeen significant digits and must be written without loss.
    EXPECT_TRUE(text.startsWith("minimum=-0.1; maximum=1234.5678901234567; inverted=1;"))
        << text.toStdString();
    // Read into a default axis, so each field that matches was carried by the text.
    PlotAxis back;
    ReadAxisSettings(text, back);
    expectSameAxis(back, a);
}

TEST(SettingsText, SeriesRoundTrip) {
    PlotSeries s;
    // The kind is set but is not compared by expectSameLook.
    s.kind = SeriesKind::Area;
    s.lineVisible = false;
    s.pen = QPen(QColor(255, 0, 0), 3, Qt::DashDotLine);
    s.brush = QBrush(QColor(0, 128, 0));
    s.marker.shape = MarkerShape::DownTriangle;
    s.marker.horizSize = 4.5;
    s.marker.vertSize = 6;
    s.marker.pen = QPen(QColor(0, 0, 255), 2, Qt::DotLine);
    s.marker.brush = QBrush(Qt::NoBrush);
    s.marksVisible = true;
    s.marksFont = sampleFont();
    s.marksColor = QColor(128, 128, 128);
    PlotSeries back;
    ReadSeriesSettings(SeriesSettingsText(s), back);
    expectSameLook(back, s);
}

TEST(SettingsText, TitlesWithBlanksAtTheirEndsReadBackAsWritten) {
    // The reader trims the blanks round a value; those of the title itself must survive.
    for (const QString& title :
         {QStringLiteral(" X, m"), QStringLiteral("depth\t"), QStringLiteral("  "),
          QString(QChar(0x00A0)) + QStringLiteral("km") + QChar(0x2003), QStringLiteral("a b")}) {
        SCOPED_TRACE(title.toStdString());
        PlotAxis a;
        a.title = title;
        const QString text = AxisSettingsText(a);
        PlotAxis back;
        ReadAxisSettings(text, back);
        EXPECT_EQ(back.title, title) << text.toStdString();
        // Writing back the axis that was read gives the same text again, so the written form is
        // stable.
        EXPECT_EQ(AxisSettingsText(back), text);
    }
}

TEST(SettingsText, DamagedItemsKeepTheirSettings) {
    PlotAxis a;
    a.title = QStringLiteral("kept");
    // A copy taken before the read, to show that nothing was changed.
    const PlotAxis before = a;
    // Unknown items, items without a name, values that do not read, a range that is not one,
    // out-of-range widths and a broken font: nothing changes.
    ReadAxisSettings(QStringLiteral("minimum=5; maximum=1; inverted=yes; =3; linewidth=-2; "
                                    "color=red; grid; start=80; end=20; ticklength=1e9; "
                                    "labelfont=; future=1; garbage"),
                     a);
    expectSameAxis(a, before);
    PlotSeries s;
    const PlotSeries sBefore = s;
    ReadSeriesSettings(QStringLiteral("linestyle=wavy; linecolor=-5; marker=star; "
                                      "markerwidth=abc; markerfillstyle=plaid; marks=2"),
                       s);
    expectSameLook(s, sBefore);
}

namespace {

// The settings every section of the file keeps, changed away from the defaults.
struct ChangedSettings {
    // Arrays indexed by series number or by AxisId cast to size_t.
    PlotSeries chartSeries[kCurveSeriesCount];
    PlotAxis chartAxes[kAxisCount];
    PlotAxis sectionAxes[kAxisCount];
    // Work series formats 1 to 3, kept at index n - 1.
    TPolygonChart::WorkSeriesFormat work[3];
    TPolygonChart::NodeColors colors;
    QMargins margins;
    QFont labelFont;
};

// Changes the settings through the window's own curve chart and section view, and records each
// changed value so that a later window can be compared with it.
ChangedSettings changeEverything(Tmainform& form) {
    ChangedSettings c;
    Plot& chart = form.curveChart()->plot();
    for (int i = 0; i < kCurveSeriesCount; ++i) {
        PlotSeries& s = chart.series(i);
        s.pen = QPen(QColor(10 * i, 5, 7), 1 + i, Qt::DashLine);
        s.marker.shape = MarkerShape::Diamond;
        s.marker.horizSize = 2 + i;
        s.marker.brush = QBrush(QColor(1, 2, 3 + i));
        c.chartSeries[i] = s;
    }
    TPolygonChart* section = form.polygonChart();
    Plot& sectionPlot = section->plotWidget()->plot();
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        PlotAxis& a = chart.axis(id);
        // Toggled, so the value differs from the default, whatever the default is.
        a.grid = !a.grid;
        // The blue part depends on the axis, so that an axis read back into the wrong place is
        // caught.
        a.color = QColor(50, 60, 70 + int(id));
        a.labelFont = sampleFont();
        a.tickLength = 6;
        a.automatic = true; // loaded axes follow their curves
        c.chartAxes[size_t(id)] = a;
        PlotAxis& b = sectionPlot.axis(id);
        b.grid = true;
        b.gridColor = QColor(1, 200, 3 + int(id));
        b.lineWidth = 2;
        b.titleFont = sampleFont();
        c.sectionAxes[size_t(id)] = b;
    }
    for (int n = 1; n <= 3; ++n) {
        TPolygonChart::WorkSeriesFormat f = section->workSeriesFormat(n);
        f.pen = QPen(QColor(0, 40 * n, 0), n, Qt::DashDotDotLine);
        // Only the second format hides its line, so both states have to be kept.
        f.lineVisible = n != 2;
        f.marker.shape = MarkerShape::Rectangle;
        f.marker.horizSize = f.marker.vertSize = 1 + n;
        f.marker.brush = QBrush(QColor(200, 0, 10 * n));
        section->setWorkSeriesFormat(n, f);
        c.work[n - 1] = f;
    }
    c.colors = {255, 65535, 16711935, 12632256};
    section->setNodeColors(c.colors);
    c.margins = QMargins(41, 12, 77, 33);
    section->setChartMargins(c.margins);
    c.labelFont = QFont(QStringLiteral("DejaVu Sans"), 9);
    c.labelFont.setItalic(true);
    section->setLabelFont(c.labelFont);
    return c;
}

} // namespace

TEST(Settings, EverySectionIsKeptThroughTwoWindowLifetimes) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    ChangedSettings c;
    {
        Tmainform form(settings);
        c = changeEverything(form);
        // The form is closed and then destroyed at the end of this block, before the file is read.
        form.close();
    }
    {
        const QSettings file(settings, QSettings::IniFormat);
        for (const char* k :
             {"Morviskser_series/ser_0_Line", "Morviskser_series/ser_5_Line", "Morviskax_axes/left",
              "Morviskax_axes/bottom", "Morviskpc_axi_axes/right", "Morvisk_wl1_serie/ser_Line",
              "Morvisk_wl2_serie/ser_Line", "Morvisk_tmpsr_serie/ser_Point",
              "paramspolychart/common", "common/Defpolparams"})
            EXPECT_TRUE(file.contains(QLatin1String(k))) << k;
        // The sixth field holds the changed right margin.
        EXPECT_TRUE(file.value("paramspolychart/common")
                        .toString()
                        .startsWith(" 255 65535 16711935 12632256 41 77 12 33 "));
    }
    // A new window on the same file must show every setting the first one changed.
    Tmainform form(settings);
    const Plot& chart = std::as_const(*form.curveChart()).plot();
    for (int i = 0; i < kCurveSeriesCount; ++i) expectSameLook(chart.series(i), c.chartSeries[i]);
    TPolygonChart* section = form.polygonChart();
    const Plot& sectionPlot = std::as_const(*section->plotWidget()).plot();
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const PlotAxis& a = chart.axis(id);
        EXPECT_EQ(a.grid, c.chartAxes[size_t(id)].grid);
        EXPECT_EQ(a.color, c.chartAxes[size_t(id)].color);
        EXPECT_SAME_FONT(a.labelFont, c.chartAxes[size_t(id)].labelFont);
        // Compared with the literal values that changeEverything set.
        EXPECT_EQ(a.tickLength, 6);
        EXPECT_TRUE(a.automatic);
        const PlotAxis& b = sectionPlot.axis(id);
        EXPECT_TRUE(b.grid);
        EXPECT_EQ(b.gridColor, c.sectionAxes[size_t(id)].gridColor);
        EXPECT_EQ(b.lineWidth, 2);
        EXPECT_SAME_FONT(b.titleFont, c.sectionAxes[size_t(id)].titleFont);
    }
    // The depth axis stays a depth axis with the window's titles and label factor.
    EXPECT_TRUE(sectionPlot.axis(AxisId::Left).inverted);
    EXPECT_EQ(sectionPlot.axis(AxisId::Left).title, "<font name=arial>Z,m");
    EXPECT_EQ(section->depthLabelFactor(), -1.0);
    for (int n = 1; n <= 3; ++n) expectSameWorkSeries(section->workSeriesFormat(n), c.work[n - 1]);
    EXPECT_EQ(section->nodeColors(), c.colors);
    // The right margin is not read back: it starts at the window's layout value.
    EXPECT_EQ(section->chartMargins(), QMargins(41, 12, 60, 33));
    EXPECT_SAME_FONT(section->labelFont(), c.labelFont);
}

TEST(Settings, NoFileOrGarbageStartsWithTheDefaults) {
    QTemporaryDir dir;
    // A window with no settings file gives the baseline defaults.
    Tmainform fresh(dir.filePath("none.ini"));
    const QString garbled = dir.filePath("garbage.ini");
    {
        QFile f(garbled);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Malformed sections, unterminated quotes, unreadable and out-of-range values, and a
        // variant that does not parse.
        f.write("\x01\xff[Morviskser_series\nser_0_Line=\"unterminated\n"
                "[Morviskser_series]\nser_0_Line=linecolor=-1; linestyle=?; marker=9; line=x\n"
                "ser_1_Line=,,,;;==\n[Morviskax_axes]\nleft=minimum=nan; maximum=inf; "
                "color=99999999999; labelfont=^^^^\nbottom=@Variant(garbage)\n"
                "[Morviskpc_axi_axes]\nleft=inverted=2; start=-5\n"
                "[Morvisk_wl1_serie]\nser_Line=markerwidth=1e300; linewidth=-1\n"
                "[paramspolychart]\ncommon=red green blue x -5 y 99999 z\n"
                "[FileOpen]\n1=\n7=ignored\n[common]\nDefpolparams=\"\n");
    }
    // Every setting compared below must equal the baseline window's.
    Tmainform form(garbled);
    const Plot& a = std::as_const(*fresh.curveChart()).plot();
    const Plot& b = std::as_const(*form.curveChart()).plot();
    for (int i = 0; i < kCurveSeriesCount; ++i) expectSameLook(b.series(i), a.series(i));
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom})
        expectSameAxis(b.axis(id), a.axis(id));
    TPolygonChart* s1 = fresh.polygonChart();
    TPolygonChart* s2 = form.polygonChart();
    const Plot& c = std::as_const(*s1->plotWidget()).plot();
    const Plot& d = std::as_const(*s2->plotWidget()).plot();
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom})
        expectSameAxis(d.axis(id), c.axis(id));
    for (int n = 1; n <= 3; ++n)
        expectSameWorkSeries(s2->workSeriesFormat(n), s1->workSeriesFormat(n));
    EXPECT_EQ(s2->nodeColors(), s1->nodeColors());
    EXPECT_EQ(s2->chartMargins(), s1->chartMargins());
    // These are the default margins: left 30, top 1, right 60, bottom 10.
    EXPECT_EQ(s2->chartMargins(), QMargins(30, 1, 60, 10));
    EXPECT_SAME_FONT(s2->labelFont(), s1->labelFont());
}

TEST(Settings, ViewSettingsLineReadsTheFieldsItHas) {
    TPolygonChart view;
    const QString initial = view.GetViewSettings();
    // Four node colours, then the margins (left, right, top, bottom), then the label font's text
    // form.
    EXPECT_TRUE(initial.startsWith(" 16711680 0 32768 8421504 25 70 1 10 1^0^-9^0^7^96^0^"))
        << initial.toStdString();
    EXPECT_TRUE(initial.endsWith("^0000^Small*Fonts")) << initial.toStdString();
    // A line of blanks changes nothing.
    view.SetViewSettings(QStringLiteral("   "));
    EXPECT_EQ(view.GetViewSettings(), initial);
    // Three fields: the first three colours; then a line with unreadable fields.
    view.SetViewSettings(QStringLiteral("1 2 3"));
    EXPECT_EQ(view.nodeColors(), (NodeColors{1, 2, 3, 8421504}));
    // Worked example: "x" leaves colour 1, "y" leaves colour 3; 40 is the left margin, 99 the
    // right one, which is not read, -3 a refused top margin, so the top stays 1, and 12 the bottom
    // margin.
    view.SetViewSettings(QStringLiteral(" x 5 y 7 40 99 -3 12"));
    EXPECT_EQ(view.nodeColors(), (NodeColors{1, 5, 3, 7}));
    EXPECT_EQ(view.chartMargins(), QMargins(40, 1, 70, 12)); // right not read, -3 refused
    view.setChartMargins(QMargins(0, 0, 33, 0));
    // The reset gives back the default left, top and bottom margins and the default colours, but
    // keeps the right margin that was set (33).
    view.ResetViewSettings();
    EXPECT_EQ(view.chartMargins(), QMargins(25, 1, 33, 10));
    // The colours after the reset equal a default-constructed NodeColors.
    EXPECT_EQ(view.nodeColors(), NodeColors{});
}
