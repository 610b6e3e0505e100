#pragma once
// The file filter dialog: include specs and exclude masks for the active explorer window.
// One instance lives as long as the main window (its filter commands own it), so both boxes
// keep their texts and drop-down histories across openings and across explorer windows.
#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class ExplorerWindow;

class FileFilterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FileFilterDialog(QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label3, *Label4;
    QComboBox *cboFilter, *cboExclude;
    QPushButton *cmdOK, *cmdCancel;

    // The explorer window OK applies to; none means OK only records the texts.
    void setTarget(ExplorerWindow *child) { m_target = child; }

    // Empties both edit texts (the histories stay) and applies that to `child`, when given.
    void clearFilters(ExplorerWindow *child);

    // OK: takes what was typed.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShow();
    static void addToHistory(QComboBox *box);

    QPointer<ExplorerWindow> m_target;
};
