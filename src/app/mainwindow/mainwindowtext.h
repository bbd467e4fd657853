#pragma once
// What the main window's command files share: the program's title, core texts and numbers as Qt
// strings, and file names as the core's paths.

#include "numerics/numbers.h"

#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

namespace kv {

inline const QString kWindowTitle = QStringLiteral("Kortelvane");

// A file name as the core's path (the local 8-bit encoding outside Windows).
inline std::filesystem::path toPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

inline QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// A number as the status texts show it: NumToText with n digits (mode 1).
inline QString digits(int n, double v) {
    return text(NumToText(n, 1, v));
}

} // namespace kv
