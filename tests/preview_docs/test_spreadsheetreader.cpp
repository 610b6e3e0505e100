// The spreadsheet reader on workbooks written by xlwt: the used range found wherever it lies,
// the column letters past Z, the values as text, the first sheet only, and files it cannot read.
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
        QCOMPARE(table.rows.size(), 8);
        QVERIFY(table.rowNumbers);
        QCOMPARE(table.rowNumberWidth, 60);
        QCOMPARE(table.rows[0].value(0), QStringLiteral("top left"));
        QCOMPARE(table.rows[7].value(3), QStringLiteral("bottom right"));
        QCOMPARE(table.rows[3].value(1), QStringLiteral("42"));
        QCOMPARE(table.rows[4].value(2), QStringLiteral("2.5"));
        QCOMPARE(table.rows[5].value(0), QStringLiteral("1e+20"));
        QCOMPARE(table.rows[1].value(0), QString());
    }

    void thirtyColumnsRunToAD()
    {
        const QString path = t.path(QStringLiteral("wide.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(0, c, 'c%d' % c) for c in range(30)]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QCOMPARE(table.headers.size(), 30);
        QCOMPARE(table.headers.mid(24), (QStringList{"Y", "Z", "AA", "AB", "AC", "AD"}));
        QCOMPARE(table.rows.size(), 1);
        QCOMPARE(table.rows[0].value(29), QStringLiteral("c29"));
    }

    // A long sheet is read in pieces and put back together in its order.
    void longSheetKeepsRowOrder()
    {
        const QString path = t.path(QStringLiteral("long.xls"));
        QVERIFY(
            writeXls(path, {QStringLiteral("[(r, c, r * 10 + c) for r in range(20000) for c in range(3)]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QCOMPARE(table.rows.size(), 20000);
        for (int r = 0; r < 20000; ++r)
            QCOMPARE(table.rows[r], (QStringList{QString::number(r * 10), QString::number(r * 10 + 1),
                                                 QString::number(r * 10 + 2)}));
    }

    // Only the first sheet is read, whatever the others hold.
    void firstSheetOnly()
    {
        const QString path = t.path(QStringLiteral("two.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(0, 0, 'first')]"),
                                QStringLiteral("[(0, 0, 'second'), (5, 5, 'more')]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QCOMPARE(table.rows, (QList<QStringList>{{"first"}}));
    }

    void emptySheet()
    {
        const QString path = t.path(QStringLiteral("empty.xls"));
        QVERIFY(writeXls(path, {QStringLiteral("[(3, 3, '')]")}));
        preview::GridTable table;
        QVERIFY(preview::ReadSpreadsheet(path, table));
        QVERIFY(table.headers.isEmpty());
        QVERIFY(table.rows.isEmpty());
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
        QCOMPARE(table.rows.value(0).value(0), QStringLiteral("bytes"));
    }
};

QTEST_APPLESS_MAIN(TestSpreadsheetReader)
#include "test_spreadsheetreader.moc"
