/*
 * Builds the modal System Information dialog. The constructor turns the given facts into lines
 * once, with the system locale, and keeps them in m_lines, which the text box, the printed page
 * and the clipboard all use, so all three show the same text. execute() reads this machine's facts
 * through currentFacts(), which adds the print system's default printer, and runs the dialog
 * modally. The Print button asks for a printer and then hands it to printOn(), which places the
 * title and lines at the positions printLayout computes from the printer's resolution.
 */
#include "sysinfo/ui/systeminfowindow.h"

#include "core/settings/fontsettings.h"
#include "widgets/appmessagebox.h"
#include "widgets/fontconversion.h"
#include "widgets/gridprinter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

SystemInfoWindow::SystemInfoWindow(const sysinfo::SystemFacts &facts, QWidget *parent)
    : QDialog(parent), m_lines(sysinfo::systemInfoLines(facts, QLocale::system()))
{
    setObjectName(QStringLiteral("frmSysInfo"));
    setWindowTitle(QStringLiteral("System Information"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(widgets::fontFromValues(core::FontValues::design(QStringLiteral("MS Sans Serif"), -10)));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("txtInfo"));
    m_text->setReadOnly(true);
    // With no wrapping and both scroll bars always shown, a long fact scrolls sideways instead of
    // breaking onto a second line.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFont(widgets::fontFromValues(core::FontValues::design(QStringLiteral("MS Sans Serif"), -11)));
    m_text->setFixedHeight(318);
    m_text->setPlainText(m_lines.join(QLatin1Char('\n')));

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // No button becomes the default just by taking focus.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *print = button("cmdPrint", QStringLiteral("&Print"));
    QPushButton *copy = button("cmdCopy", QStringLiteral("Cop&y"));
    QPushButton *close = button("cmdClose", QStringLiteral("&Close"));
    connect(print, &QPushButton::clicked, this, &SystemInfoWindow::choosePrinterAndPrint);
    connect(copy, &QPushButton::clicked, this, &SystemInfoWindow::copyToClipboard);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // also Escape

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(print);
    row->addWidget(copy);
    row->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(m_text);
    // The stretch between the text and the button row keeps the row at the bottom of the window.
    layout->addStretch(1);
    layout->addLayout(row);
    setFixedSize(360, 366);
}

sysinfo::SystemFacts SystemInfoWindow::currentFacts()
{
    sysinfo::SystemFacts facts = sysinfo::readSystemFacts();
    // readSystemFacts leaves the printer empty, so it is filled here; a window built from fixed
    // facts never asks the print system.
    facts.defaultPrinter = QPrinterInfo::defaultPrinterName();
    return facts;
}

void SystemInfoWindow::execute(QWidget *parent)
{
    // exec() blocks until the dialog is closed, and the dialog is destroyed when this function
    // returns.
    SystemInfoWindow window(currentFacts(), parent);
    window.exec();
}

bool SystemInfoWindow::printOn(QPrinter *printer, const QDateTime &when) const
{
    QPainter painter;
    // When the printer cannot be started, nothing is drawn and false tells the caller to report
    // it.
    if (!painter.begin(printer))
        return false;
    painter.setFont(QFont(QStringLiteral("Arial"), 9));
    const int dx = printer->logicalDpiX(), dy = printer->logicalDpiY();
    const sysinfo::PrintLayout at = sysinfo::printLayout(dx, dy, m_lines.size());
    // Each text hangs from its y, as the printer's text output places it.
    auto write = [&](int y, const QString &text) {
        // Each box is dy pixels tall, one inch at the printer's logical resolution, and runs from
        // at.x to the right edge of the page.
        painter.drawText(QRect(at.x, y, printer->width() - at.x, dy), Qt::AlignLeft | Qt::AlignTop, text);
    };
    write(at.titleY, sysinfo::printTitle(when, QLocale::system()));
    // printLayout was asked for m_lines.size() positions, so lineY has one entry for each index
    // used here.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        write(at.lineY[i], sysinfo::printedLine(m_lines[i]));
    // The result of end() is returned, so a page that cannot be finished also counts as a failure.
    return painter.end();
}

void SystemInfoWindow::choosePrinterAndPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    // If the printer choice is cancelled, nothing is printed and no message is shown.
    if (!widgets::choosePrinter(&printer, this))
        return;
    if (!printOn(&printer, QDateTime::currentDateTime()))
        widgets::AppMessageBox(QStringLiteral("The printer could not be started."), QStringLiteral("Error"),
                               0x30);
}

void SystemInfoWindow::copyToClipboard()
{
    // The lines are joined with newlines exactly as in the text box, without the trimming that
    // printedLine applies on paper.
    QGuiApplication::clipboard()->setText(m_lines.join(QLatin1Char('\n')));
}
