#pragma once
// The User Tools dialog: up to nine programs for the Tools menu, each a description and a
// command, edited in a grid and stored in the main window's settings on OK.
#include <QDialog>

class QTableWidget;
namespace core {
class SettingsStore;
}

namespace tools {

class UserToolsDialog : public QDialog
{
    Q_OBJECT
public:
    UserToolsDialog(core::SettingsStore *settings, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }

public slots:
    void store();     // cmdOK: checks every row, stores them and closes
    void browse();    // cmdBrowse: a file's path into the current row's command
    void deleteRow(); // cmdDelete: the current row goes, the rows below move up

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString cell(int row, int column) const;
    void load();

    core::SettingsStore *m_settings;
    QTableWidget *m_grid;
};

} // namespace tools
