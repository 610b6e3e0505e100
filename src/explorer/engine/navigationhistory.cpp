#include "explorer/engine/navigationhistory.h"

#include "explorer/engine/foldertreemodel.h"

namespace explorer {

static constexpr int MaxMenuItems = 9;

static NavigationHistory::MenuItem menuItem(int number, const QString &path, int index)
{
    QString shown = path == FolderTreeModel::trashLocation() ? FolderTreeModel::trashCaption() : path;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return {QLatin1Char('&') + QString::number(number) + QLatin1Char(' ') + shown, index};
}

void NavigationHistory::recordChange(const QString &path)
{
    if (!m_recording)
        return;
    m_entries.append(path);
    m_position = int(m_entries.size()) - 1;
}

std::optional<QString> NavigationHistory::back()
{
    m_recording = false;
    if (m_position <= 0) {
        m_recording = true;
        return std::nullopt;
    }
    --m_position;
    return m_entries[m_position];
}

std::optional<QString> NavigationHistory::forward()
{
    m_recording = false;
    if (!canForward()) {
        m_recording = true;
        return std::nullopt;
    }
    ++m_position;
    return m_entries[m_position];
}

void NavigationHistory::choose(int index)
{
    m_recording = false;
    if (index >= 0 && index < m_entries.size())
        m_position = index;
}

QList<NavigationHistory::MenuItem> NavigationHistory::backMenu(const QString &currentPath) const
{
    QList<MenuItem> items;
    for (int i = m_position - 1; i >= 0 && items.size() < MaxMenuItems; --i)
        if (m_entries[i] != currentPath)
            items.append(menuItem(int(items.size()) + 1, m_entries[i], i));
    return items;
}

QList<NavigationHistory::MenuItem> NavigationHistory::forwardMenu(const QString &currentPath) const
{
    QList<MenuItem> items;
    for (int i = qMax(m_position, 0); i < m_entries.size() && items.size() < MaxMenuItems; ++i)
        if (m_entries[i] != currentPath)
            items.append(menuItem(int(items.size()) + 1, m_entries[i], i));
    return items;
}

} // namespace explorer
