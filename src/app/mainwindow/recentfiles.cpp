/*
 * Holds the recent-file list as a list whose length is the entry count, with empty strings filling
 * unused slots. Each change is written to the settings file and then the submenu is rebuilt from
 * the list. The constructor loads the list with the default count and fills the menu, so the menu
 * is ready before any add or setCount call.
 */
#include "mainwindow/recentfiles.h"

#include "mainwindow/appsettings.h"

#include <QAction>
#include <QMenu>

namespace kv {

TFileMenuOpens::TFileMenuOpens(const QString& settingsPath, QMenu* menu, QObject* parent)
    : QObject(parent), m_settingsPath(settingsPath), m_menu(menu),
      m_entries(loadRecentFiles(settingsPath, kDefaultCount)) {
    rebuildMenu();
}

void TFileMenuOpens::setCount(int count) {
    if (count < 1 || count == this->count()) return;
    while (m_entries.size() < count) m_entries << QString();
    // Pads with empty strings and then truncates, so going from 5 to 7 adds two empty entries and
    // going from 5 to 3 keeps the three newest.
    m_entries = m_entries.mid(0, count);
    save();
    rebuildMenu();
}

void TFileMenuOpens::add(const QString& path) {
    if (path.isEmpty() || m_entries.contains(path)) return;
    m_entries.prepend(path);
    // prepend grew the list by one, so dropping the last entry keeps the length at count().
    m_entries.removeLast();
    save();
    rebuildMenu();
}

void TFileMenuOpens::save() {
    saveRecentFiles(m_settingsPath, m_entries, count());
}

void TFileMenuOpens::rebuildMenu() {
    m_menu->clear();
    for (const QString& path : m_entries) {
        if (path.isEmpty()) continue;
        // "&" in a caption marks a mnemonic; "&&" shows one "&".
        QString caption = path;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = m_menu->addAction(caption);
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] { emit openRequested(path); });
    }
    // With every entry empty the submenu is left with no items and is disabled.
    m_menu->setEnabled(!m_menu->isEmpty());
}

} // namespace kv
