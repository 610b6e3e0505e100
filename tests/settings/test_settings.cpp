#include "core/apperror.h"
#include "core/settings/fontsettings.h"
#include "core/settings/settingsschema.h"
#include "core/settings/settingsstore.h"
#include "widgets/fontconversion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace core;
using namespace widgets;

namespace {

QList<SettingDecl> tableOf(const QString &owner)
{
    if (owner == QLatin1String("frmMain"))
        return mainFormSettings();
    if (owner == QLatin1String("frmPreview"))
        return previewFormSettings();
    return thumbnailFormSettings();
}

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/quorvane");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList fontKeys(const QJsonObject &o)
{
    QStringList keys;
    for (const QString &k : o.keys())
        if (k.startsWith(QLatin1String("frmMain.Font.")))
            keys << k;
    return keys;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QDir(configDir()).removeRecursively(); }
    void cleanupTestCase() { QDir(configDir()).removeRecursively(); }

    // The tables' own rules: names unique per owner, a default only of the declared kind.
    void schemaProperties_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("frmMain") << "frmMain";
        QTest::newRow("frmPreview") << "frmPreview";
        QTest::newRow("frmThumbnail") << "frmThumbnail";
    }
    void schemaProperties()
    {
        QFETCH(QString, owner);
        QSet<QString> seen;
        for (const SettingDecl &d : tableOf(owner)) {
            QVERIFY2(!seen.contains(d.name), qPrintable(d.name + QLatin1String(" declared twice")));
            seen.insert(d.name);
            if (!d.defaultValue.isValid())
                continue;
            const auto type = d.defaultValue.typeId();
            const bool fits = (d.kind == SettingKind::Integer && type == QMetaType::Int) ||
                              (d.kind == SettingKind::Float && type == QMetaType::Double) ||
                              (d.kind == SettingKind::Boolean && type == QMetaType::Bool) ||
                              (d.kind == SettingKind::String && type == QMetaType::QString);
            QVERIFY2(fits, qPrintable(d.name + QLatin1String(": default of another kind")));
        }
    }

    // Every name the program reads or writes through a store is declared, so no read can throw
    // "No such setting" at run time. Names built as stem + number must have their first one.
    void everyNameUsedIsDeclared()
    {
        QSet<QString> declared;
        for (const QString &owner :
             {QStringLiteral("frmMain"), QStringLiteral("frmPreview"), QStringLiteral("frmThumbnail")})
            for (const SettingDecl &d : tableOf(owner))
                declared.insert(d.name);
        const QRegularExpression use(
            QStringLiteral("(?:read(?:Integer|Boolean|String|Float)|set(?:Integer|Boolean|String|Float|"
                           "BoundDefault)|hasValue|"
                           "clearValue|declaredDefault)\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)(\\s*\\+)?"));
        int uses = 0;
        QDirIterator it(QStringLiteral(QV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = use.globalMatch(text); m.hasNext();) {
                const auto hit = m.next();
                if (hit.captured(1).isEmpty())
                    continue;
                const QString name =
                    hit.captured(1) + (hit.captured(2).isEmpty() ? QString() : QStringLiteral("1"));
                QVERIFY2(declared.contains(name), qPrintable(f.fileName() + QLatin1String(": ") + name));
                ++uses;
            }
        }
        QVERIFY(uses > 10); // the scan found the program's reads
    }

    void conversions_data()
    {
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<bool>("asBoolean");
        QTest::addColumn<QString>("asString");
        QTest::newRow("missing") << QVariant() << 0 << false << "";
        QTest::newRow("integer") << QVariant(42) << 42 << true << "42";
        QTest::newRow("zero") << QVariant(0) << 0 << false << "0";
        QTest::newRow("negative") << QVariant(-7) << -7 << true << "-7";
        QTest::newRow("true") << QVariant(true) << 1 << true << "True";
        QTest::newRow("false") << QVariant(false) << 0 << false << "False";
        QTest::newRow("string True") << QVariant("True") << 0 << true << "True";
        QTest::newRow("string true") << QVariant("true") << 0 << false << "true";
        QTest::newRow("string 1") << QVariant("1") << 1 << false << "1";
        QTest::newRow("decimal string") << QVariant("12.7") << 12 << false << "12.7";
        QTest::newRow("negative decimal") << QVariant("-3.9") << -3 << false << "-3.9";
        QTest::newRow("spaces") << QVariant(" 42 ") << 42 << false << " 42 ";
        QTest::newRow("not a number") << QVariant("abc") << 0 << false << "abc";
        QTest::newRow("number then text") << QVariant("12abc") << 0 << false << "12abc";
        QTest::newRow("hex") << QVariant("0x10") << 0 << false << "0x10";
        QTest::newRow("too large") << QVariant("2147483648") << 0 << false << "2147483648";
        QTest::newRow("largest") << QVariant("2147483647") << 2147483647 << false << "2147483647";
        QTest::newRow("empty string") << QVariant("") << 0 << false << "";
        QTest::newRow("float") << QVariant(3.5) << 3 << true << "3.5";
    }
    void conversions()
    {
        QFETCH(QVariant, held);
        QFETCH(int, asInteger);
        QFETCH(bool, asBoolean);
        QFETCH(QString, asString);
        QCOMPARE(settingToInteger(held), asInteger);
        QCOMPARE(settingToBoolean(held), asBoolean);
        QCOMPARE(settingToString(held), asString);
    }

    void undeclaredNamesThrow()
    {
        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        const QString expected = QStringLiteral("No such setting: \"Gridlines\"");
        auto check = [&](const std::function<void()> &op) {
            try {
                op();
                QFAIL("no error");
            } catch (const AppError &e) {
                QCOMPARE(e.message(), expected);
            }
        };
        check([&] { store.readInteger(QStringLiteral("Gridlines")); });
        check([&] { store.readBoolean(QStringLiteral("Gridlines")); });
        check([&] { store.readString(QStringLiteral("Gridlines")); });
        check([&] { store.setBoolean(QStringLiteral("Gridlines"), true); });
        check([&] { store.setBoundDefault(QStringLiteral("Gridlines"), 1); });
        // Declared-only names are known to the store.
        QCOMPARE(store.readString(QStringLiteral("SelectedPath1")), QString());
    }

    void kindsSurviveSaveAndLoad()
    {
        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        store.load(); // first start: nothing there
        QCOMPARE(store.readInteger(QStringLiteral("MaxPreviewSize")), 0);
        QCOMPARE(store.readBoolean(QStringLiteral("PreviewOpen")), false);
        QCOMPARE(store.readString(QStringLiteral("UserTool1")), QString());
        store.setInteger(QStringLiteral("MaxPreviewSize"), 1000);
        store.setBoolean(QStringLiteral("PreviewOpen"), true);
        store.setString(QStringLiteral("UserTool1"), QStringLiteral("Editor\bkate \"%1\""));
        store.setInteger(QStringLiteral("Top1"), -5);
        QVERIFY(store.save());

        QCOMPARE(store.filePath(), configDir() + QLatin1String("/frmMain.json"));
        const QJsonObject o = readJson(store.filePath());
        QVERIFY(o.value("MaxPreviewSize").isDouble());
        QCOMPARE(o.value("MaxPreviewSize").toInt(), 1000);
        QCOMPARE(o.value("PreviewOpen"), QJsonValue(true));
        QCOMPARE(o.value("UserTool1"), QJsonValue(QStringLiteral("Editor\bkate \"%1\"")));
        QVERIFY(!o.contains("GridLines"));
        QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"frmMain.json"});

        SettingsStore again(QStringLiteral("frmMain"), mainFormSettings());
        again.load();
        QCOMPARE(again.value(QStringLiteral("MaxPreviewSize")), QVariant(1000));
        QCOMPARE(again.value(QStringLiteral("PreviewOpen")), QVariant(true));
        QCOMPARE(again.readString(QStringLiteral("UserTool1")), QStringLiteral("Editor\bkate \"%1\""));
        QCOMPARE(again.readInteger(QStringLiteral("Top1")), -5);
        QVERIFY(!again.hasValue(QStringLiteral("Top2")));
    }

    void handEditedValues()
    {
        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        writeFile(store.filePath(), R"({"GridLines": "True", "ExcludeFolders": "true", "NumChildren": "3",
                                          "View1": 2.0, "View2": 2.5, "Zoom": 1, "Left": 10})");
        store.load();
        QCOMPARE(store.readBoolean(QStringLiteral("GridLines")), true);
        QCOMPARE(store.readBoolean(QStringLiteral("ExcludeFolders")), false);
        QCOMPARE(store.readInteger(QStringLiteral("NumChildren")), 3);
        QCOMPARE(store.value(QStringLiteral("View1")), QVariant(2));
        QCOMPARE(store.readInteger(QStringLiteral("View2")), 2);
        QCOMPARE(store.placement().left, std::optional<int>(10));
        // A key the store does not know stays in the file.
        QVERIFY(store.save());
        QCOMPARE(readJson(store.filePath()).value("Zoom").toInt(), 1);
        QCOMPARE(readJson(store.filePath()).value("GridLines"), QJsonValue(QStringLiteral("True")));
    }

    void damagedFilesReadAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray(R"({"NumChildren": 3, "PreviewOpen": tr)");
        QTest::newRow("not json") << QByteArray("\x00\x01binary\xff", 9);
        QTest::newRow("array") << QByteArray(R"([1, 2, 3])");
        QTest::newRow("wrong kinds") << QByteArray(
            R"({"NumChildren": [3], "PreviewOpen": {"a": 1}, "GridLines": null,
            "Left": "12", "Top": 1.5, "State": true, "MainForm": 1, "ScreenRes": 5, "MRUList": "x"})");
    }
    void damagedFilesReadAsDefaults()
    {
        QFETCH(QByteArray, content);
        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        writeFile(store.filePath(), content);
        store.load();
        QCOMPARE(store.readInteger(QStringLiteral("NumChildren")), 0);
        QCOMPARE(store.readBoolean(QStringLiteral("PreviewOpen")), false);
        QVERIFY(!store.hasValue(QStringLiteral("GridLines")));
        const WindowPlacement p = store.placement();
        QVERIFY(!p.left && !p.top && !p.width && !p.height);
        QCOMPARE(p.state, 0);
        QCOMPARE(p.mainForm, false);
        QCOMPARE(p.screenRes, QString());

        store.setInteger(QStringLiteral("NumChildren"), 1);
        QVERIFY(store.save());
        QJsonParseError error;
        QFile f(store.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value("NumChildren").toInt(), 1);
        QVERIFY(!doc.object().contains("PreviewOpen"));
    }

    void loadReplacesValuesHeld()
    {
        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        store.setInteger(QStringLiteral("NumChildren"), 4);
        store.load();
        QVERIFY(!store.hasValue(QStringLiteral("NumChildren")));
    }

    void placementAndPreSave()
    {
        SettingsStore store(QStringLiteral("frmPreview"), previewFormSettings());
        WindowPlacement p;
        p.left = -20;
        p.top = 30;
        p.width = 640;
        p.height = 480;
        p.state = 2;
        p.screenRes = QStringLiteral("1920x1080");
        store.setPlacement(p);
        // The hook runs before anything is written, so what it sets is saved.
        connect(&store, &SettingsStore::preSave, &store,
                [&store] { store.setInteger(QStringLiteral("Zoom"), 4); });
        QVERIFY(store.save());
        const QJsonObject o = readJson(store.filePath());
        QCOMPARE(o.value("Zoom").toInt(), 4);
        QCOMPARE(o.value("MRUList"), QJsonValue(QJsonArray()));
        QCOMPARE(o.value("MainForm"), QJsonValue(false));

        SettingsStore again(QStringLiteral("frmPreview"), previewFormSettings());
        again.load();
        const WindowPlacement q = again.placement();
        QCOMPARE(q.left, std::optional<int>(-20));
        QCOMPARE(q.top, std::optional<int>(30));
        QCOMPARE(q.width, std::optional<int>(640));
        QCOMPARE(q.height, std::optional<int>(480));
        QCOMPARE(q.state, 2);
        QCOMPARE(q.screenRes, QStringLiteral("1920x1080"));
        QCOMPARE(again.readInteger(QStringLiteral("Zoom")), 4);
    }

    void boundValuesWrittenOnlyWhenChanged()
    {
        SettingsStore store(QStringLiteral("frmPreview"), previewFormSettings());
        store.setBoundDefault(QStringLiteral("spinWidth.Value"), 3.0);
        QCOMPARE(store.readFloat(QStringLiteral("spinWidth.Value")), 3.0);
        store.setFloat(QStringLiteral("spinWidth.Value"), 4.5);
        QVERIFY(store.save());
        QCOMPARE(readJson(store.filePath()).value("spinWidth.Value").toDouble(), 4.5);

        store.load();
        QCOMPARE(store.readFloat(QStringLiteral("spinWidth.Value")), 4.5);
        store.setFloat(QStringLiteral("spinWidth.Value"), 3.0); // back at its design value
        QVERIFY(store.save());
        QVERIFY(!readJson(store.filePath()).contains("spinWidth.Value"));
    }

    void fontAtDesignLeavesNoValues()
    {
        const FontValues design = FontValues::design(QStringLiteral("MS Sans Serif"), -10);
        QCOMPARE(design.size, 8);
        QCOMPARE(design.color, ClWindowText);
        QCOMPARE(design.pitch, QStringLiteral("fpDefault"));

        SettingsStore store(QStringLiteral("frmMain"), mainFormSettings());
        // Values an earlier run wrote for a changed font.
        writeFile(store.filePath(), R"({"frmMain.Font.Name": "Arial", "frmMain.Font.Size": 12,
                                          "frmMain.Font.Height": -16, "NumChildren": 1})");
        bindFontSettings(store, QStringLiteral("frmMain"), design);
        store.load();
        QColor color;
        QFont font = fontFromValues(readFontSettings(store, QStringLiteral("frmMain")), &color);
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pixelSize(), 16);
        QVERIFY(!color.isValid());

        // The user picks the design font again: every font value leaves the file.
        font = fontFromValues(design);
        writeFontSettings(store, QStringLiteral("frmMain"), fontValues(font));
        QVERIFY(store.save());
        QCOMPARE(fontKeys(readJson(store.filePath())), QStringList());
        QCOMPARE(readJson(store.filePath()).value("NumChildren").toInt(), 1);

        // A bold 10-point red Courier differs in every value but the character set.
        QFont courier(QStringLiteral("Courier New"), 10);
        courier.setBold(true);
        courier.setItalic(true);
        courier.setFixedPitch(true);
        writeFontSettings(store, QStringLiteral("frmMain"), fontValues(courier, QColor(255, 0, 0)));
        QVERIFY(store.save());
        const QJsonObject o = readJson(store.filePath());
        QCOMPARE(fontKeys(o).size(), 6);
        QCOMPARE(o.value("frmMain.Font.Name").toString(), QStringLiteral("Courier New"));
        QCOMPARE(o.value("frmMain.Font.Size").toInt(), 10);
        QCOMPARE(o.value("frmMain.Font.Height").toInt(), -13);
        QCOMPARE(o.value("frmMain.Font.Style").toString(), QStringLiteral("fsBold,fsItalic"));
        QCOMPARE(o.value("frmMain.Font.Pitch").toString(), QStringLiteral("fpFixed"));
        QCOMPARE(o.value("frmMain.Font.Color").toInt(), 0x0000ff);

        SettingsStore again(QStringLiteral("frmMain"), mainFormSettings());
        bindFontSettings(again, QStringLiteral("frmMain"), design);
        again.load();
        const QFont back = fontFromValues(readFontSettings(again, QStringLiteral("frmMain")), &color);
        QCOMPARE(back.family(), QStringLiteral("Courier New"));
        QVERIFY(back.bold() && back.italic() && back.fixedPitch());
        QCOMPARE(qRound(back.pixelSize() * 72.0 / 96), 10);
        QCOMPARE(color, QColor(255, 0, 0));
    }

    void fontValueRoundTrips_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("pitch");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("size");
        QTest::newRow("design") << ""
                                << "fpDefault" << -10 << 8;
        QTest::newRow("all styles") << "fsBold,fsItalic,fsUnderline,fsStrikeOut"
                                    << "fpVariable" << -13 << 10;
        QTest::newRow("fixed") << "fsUnderline"
                               << "fpFixed" << -15 << 11;
    }
    void fontValueRoundTrips()
    {
        QFETCH(QString, style);
        QFETCH(QString, pitch);
        QFETCH(int, height);
        QFETCH(int, size);
        FontValues v = FontValues::design(QStringLiteral("Arial"), height);
        v.style = style;
        v.pitch = pitch;
        v.color = 0x123456;
        QCOMPARE(v.size, size);
        QColor color;
        const QFont font = fontFromValues(v, &color);
        QCOMPARE(fontValues(font, color), v);
    }

    void failedSaveKeepsOldFile()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        SettingsStore store(QStringLiteral("frmThumbnail"), thumbnailFormSettings());
        store.setInteger(QStringLiteral("spnHeight.Value"), 150);
        QVERIFY(store.save());
        QVERIFY(QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::ExeOwner));
        store.setInteger(QStringLiteral("spnHeight.Value"), 60);
        const bool saved = store.save();
        QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QVERIFY(!store.errorString().isEmpty());
        QCOMPARE(readJson(store.filePath()).value("spnHeight.Value").toInt(), 150);
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
