/*
 * Default status text joins hint and instruction; the default icon is named by mode number.
 */
#include "section/tools/edittool.h"

namespace kv {

QString EditTool::statusText(int mode) const {
    return QStringLiteral("\"%1\" mode. %2").arg(hint(mode), instruction(mode));
}

QIcon EditTool::icon(int mode) const {
    return QIcon(QStringLiteral(":/icons/mode%1.svg").arg(mode));
}

} // namespace kv
