// The spreadsheet reader on workbooks written by xlwt: the used range found wherever it lies,
// the column letters past Z, the values as text, the first sheet only, and files it cannot read;
// read back through the grid's model, which holds only the non-empty cells.
#include "core/fs/pathcodec.h"
#include "preview/engine/spreadsheetreader.h"
#include "tempfixture.h"
#include "xlsfixture.h"

#include <QtTest>

class TestSpreadsheetReader : public QObject
{
    Q_OBJECT
    TempTree t;

private slots:
    void columnLetters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("last single") << 25 << "Z";
        QTest::newRow("first double") << 26 << "AA";
        QTest::newRow("AD") << 29 << "AD";
        QTest::newRow("AZ") << 51 << "AZ";
        QTest::newRow("BA") << 52 << "BA";
        QTest::newRow("last column of a .xls sheet") << 255 << "IV";
    }
    void columnLetters()
    {
        QFETCH(int, index);
        QFETCH(QString, letters);
        QCOMPARE(preview::columnLetters(index), letters);
    }

    // The used range B3:E10 shows as rows 1..8 and columns A..D, its top left value first.
    void usedRangeAwayFromA1()
    {
        const QString path = t.path(QStringLiteral("b3e10.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(2, 1, 'top left'), (9, 4, 'bottom right'), (5, 2, 42), "
                                               "(6, 3, 2.5), (7, 1, 1e20)]")}));
        preview::GridTable table;
        preview::UsedRange range;
        QVERIFY(preview::ReadSpreadsheet(path, table, &range));
        QCOMPARE(range.firstRow, 2);
        QCOMPARE(range.firstColumn, 1);
        QCOMPARE(table.headers, (QStringList{"A", "B", "C", "D"}));
        QVERIFY(table.rowNumbers);
        QCOMPARE(table.rowNumberWidth, 60);
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 8);
        QCOMPARE(m.columnCount(), 4);
        QCOMPARE(m.cell(0, 0), QStringLiteral("top left"));
        QCOMPARE(m.cell(7, 3), QStringLiteral("bottom right"));
        QCOMPARE(m.cell(3, 1), QStringLiteral("42"));
        QCOMPARE(m.cell(4, 2), QStringLiteral("2.5"));
        QCOMPARE(m.cell(5, 0), QStringLiteral("1e+20"));
        QCOMPARE(m.cell(1, 0), QString());
        QCOMPARE(m.storedCells(), 5);
    }

    void thirtyColumnsRunToAD()
    {
        const QString path = t.path(QStringLiteral("wide.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(0, c, 'c%d' % c) for c in range(30)]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QCOMPARE(table.headers.size(), 30);
        QCOMPARE(table.headers.mid(24), (QStringList{"Y", "Z", "AA", "AB", "AC", "AD"}));
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.cell(0, 29), QStringLiteral("c29"));
    }

    // Cells at A1 and IV65536 span the whole sheet: the headers run A..IV and 1..65536, and
    // the model holds the two cells, not the 16 million between them. Find and the column
    // sizing's longest rows walk the cells only.
    void farApartCellsStaySparse()
    {
        const QString path = t.path(QStringLiteral("corners.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(0, 0, 'top left'), (65535, 255, 'far corner')]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 65536);
        QCOMPARE(m.columnCount(), 256);
        QCOMPARE(m.storedCells(), 2);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(m.headerData(255, Qt::Horizontal).toString(), QStringLiteral("IV"));
        QCOMPARE(m.headerData(65535, Qt::Vertical).toString(), QStringLiteral("65536"));
        QCOMPARE(m.cell(0, 0), QStringLiteral("top left"));
        QCOMPARE(m.cell(65535, 255), QStringLiteral("far corner"));
        QCOMPARE(m.cell(65535, 254), QString());
        QCOMPARE(m.cell(32768, 128), QString());
        QCOMPARE(m.findAfter(QStringLiteral("CORNER"), 0, -1), QPoint(255, 65535));
        QCOMPARE(m.findAfter(QStringLiteral("corner"), 65535, 255), QPoint(-1, -1));
        QCOMPARE(m.longestRows(255, 3), std::vector<int>{65535});
        QVERIFY(m.longestRows(100, 3).empty());
    }

    // A long sheet is read in pieces and put back together in its order.
    void longSheetKeepsRowOrder()
    {
        const QString path = t.path(QStringLiteral("long.xls"));
        QVERIFY(
            writeXls(path, {QStringLiteral("[(r, c, r * 10 + c) for r in range(20000) for c in range(3)]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 20000);
        QCOMPARE(m.storedCells(), 60000);
        for (int r = 0; r < 20000; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(m.cell(r, c), QString::number(r * 10 + c));
    }

    // Only the first sheet is read, whatever the others hold.
    void firstSheetOnly()
    {
        const QString path = t.path(QStringLiteral("two.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(0, 0, 'first')]"),
                                QStringLiteral("[(0, 0, 'second'), (5, 5, 'more')]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.columnCount(), 1);
        QCOMPARE(m.cell(0, 0), QStringLiteral("first"));
    }

    void emptySheet()
    {
        const QString path = t.path(QStringLiteral("empty.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(3, 3, '')]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QVERIFY(table.headers.isEmpty());
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.columnCount(), 0);
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("not a workbook\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("compound file header only")
            << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0');
    }
    void unreadable()
    {
        QFETCH(QByteArray, content);
        const QString path = t.file(QStringLiteral("bad.xls"), 0, content);
        preview::GridTable table;
        QVERIFY(!preview::ReadSpreadsheet(path, table));
        QVERIFY(!preview::ReadSpreadsheet(t.path(QStringLiteral("missing.xls")), table));
    }

    // A name that is not UTF-8 reaches the file through the path codec.
    void nameAsBytes()
    {
        const QString plain = t.path(QStringLiteral("plain.xls"));
        QVERIFY(writeXls(plain, {QStringLiteral("[(0, 0, 'bytes')]")}));
        const QByteArray odd = QFile::encodeName(t.root()) + "/caf\xe9.xls";
        QVERIFY(::rename(QFile::encodeName(plain).constData(), odd.constData()) == 0);
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(core::decodePath(odd), table));
        preview::GridModel m;
        m.setTable(std::move(table));
        QCOMPARE(m.cell(0, 0), QStringLiteral("bytes"));
    }
};

QTEST_APPLESS_MAIN(TestSpreadsheetReader)
#include "test_spreadsheetreader.moc"
