#include "mainwindow/appsettings.h"

#include "io/paramline.h"
#include "model/model.h"

#include <QSettings>

namespace kv {

namespace {

const QString kDefpolparamsKey = QStringLiteral("common/Defpolparams");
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

bool loadBalancedJointFitting(const QString& settingsPath) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    return s.value(kBalancedJointFittingKey).toString() == QStringLiteral("1");
}

void saveBalancedJointFitting(const QString& settingsPath, bool on) {
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kBalancedJointFittingKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace kv
