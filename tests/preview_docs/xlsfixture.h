#pragma once
// Workbooks written for a test by python3-xlwt, so the reader meets .xls files made by a tool
// we did not write.
#include <QProcess>
#include <QString>
#include <QStringList>

// Writes `path` with one sheet per entry of `sheets`; each entry is a Python list of
// (row, column, value) triples, for example "[(2, 1, 'x'), (9, 4, 3.5)]".
inline bool writeXls(const QString &path, const QStringList &sheets)
{
    QString script = QStringLiteral("import sys, xlwt\nbook = xlwt.Workbook()\n");
    for (int i = 0; i < sheets.size(); ++i)
        script += QStringLiteral("s = book.add_sheet('Sheet%1')\nfor r, c, v in %2:\n    s.write(r, c, v)\n")
                      .arg(i + 1)
                      .arg(sheets[i]);
    script += QStringLiteral("book.save(sys.argv[1])\n");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
