#pragma once
// The recent-files list behind the "Recent file" submenu of the File menu: the paths of the
// survey files opened last, the newest first, kept in section "FileOpen" of the settings file
// (keys "1" to the number of entries; appsettings.h).
//
// Adding a path that is already an entry (exact comparison) changes nothing, so it keeps its
// place; any other path becomes entry 1 and the others move down by one, the last dropping out.
// The submenu is rebuilt after every change: one item per non-empty entry, in entry order, its
// caption the full path; choosing it asks to open that path (openRequested).

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

namespace kv {

class TFileMenuOpens : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCount = 5;

    // Reads the list from the settings file and fills `menu`, which it owns from then on.
    TFileMenuOpens(const QString& settingsPath, QMenu* menu, QObject* parent = nullptr);

    // Entries 1 to count(), the newest first; empty texts for unused entries.
    const QStringList& entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    // A new number of entries (1 or more): the settings file gets empty keys for the added
    // entries, the keys beyond the new number are removed.
    void setCount(int count);
    void add(const QString& path);
    QMenu* menu() const { return m_menu; }

signals:
    void openRequested(const QString& path);

private:
    void save();
    void rebuildMenu();

    QString m_settingsPath;
    QMenu* m_menu;
    QStringList m_entries;
};

} // namespace kv
