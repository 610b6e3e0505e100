/*
 * Keeps one owner's settings in the JSON file "quorvane/<owner>.json" under the generic config
 * folder. Each declared name has an Entry holding a loaded or set value plus a bound design value.
 * Reads fall back from value to design and convert through the settingTo* functions. load()
 * replaces every value from the file, keeping unknown keys in m_foreign and placement keys in
 * m_placement. save() emits preSave, then writes the foreign keys, the values that differ from
 * their design, and the placement. An undeclared name throws AppError.
 */
#include "core/settings/settingsstore.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace core {

namespace {

// These are the window placement keys: load() keeps them out of m_foreign and reads them into
// m_placement, and save() writes them back from there.
const char *const placementKeys[] = {"Left",  "Top",      "Width",     "Height",
                                     "State", "MainForm", "ScreenRes", "MRUList"};

// NaN and infinities fail, as does anything outside int's range: 3e9 fails and -2147483648 passes.
bool fitsInt(double d)
{
    return std::isfinite(d) && d >= double(std::numeric_limits<int>::min()) &&
           d <= double(std::numeric_limits<int>::max());
}

// Surrounding spaces are ignored, so " 12.5 " gives 12.5; text that does not parse, an empty
// string or a non-finite result gives nullopt.
std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// JSON keeps strings, numbers and booleans; a whole number that fits 32 bits is an integer.
QVariant fromJson(const QJsonValue &v)
{
    // JSON 5.0 becomes int 5, 5.5 stays double, and 3e9 stays double because it does not fit int.
    // Arrays, objects and null become invalid, which load() treats as no value.
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return {};
        if (d == std::trunc(d) && fitsInt(d))
            return int(d);
        return d;
    }
    default:
        return {};
    }
}

// Bool, Int and Double keep their JSON type; every other variant is written as its string form.
QJsonValue toJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::Double:
        return v.toDouble();
    default:
        return v.toString();
    }
}

// Only a whole number in int range counts. "Left": 10.5 or "10" gives nullopt, so that placement
// field stays unset and is not written back.
std::optional<int> jsonInt(const QJsonObject &o, const char *key)
{
    const QVariant v = fromJson(o.value(QLatin1String(key)));
    if (v.typeId() != QMetaType::Int)
        return std::nullopt;
    return v.toInt();
}

} // namespace

// A double is truncated toward zero (2.9 gives 2, -2.9 gives -2), and a value out of range gives
// 0. Strings parse as decimals: " 7.8" gives 7 and "x" gives 0.
int settingToInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double d = std::trunc(value.toDouble());
        return fitsInt(d) ? int(d) : 0;
    }
    case QMetaType::QString: {
        const auto d = parseNumber(value.toString());
        return d && fitsInt(std::trunc(*d)) ? int(std::trunc(*d)) : 0;
    }
    default:
        return 0;
    }
}

// Only the exact string "True" is true; "true" and "1" read as false.
bool settingToBoolean(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
        return value.toString() == QLatin1String("True");
    default:
        return false;
    }
}

// Doubles use 15 significant digits, so 0.1 gives "0.1". An invalid value gives an empty string.
QString settingToString(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return {};
    }
}

// A string such as "3.5" gives 3.5, and an unparsable one gives 0.
double settingToFloat(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return parseNumber(value.toString()).value_or(0);
    default:
        return 0;
    }
}

SettingsStore::SettingsStore(const QString &owner, const QList<SettingDecl> &decls, QObject *parent)
    : QObject(parent), m_owner(owner)
{
    m_entries.reserve(decls.size());
    // The first declaration of a name wins and later ones are skipped, which keeps m_index and
    // m_entries one to one. Each entry starts with no value and no design.
    for (const SettingDecl &d : decls) {
        if (m_index.contains(d.name))
            continue;
        m_index.insert(d.name, m_entries.size());
        m_entries.append({d, {}, {}});
    }
}

QList<SettingDecl> SettingsStore::declarations() const
{
    QList<SettingDecl> list;
    for (const Entry &e : m_entries)
        list.append(e.decl);
    return list;
}

QString SettingsStore::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/quorvane/") + m_owner + QLatin1String(".json");
}

// Every read, set and default query goes through here, so any of them throws on an undeclared
// name.
const SettingsStore::Entry &SettingsStore::entry(const QString &name) const
{
    const auto it = m_index.constFind(name);
    if (it == m_index.cend())
        throw AppError(QStringLiteral("No such setting: \"%1\"").arg(name));
    return m_entries[*it];
}

SettingsStore::Entry &SettingsStore::entry(const QString &name)
{
    // The non-const lookup reuses the const one; the const_cast is sound because *this is
    // non-const here.
    return const_cast<Entry &>(std::as_const(*this).entry(name));
}

QVariant SettingsStore::declaredDefault(const QString &name) const
{
    return entry(name).decl.defaultValue;
}

// A held value wins even when it converts to 0; the design is used only where no value is held.
// The reference stays valid while m_entries is unchanged.
const QVariant &SettingsStore::effective(const QString &name) const
{
    const Entry &e = entry(name);
    return e.value.isValid() ? e.value : e.design;
}

