#pragma once
// Open With: the applications whose desktop entries handle a file's MIME type (from the
// XDG data folders' applications/*.desktop and mimeinfo.cache), any other command, and
// "Always use", which records the choice in $XDG_CONFIG_HOME/mimeapps.list.
#include "desktop/engine/desktopentries.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace desktop {

class OpenWithDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OpenWithDialog(const QString &path, QWidget *parent = nullptr);

    static void execute(const QString &path, QWidget *parent = nullptr);

    QString mimeType() const { return m_mime; }
    const QList<DesktopEntry> &entries() const { return m_entries; }

    QListWidget *lstApps = nullptr;
    QLineEdit *txtCommand = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QCheckBox *chkAlways = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void accept() override; // starts the choice; stays open with a message when that fails

private:
    QString m_path;
    QString m_mime;
    QList<DesktopEntry> m_entries;
};

} // namespace desktop
