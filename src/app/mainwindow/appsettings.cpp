#include "mainwindow/appsettings.h"

#include "io/paramline.h"
#include "model/model.h"
#include "plot/plotseries.h"
#include "section/shapestyle.h"

#include <QSettings>
#include <QStringList>

#include <cmath>

namespace kv {

namespace {

const QString kDefpolparamsKey = QStringLiteral("common/Defpolparams");
const QString kImportCurveKey = QStringLiteral("Sarnov2dp_impser_serie/ser_Line");
constexpr int kImportCurveFields = 9;
const QString kBalancedJointFittingKey = QStringLiteral("common/BalancedJointFitting");

} // namespace

QString defaultSettingsPath() {
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kortelvane"),
                      QStringLiteral("kortelvane"));
    return s.fileName();
}

// The parameter line is a byte string (a blank inside a label is the byte 0xA6, labels may hold
// UTF-8 or Windows Western bytes): it passes through the ini file one byte per character, so it
// comes back byte for byte.
void loadDefpolparams(const QString& settingsPath) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    const QVariant v = s.value(kDefpolparamsKey);
    if (!v.isValid()) return;
    const QByteArray line = v.toString().toLatin1();
    ReadParameterLine(std::string_view(line.constData(), static_cast<size_t>(line.size())),
                      Defpolparams());
}

void saveDefpolparams(const QString& settingsPath) {
    QSettings s(settingsPath, QSettings::IniFormat);
    const std::string line = ParameterLine(Defpolparams());
    s.setValue(kDefpolparamsKey,
               QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

// Pen colour, width, style; line shown; marker shape, half width, half height, outline colour,
// fill colour.
void saveImportCurveFormat(const QString& settingsPath, const PlotSeries& series) {
    QSettings s(settingsPath, QSettings::IniFormat);
    const QStringList fields = {QString::number(QColorToWinColor(series.pen.color())),
                                QString::number(series.pen.widthF()),
                                QString::number(static_cast<int>(series.pen.style())),
                                QString::number(series.lineVisible ? 1 : 0),
                                QString::number(static_cast<int>(series.marker.shape)),
                                QString::number(series.marker.horizSize),
                                QString::number(series.marker.vertSize),
                                QString::number(QColorToWinColor(series.marker.pen.color())),
                                QString::number(QColorToWinColor(series.marker.brush.color()))};
    s.setValue(kImportCurveKey, fields.join(QLatin1Char(' ')));
}

bool loadImportCurveFormat(const QString& settingsPath, PlotSeries& series) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    const QStringList fields =
        s.value(kImportCurveKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != kImportCurveFields) return false;
    double v[kImportCurveFields];
    for (int i = 0; i < kImportCurveFields; ++i) {
        bool ok = false;
        v[i] = fields[i].toDouble(&ok);
        if (!ok) return false;
    }
    const auto color = [](double c) { return WinColorToQColor(static_cast<std::int32_t>(c)); };
    const int penStyle = static_cast<int>(v[2]);
    const int shape = static_cast<int>(v[4]);
    if (!(v[1] >= 0 && v[1] <= 20) || penStyle < 0 || penStyle > 5 || shape < 0 ||
        shape > static_cast<int>(MarkerShape::DiagCross) || !(v[5] >= 0 && v[5] <= 50) ||
        !(v[6] >= 0 && v[6] <= 50) || std::abs(v[0]) > 2147483647.0 ||
        std::abs(v[7]) > 2147483647.0 || std::abs(v[8]) > 2147483647.0)
        return false;
    series.pen = QPen(color(v[0]), v[1], static_cast<Qt::PenStyle>(penStyle));
    series.lineVisible = v[3] != 0;
    series.marker.shape = static_cast<MarkerShape>(shape);
    series.marker.horizSize = v[5];
    series.marker.vertSize = v[6];
    series.marker.pen = QPen(color(v[7]), series.marker.pen.widthF());
    series.marker.brush = QBrush(color(v[8]));
    return true;
}

bool loadBalancedJointFitting(const QString& settingsPath) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    return s.value(kBalancedJointFittingKey).toString() == QStringLiteral("1");
}

void saveBalancedJointFitting(const QString& settingsPath, bool on) {
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kBalancedJointFittingKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace kv
