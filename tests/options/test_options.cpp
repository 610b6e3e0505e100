// The display options as stored in the main window's settings.
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "options/engine/options.h"

#include <QtTest>

// Stores preview and general options in the frmMain settings and reads them back through the
// options functions, checking defaults, dropped styles and clamped sizes.
class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    // Test mode keeps the settings these tests write out of the user's own locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void previewFontFromTheSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("description");
        // Size, style and colour are ignored while no name is stored.
        QTest::newRow("none saved") << "" << 20 << true << true << 0xff << ""
                                    << "MS Sans Serif, 8 points";
        // Bold and italic stored as two booleans come back as the style "fsBold,fsItalic"; the
        // colour is returned as stored.
        QTest::newRow("bold italic") << "Arial" << 12 << true << true << 0x0000ff << "fsBold,fsItalic"
                                     << "Arial, 12 points";
        QTest::newRow("plain") << "Courier New" << 10 << false << false << 0 << ""
                               << "Courier New, 10 points";
    }
    void previewFontFromTheSettings()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, color);
        QFETCH(QString, style);
        QFETCH(QString, description);
        // Each row writes its values into the same frmMain settings before reading them back.
        core::SettingsStore store(QStringLiteral("frmMain"), core::mainFormSettings());
        store.setString(QStringLiteral("PreviewFontName"), name);
        store.setInteger(QStringLiteral("PreviewFontSize"), size);
        store.setBoolean(QStringLiteral("PreviewFontBold"), bold);
        store.setBoolean(QStringLiteral("PreviewFontItalic"), italic);
        store.setInteger(QStringLiteral("PreviewFontColor"), color);
        const core::FontValues v = options::previewFontValues(store);
        QCOMPARE(v.style, style);
        // With no name stored the colour read back is 0, whatever was written.
        QCOMPARE(v.color, name.isEmpty() ? 0 : color);
        // With no name the description falls back to "MS Sans Serif, 8 points", ignoring the
        // stored size of 20.
        QCOMPARE(options::fontDescription(v.name, v.size), description);
    }

    void underlineAndStrikeOutAreNotStored()
    {
        core::SettingsStore store(QStringLiteral("frmMain"), core::mainFormSettings());
        core::FontValues v;
        v.name = QStringLiteral("DejaVu Sans");
        v.size = 14;
        v.color = 0x00ff00;
        v.style = QStringLiteral("fsBold,fsUnderline,fsStrikeOut");
        // Only bold and italic are stored, so fsUnderline and fsStrikeOut are dropped and "fsBold"
        // comes back.
        options::storePreviewFont(store, v);
        const core::FontValues back = options::previewFontValues(store);
        QCOMPARE(back.style, QStringLiteral("fsBold"));
        QCOMPARE(back.name, v.name);
        QCOMPARE(back.size, 14);
        QCOMPARE(back.color, 0x00ff00);
    }

    void previewSizeKeptWithinBounds_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        // The stored size is kept within 100 to 100000: 100 stays, 0 becomes 100, 250000 becomes
        // 100000.
        QTest::newRow("lowest") << 100 << 100;
        QTest::newRow("below") << 0 << 100;
        QTest::newRow("above") << 250000 << 100000;
    }
    void previewSizeKeptWithinBounds()
    {
        QFETCH(int, given);
        QFETCH(int, stored);
        core::SettingsStore store(QStringLiteral("frmMain"), core::mainFormSettings());
        // The two booleans pass through unchanged; only the size is clamped.
        options::storeGeneralOptions(store, {true, false, given});
        QCOMPARE(options::loadGeneralOptions(store), (options::GeneralOptions{true, false, stored}));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
