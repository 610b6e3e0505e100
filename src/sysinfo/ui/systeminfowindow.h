#pragma once
// The System Information window: the facts of this computer, one a line, read-only, with
// Print (one page, the lines at fixed steps) and Copy (the lines as text on the clipboard).
#include "sysinfo/engine/systeminfo.h"

#include <QDialog>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

class SystemInfoWindow : public QDialog
{
    Q_OBJECT
public:
    // Shows the facts given (tests pass fixed ones); execute() reads this machine's.
    explicit SystemInfoWindow(const sysinfo::SystemFacts &facts, QWidget *parent = nullptr);

    // Opens the window modally on this machine's facts and returns when it is closed.
    static void execute(QWidget *parent);
    // This machine's facts, with the print system's default printer.
    static sysinfo::SystemFacts currentFacts();

    QStringList lines() const { return m_lines; }
    // Prints the lines on a printer already chosen; false when it could not be started.
    bool printOn(QPrinter *printer, const QDateTime &when) const;

public slots:
    // The Print button: asks for a printer, then prints.
    void choosePrinterAndPrint();
    void copyToClipboard();

private:
    QStringList m_lines;
    QPlainTextEdit *m_text = nullptr;
};
