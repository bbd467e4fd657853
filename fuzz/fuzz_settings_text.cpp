// The texts the settings file keeps: the upper chart's and the section view's axis settings, the
// series settings of every kind, the section view's settings line, a font text and the default
// parameter set. Any text is read into the settings a new window starts with, without a crash;
// the settings are written, and the written text, read into fresh settings and written again,
// gives the same text: what one round of writing keeps, the next round keeps too.

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>

#include "fuzzcheck.h"
#include "io/paramline.h"
#include "mainwindow/chartsettingstext.h"
#include "model/model.h"
#include "section/fonttext.h"
#include "section/viewsettingstext.h"

namespace {

using namespace kv;

std::string Utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// One text form: T read from a text, written again.
template <class T, class Read, class Write>
void CheckStable(const char* what, const QString& text, Read read, Write write) {
    T once{};
    read(text, once);
    const QString first = write(once);
    T twice{};
    read(first, twice);
    const QString second = write(twice);
    if (first != second)
        fuzz::Fail(what, fuzz::FirstDifference(Utf8(first), Utf8(second)) +
                             "\n  input: " + Utf8(text.left(400)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need the GUI application; the offscreen platform needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the end of the process and never destroyed: tearing Qt down among the static
    // destructors at exit would crash; a pointer held in a static is no leak.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    // The settings file holds UTF-8 texts; a damaged one arrives as whatever Qt decodes.
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    CheckStable<PlotAxis>(
        "axis settings do not write back alike", text,
        [](const QString& t, PlotAxis& a) { ReadAxisSettings(t, a); },
        [](const PlotAxis& a) { return AxisSettingsText(a); });
    for (const SeriesKind kind :
         {SeriesKind::Line, SeriesKind::Point, SeriesKind::Area, SeriesKind::Polygon}) {
        CheckStable<PlotSeries>(
            "series settings do not write back alike", text,
            [kind](const QString& t, PlotSeries& s) {
                s.kind = kind;
                ReadSeriesSettings(t, s);
            },
            [](const PlotSeries& s) { return SeriesSettingsText(s); });
    }
    CheckStable<ViewSettingsValues>(
        "the view settings line does not write back alike", text,
        [](const QString& t, ViewSettingsValues& v) { ReadViewSettingsLine(t, v); },
        [](const ViewSettingsValues& v) { return ViewSettingsLine(v); });
    CheckStable<FontWithColor>(
        "a font text does not write back alike", text,
        [](const QString& t, FontWithColor& f) { ReadFontText(t, f); },
        [](const FontWithColor& f) { return FontText(f.font, f.color); });

    // The default parameter set: a line read into the built-in set (a refused line changes
    // nothing) is written; that line always reads, and writes back alike.
    ParamSlots params = DefaultParamSlots();
    ReadDefaultParameterLine(bytes, params);
    const std::string first = ParameterLine(params);
    ParamSlots again = DefaultParamSlots();
    const ParamLineResult read = ReadDefaultParameterLine(first, again);
    fuzz::Check(read.ok, "a written parameter line does not read", read.message + "\n" + first);
    const std::string second = ParameterLine(again);
    fuzz::Check(first == second, "the parameter line does not write back alike",
                fuzz::FirstDifference(first, second));
    return 0;
}
