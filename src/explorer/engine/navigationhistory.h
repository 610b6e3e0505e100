#pragma once
// The folders an explorer window has shown, oldest first, with the position of the one shown
// now; Back, Forward and the two history menus move through them.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace explorer {

class NavigationHistory
{
public:
    struct MenuItem
    {
        QString caption; // "&1 /path" ("&" in the path doubled so it shows as itself)
        int index;       // the entry it stands for
    };

    QStringList entries() const { return m_entries; }
    int position() const { return m_position; } // -1 while empty
    // Off while a window is created and while a move navigates; on from its activation.
    bool recording() const { return m_recording; }
    void setRecording(bool on) { m_recording = on; }

    // A change of the window's folder: while recording, appends the path (also an empty or a
    // repeated one; later entries are kept) and moves the position to it.
    void recordChange(const QString &path);

    // Moves. Each one turns recording off and, when it moves, returns the folder to show. The
    // caller navigates there while recording is off, then calls endMove(), which turns it on
    // again; call endMove() also when nothing was returned:
    //     if (const auto path = history.back()) tree->navigate(*path);
    //     history.endMove();
    std::optional<QString> back();
    std::optional<QString> forward();
    // A history menu choice: moves the position to `index` (an entry's index from a menu item);
    // the caller navigates to entries()[index], then calls endMove(). Out of range: no move.
    void choose(int index);
    void endMove() { m_recording = true; }

    // Enabled states after a move: Back above the first entry, Forward below the last.
    bool canBack() const { return m_position > 0; }
    bool canForward() const { return m_position >= 0 && m_position < m_entries.size() - 1; }
    // Enabled state of Back after an entry was added: more than one entry.
    bool backEnabledAfterAdd() const { return m_entries.size() > 1; }

    // The back menu: entries before the position, nearest first; the forward menu: entries from
    // the position on. Both skip entries equal to the current folder and stop at nine items.
    QList<MenuItem> backMenu(const QString &currentPath) const;
    QList<MenuItem> forwardMenu(const QString &currentPath) const;

private:
    QStringList m_entries;
    int m_position = -1;
    bool m_recording = false;
};

} // namespace explorer