void SettingsStore::load()
{
    // Everything is cleared first, so a missing, unreadable or malformed file leaves every setting
    // at its design value and the placement at its defaults.
    for (Entry &e : m_entries)
        e.value = QVariant();
    m_placement = WindowPlacement();
    m_foreign = QJsonObject();

    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject o = doc.object();

    for (auto it = o.begin(); it != o.end(); ++it) {
        // Declared names take the value, placement keys are skipped, and everything else is kept
        // as raw JSON so that save() writes it back unchanged.
        if (const auto idx = m_index.constFind(it.key()); idx != m_index.cend())
            m_entries[*idx].value = fromJson(it.value());
        else if (std::find(std::begin(placementKeys), std::end(placementKeys), it.key()) ==
                 std::end(placementKeys))
            m_foreign.insert(it.key(), it.value());
    }
    m_placement.left = jsonInt(o, "Left");
    m_placement.top = jsonInt(o, "Top");
    m_placement.width = jsonInt(o, "Width");
    m_placement.height = jsonInt(o, "Height");
    // State defaults to 0, MainForm to false and ScreenRes to empty when the key is missing or
    // holds another JSON type.
    m_placement.state = jsonInt(o, "State").value_or(0);
    m_placement.mainForm = o.value(QLatin1String("MainForm")).toBool(false);
    m_placement.screenRes = o.value(QLatin1String("ScreenRes")).toString();
}

// The value is compared in the design's type: with design int 8, the string "8" converts to 8 and
// counts as equal; with design true, "True" counts as equal.
bool SettingsStore::sameAsDesign(const Entry &e) const
{
    switch (e.design.typeId()) {
    case QMetaType::Bool:
        return settingToBoolean(e.value) == e.design.toBool();
    case QMetaType::Int:
        return settingToInteger(e.value) == e.design.toInt();
    case QMetaType::Double:
        return settingToFloat(e.value) == e.design.toDouble();
    default:
        return settingToString(e.value) == e.design.toString();
    }
}

bool SettingsStore::save()
{
    // The signal comes first so that hooks such as writeFontSettings can set values before they
    // are collected.
    emit preSave();

    QJsonObject o = m_foreign;
    for (const Entry &e : m_entries) {
        // Unset values and values equal to their design are left out, so the file holds only
        // changes; with Height design -10 and value -10, nothing is written. An entry with no
        // design is written whenever it is set.
        if (!e.value.isValid() || (e.design.isValid() && sameAsDesign(e)))
            continue;
        o.insert(e.decl.name, toJson(e.value));
    }
    if (m_placement.left)
        o.insert(QStringLiteral("Left"), *m_placement.left);
    if (m_placement.top)
        o.insert(QStringLiteral("Top"), *m_placement.top);
    if (m_placement.width)
        o.insert(QStringLiteral("Width"), *m_placement.width);
    if (m_placement.height)
        o.insert(QStringLiteral("Height"), *m_placement.height);
    o.insert(QStringLiteral("State"), m_placement.state);
    o.insert(QStringLiteral("MainForm"), m_placement.mainForm);
    o.insert(QStringLiteral("ScreenRes"), m_placement.screenRes);
    // MRUList is always written as an empty array.
    o.insert(QStringLiteral("MRUList"), QJsonArray());

    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_error = QStringLiteral("Cannot create the folder of %1").arg(path);
        return false;
    }
    // QSaveFile writes to a temporary file that commit() puts in place, so a failed write leaves
    // the old file as it was; m_error takes its message.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

int SettingsStore::readInteger(const QString &name) const
{
    return settingToInteger(effective(name));
}
bool SettingsStore::readBoolean(const QString &name) const
{
    return settingToBoolean(effective(name));
}
QString SettingsStore::readString(const QString &name) const
{
    return settingToString(effective(name));
}
double SettingsStore::readFloat(const QString &name) const
{
    return settingToFloat(effective(name));
}

void SettingsStore::setInteger(const QString &name, int value)
{
    entry(name).value = value;
}
void SettingsStore::setBoolean(const QString &name, bool value)
{
    entry(name).value = value;
}
void SettingsStore::setString(const QString &name, const QString &value)
{
    entry(name).value = value;
}
void SettingsStore::setFloat(const QString &name, double value)
{
    // A non-finite value clears the entry, so it falls back to its design value and the JSON never
    // receives NaN.
    entry(name).value = std::isfinite(value) ? QVariant(value) : QVariant();
}

bool SettingsStore::hasValue(const QString &name) const
{
    return entry(name).value.isValid();
}
void SettingsStore::clearValue(const QString &name)
{
    entry(name).value = QVariant();
}
QVariant SettingsStore::value(const QString &name) const
{
    return entry(name).value;
}

void SettingsStore::setBoundDefault(const QString &name, const QVariant &designValue)
{
    // Keep to the kinds the store compares: other integer types become int (or double).
    QVariant v = designValue;
    // sameAsDesign compares only Bool, Int and Double by kind, and anything else as a string. So
    // qint64 5 becomes int 5, float 2.5 becomes double 2.5, and uint 4000000000 becomes a double
    // because it does not fit int.
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float: {
        const double d = v.toDouble();
        v = d == std::trunc(d) && fitsInt(d) ? QVariant(int(d)) : QVariant(d);
        break;
    }
    default:
        break;
    }
    entry(name).design = v;
}

} // namespace core
