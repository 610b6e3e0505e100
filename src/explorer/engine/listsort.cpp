#include "explorer/engine/listsort.h"

#include "core/text/extension.h"

#include "explorer/engine/filetypes.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unicode/ucol.h>
#include <unordered_map>

namespace explorer {

static QLocale collationLocale(QLocale locale)
{
    // Qt's collator for the C locale compares code points, ignoring numeric mode and
    // case; lists must still read file2 before file10 under LANG=C.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

static QCollator &collator()
{
    thread_local QCollator c = [] {
        QCollator k(collationLocale(QLocale()));
        k.setNumericMode(true);
        k.setCaseSensitivity(Qt::CaseInsensitive);
        return k;
    }();
    return c;
}

namespace {

// ICU's collator behind QCollator, opened with the same settings (normalising, secondary
// strength for case-insensitivity, numeric, punctuation not ignored), so that its keys
// order names exactly as QCollator's keys and comparisons do. QCollator's keys are objects
// of their own; ICU's are bytes that can share one buffer.
class IcuCollator
{
public:
    ~IcuCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    UCollator *get(const QLocale &locale)
    {
        const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
        if (m_opened && name == m_name)
            return m_collator;
        if (m_collator)
            ucol_close(m_collator);
        m_name = name;
        m_opened = true;
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr;
            return nullptr;
        }
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        return m_collator;
    }

private:
    UCollator *m_collator = nullptr;
    QByteArray m_name;
    bool m_opened = false;
};

UCollator *icuCollator(const QLocale &locale)
{
    thread_local IcuCollator c;
    return c.get(collationLocale(locale));
}

// Appends the key of `name` and its closing zero byte (ICU keys hold no other).
void appendKey(UCollator *c, QByteArray &out, QStringView name)
{
    uint8_t local[256];
    const auto *text = reinterpret_cast<const UChar *>(name.utf16());
    const int n = c ? ucol_getSortKey(c, text, int(name.size()), local, int(sizeof local)) : 0;
    if (n <= 0) { // no collator: every key empty, as QCollator's then are
        out.append('\0');
    } else if (size_t(n) <= sizeof local) {
        out.append(reinterpret_cast<const char *>(local), n);
    } else {
        const qsizetype at = out.size();
        out.resize(at + n);
        ucol_getSortKey(c, text, int(name.size()), reinterpret_cast<uint8_t *>(out.data() + at), n);
    }
}

} // namespace

void NameKeys::assign(const std::vector<core::FileEntry> &entries)
{
    assign(entries, QLocale());
}

void NameKeys::assign(const std::vector<core::FileEntry> &entries, const QLocale &locale)
{
    UCollator *c = icuCollator(locale);
    m_bytes.clear();
    m_bytes.reserve(qsizetype(entries.size()) * 24);
    m_offsets.clear();
    m_offsets.reserve(entries.size());
    m_dead = 0;
    dropRanks();
    for (const core::FileEntry &e : entries) {
        m_offsets.push_back(quint32(m_bytes.size()));
        appendKey(c, m_bytes, e.name);
    }
}

void NameKeys::clear()
{
    m_bytes = QByteArray();
    m_offsets = {};
    m_dead = 0;
    dropRanks();
}

void NameKeys::dropRanks()
{
    m_rank = {};
    m_keyRank = {};
}

void NameKeys::setRanks(std::vector<quint32> rank, std::vector<quint32> keyRank)
{
    m_rank = std::move(rank);
    m_keyRank = std::move(keyRank);
}

int NameKeys::compare(size_t a, size_t b) const
{
    const int c = std::strcmp(key(a), key(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void NameKeys::select(const std::vector<int> &rows)
{
    // Ranks keep their order among the rows kept: they move with them.
    if (hasRanks() && !m_offsets.empty()) {
        std::vector<quint32> rank, keyRank;
        rank.reserve(rows.size());
        keyRank.reserve(rows.size());
        for (int r : rows) {
            rank.push_back(m_rank[size_t(r)]);
            keyRank.push_back(m_keyRank[size_t(r)]);
        }
        m_rank.swap(rank);
        m_keyRank.swap(keyRank);
    } else {
        dropRanks();
    }
    std::vector<quint32> offsets;
    offsets.reserve(rows.size());
    for (int r : rows)
        offsets.push_back(m_offsets[size_t(r)]);
    if (rows.size() < m_offsets.size()) { // rows dropped: their keys are dead weight now
        std::vector<bool> kept(m_offsets.size(), false);
        for (int r : rows)
            kept[size_t(r)] = true;
        for (size_t i = 0; i < kept.size(); ++i)
            if (!kept[i])
                m_dead += std::strlen(key(i)) + 1;
    }
    m_offsets.swap(offsets);
    compact();
}

void NameKeys::insert(size_t row, const QString &name)
{
    const quint32 at = quint32(m_bytes.size());
    appendKey(icuCollator(QLocale()), m_bytes, name);
    m_offsets.insert(m_offsets.begin() + qsizetype(row), at);
    dropRanks(); // a new name has no place among the ranks
}

void NameKeys::erase(size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
        m_dead += std::strlen(key(i)) + 1;
    if (hasRanks() && !m_offsets.empty()) {
        m_rank.erase(m_rank.begin() + qsizetype(first), m_rank.begin() + qsizetype(last));
        m_keyRank.erase(m_keyRank.begin() + qsizetype(first), m_keyRank.begin() + qsizetype(last));
    } else {
        dropRanks();
    }
    m_offsets.erase(m_offsets.begin() + qsizetype(first), m_offsets.begin() + qsizetype(last));
    compact();
}

void NameKeys::append(const NameKeys &other, size_t first, size_t last)
{
    // Rows taken whole by an empty list keep their ranks; added to others, they have no place.
    if (m_offsets.empty() && first == 0 && last == other.size() && other.hasRanks()) {
        m_rank = other.m_rank;
        m_keyRank = other.m_keyRank;
    } else if (first < last) {
        dropRanks();
    }
    if (m_offsets.empty() && m_bytes.isEmpty()) {
        m_bytes = other.m_bytes; // shared, not copied
        m_dead = other.m_dead;
    }
    if (m_bytes.constData() == other.m_bytes.constData() && m_bytes.size() == other.m_bytes.size()) {
        m_offsets.insert(m_offsets.end(), other.m_offsets.begin() + qsizetype(first),
                         other.m_offsets.begin() + qsizetype(last));
        return;
    }
    for (size_t i = first; i < last; ++i) {
        m_offsets.push_back(quint32(m_bytes.size()));
        m_bytes.append(other.key(i), qsizetype(std::strlen(other.key(i)) + 1));
    }
}

size_t NameKeys::memoryBytes() const
{
    return size_t(m_bytes.capacity()) +
           (m_offsets.capacity() + m_rank.capacity() + m_keyRank.capacity()) * sizeof(quint32);
}

void NameKeys::compact()
{
    // Rewritten once the dead keys outweigh the live ones, so a list that keeps changing
    // holds at most about twice what its keys need.
    if (m_dead < 4096 || m_dead * 2 < size_t(m_bytes.size()))
        return;
    QByteArray bytes;
    bytes.reserve(m_bytes.size() - qsizetype(m_dead));
    for (quint32 &o : m_offsets) {
        const char *k = m_bytes.constData() + o;
        o = quint32(bytes.size());
        bytes.append(k, qsizetype(std::strlen(k) + 1));
    }
    m_bytes.swap(bytes);
    m_dead = 0;
}

QString extensionKey(const QString &name)
{
    return core::upperExtension(name);
}

int compareByExtension(const core::FileEntry &a, const core::FileEntry &b)
{
    // Byte-wise on the UTF-8 form, a prefix sorting first.
    const QByteArray ea = extensionKey(a.name).toUtf8(); // rules: text, not a path (sort key)
    const QByteArray eb = extensionKey(b.name).toUtf8(); // rules: text, not a path (sort key)
    const int c = ea.compare(eb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static int typeOf(const core::FileEntry &e)
{
    if (e.typeIndex < 0)
        e.typeIndex = FileTypes::instance().indexForName(e.name, e.isDir);
    return e.typeIndex;
}

namespace {

// One row to sort: what its order column says, then the first bytes of its name key.
struct SortRecord
{
    quint64 column;
    quint64 prefix;
    quint32 key;
    quint32 index;
};

quint64 keyPrefix(const char *k)
{
    // Big-endian, so that comparing prefixes compares the keys' first eight bytes;
    // past a key's end the prefix reads zero, which sorts a shorter key first.
    quint64 p = 0;
    int i = 0;
    for (; i < 8 && k[i]; ++i)
        p = (p << 8) | uchar(k[i]);
    return i == 8 ? p : p << (8 * (8 - i));
}

quint64 ordered(qint64 v)
{
    return quint64(v) ^ (quint64(1) << 63);
}

class RecordLess
{
public:
    RecordLess(const std::vector<core::FileEntry> &entries, const char *keys, bool descending, bool nameTie)
        : m_entries(entries), m_keys(keys), m_descending(descending), m_nameTie(nameTie)
    {
    }
    bool operator()(const SortRecord &a, const SortRecord &b) const
    {
        const int c = compare(a, b);
        if (c != 0)
            return m_descending ? c > 0 : c < 0;
        return a.index < b.index; // stable
    }

    int compare(const SortRecord &a, const SortRecord &b) const
    {
        if (a.column != b.column)
            return a.column < b.column ? -1 : 1;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        if (a.prefix & 0xff) { // both keys go on past the prefix
            const int c = std::strcmp(m_keys + a.key + 8, m_keys + b.key + 8);
            if (c != 0)
                return c;
        }
        if (m_nameTie) // a total order even for names the locale ties
            return m_entries[a.index].name.compare(m_entries[b.index].name);
        return 0;
    }

private:
    const std::vector<core::FileEntry> &m_entries;
    const char *m_keys;
    bool m_descending;
    bool m_nameTie;
};

// Ranks of the type texts of `entries` as the collator orders them (equal texts, equal ranks).
std::vector<quint64> typeRanks(const std::vector<core::FileEntry> &entries)
{
    std::vector<qint16> types;
    types.reserve(entries.size());
    for (const core::FileEntry &e : entries)
        types.push_back(qint16(typeOf(e)));
    std::vector<qint16> distinct = types;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<QString> texts;
    for (qint16 t : distinct)
        texts.push_back(FileTypes::instance().description(t));
    std::vector<int> byText(distinct.size());
    std::iota(byText.begin(), byText.end(), 0);
    QCollator &col = collator();
    std::sort(byText.begin(), byText.end(),
              [&](int a, int b) { return col.compare(texts[size_t(a)], texts[size_t(b)]) < 0; });
    QHash<qint16, quint64> rank;
    quint64 r = 0;
    for (size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && col.compare(texts[size_t(byText[i - 1])], texts[size_t(byText[i])]) != 0)
            ++r;
        rank.insert(distinct[size_t(byText[i])], r);
    }
    std::vector<quint64> out;
    out.reserve(entries.size());
    for (qint16 t : types)
        out.push_back(rank.value(t));
    return out;
}

struct ViewHash
{
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};

// Ranks of the extension keys of `entries` (equal keys, equal ranks).
std::vector<quint64> extensionRanks(const std::vector<core::FileEntry> &entries)
{
    // Few distinct extensions: each is turned into its key once.
    std::unordered_map<QStringView, quint32, ViewHash> ids;
    std::vector<QStringView> distinct;
    std::vector<quint32> idOf;
    idOf.reserve(entries.size());
    for (const core::FileEntry &e : entries) {
        const qsizetype dot = e.name.lastIndexOf(QLatin1Char('.'));
        const QStringView ext = dot < 0 ? QStringView() : QStringView(e.name).mid(dot);
        auto [it, added] = ids.try_emplace(ext, quint32(distinct.size()));
        if (added)
            distinct.push_back(ext);
        idOf.push_back(it->second);
    }
    std::vector<QByteArray> keys;
    keys.reserve(distinct.size());
    for (QStringView ext : distinct)
        keys.push_back(extensionKey(ext.toString()).toUtf8()); // rules: text, not a path (sort key)
    std::vector<int> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(),
              [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<quint64> rank(distinct.size());
    quint64 r = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[size_t(byKey[i - 1])] != keys[size_t(byKey[i])])
            ++r;
        rank[size_t(byKey[i])] = r;
    }
    std::vector<quint64> out;
    out.reserve(entries.size());
    for (quint32 id : idOf)
        out.push_back(rank[id]);
    return out;
}

} // namespace

namespace {

// Works out the ranks of the names of `entries` in `keys`: one comparison sort by key, then
// by name where keys tie; ranks step where the comparison does. Returns the rows in that
// (ascending) order.
std::vector<int> rankNames(const std::vector<core::FileEntry> &entries, NameKeys &keys)
{
    const size_t n = entries.size();
    std::vector<SortRecord> records;
    records.reserve(n);
    for (size_t i = 0; i < n; ++i)
        records.push_back({0, keyPrefix(keys.key(i)), keys.offset(i), quint32(i)});
    const char *bytes = keys.bytes();
    std::sort(records.begin(), records.end(), RecordLess(entries, bytes, false, true));
    std::vector<quint32> rank(n), keyRank(n);
    std::vector<int> order;
    order.reserve(n);
    quint32 r = 0, k = 0;
    for (size_t i = 0; i < n; ++i) {
        const SortRecord &cur = records[i];
        if (i > 0) {
            const SortRecord &prev = records[i - 1];
            const bool sameKey =
                prev.prefix == cur.prefix &&
                (!(cur.prefix & 0xff) || std::strcmp(bytes + prev.key + 8, bytes + cur.key + 8) == 0);
            if (!sameKey) {
                ++k;
                ++r;
            } else if (entries[prev.index].name != entries[cur.index].name) {
                ++r;
            }
        }
        rank[cur.index] = r;
        keyRank[cur.index] = k;
        order.push_back(int(cur.index));
    }
    keys.setRanks(std::move(rank), std::move(keyRank));
    return order;
}

// A row to order by integers alone: its column's value, then its name's rank.
struct RadixRecord
{
    quint64 column;
    quint32 name;
    quint32 index;
};

// Stable LSD radix sort by (column, name), a byte at a time, skipping the bytes every
// record shares: rows equal in both keep the order they came in.
void radixSort(std::vector<RadixRecord> &records)
{
    const size_t n = records.size();
    if (n < 2)
        return;
    constexpr int Digits = 12; // 4 bytes of the name, then 8 of the column
    std::vector<std::array<quint32, 256>> counts(Digits);
    for (auto &c : counts)
        c.fill(0);
    auto digit = [](const RadixRecord &r, int d) -> unsigned {
        return d < 4 ? (r.name >> (8 * d)) & 0xff : unsigned(r.column >> (8 * (d - 4))) & 0xff;
    };
    for (const RadixRecord &r : records)
        for (int d = 0; d < Digits; ++d)
            ++counts[size_t(d)][digit(r, d)];
    std::vector<RadixRecord> other(n);
    for (int d = 0; d < Digits; ++d) {
        std::array<quint32, 256> &c = counts[size_t(d)];
        if (c[digit(records[0], d)] == n)
            continue; // the same byte everywhere
        quint32 at = 0;
        for (quint32 &x : c) {
            const quint32 k = x;
            x = at;
            at += k;
        }
        for (const RadixRecord &r : records)
            other[c[digit(r, d)]++] = r;
        records.swap(other);
    }
}

} // namespace

std::vector<int> nameOrder(const std::vector<core::FileEntry> &entries, NameKeys &keys, bool descending)
{
    std::vector<int> order;
    if (!keys.hasRanks()) {
        order = rankNames(entries, keys);
        if (!descending)
            return order;
        // Turned round, rows of equal rank (equal names) keeping their order among them.
        std::vector<int> reversed;
        reversed.reserve(order.size());
        for (size_t end = order.size(); end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && keys.rank(size_t(order[begin - 1])) == keys.rank(size_t(order[end - 1])))
                --begin;
            reversed.insert(reversed.end(), order.begin() + qsizetype(begin), order.begin() + qsizetype(end));
            end = begin;
        }
        return reversed;
    }
    std::vector<RadixRecord> records;
    records.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        records.push_back({0, descending ? ~keys.rank(i) : keys.rank(i), quint32(i)});
    radixSort(records);
    order.reserve(records.size());
    for (const RadixRecord &r : records)
        order.push_back(int(r.index));
    return order;
}

std::vector<int> foldersFirst(const std::vector<int> &byName, const std::vector<core::FileEntry> &entries,
                              const std::function<bool(const core::FileEntry &)> &keep)
{
    std::vector<int> order, files;
    order.reserve(byName.size());
    files.reserve(byName.size());
    for (int i : byName) {
        const core::FileEntry &e = entries[size_t(i)];
        if (!keep || keep(e))
            (e.isDir ? order : files).push_back(i);
    }
    order.insert(order.end(), files.begin(), files.end());
    return order;
}

std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, NameKeys &keys, int mode)
{
    const size_t n = entries.size();
    const int column = mode < 0 ? -mode : mode;
    std::vector<quint64> ranks;
    if (mode == 0)
        ranks = extensionRanks(entries);
    else if (column == 3)
        ranks = typeRanks(entries);
    auto columnOf = [&](size_t i) -> quint64 {
        switch (column) {
        case 0:
        case 3:
            return ranks[i];
        case 2:
            return ordered(entries[i].size);
        case 4:
            return ordered(entries[i].mtime);
        default:
            return 0;
        }
    };
    if (!keys.hasRanks())
        rankNames(entries, keys);
    // By the column, then by name: the full rank, or by extension the key's alone (rows
    // whose keys tie keep their order there). Descending turns both round; rows equal in
    // both keep their order either way.
    const bool descending = mode < 0;
    std::vector<RadixRecord> records;
    records.reserve(n);
    auto add = [&](size_t i) {
        const quint64 c = columnOf(i);
        const quint32 name = mode == 0 ? keys.keyRank(i) : keys.rank(i);
        records.push_back({descending ? ~c : c, descending ? ~name : name, quint32(i)});
    };
    std::vector<int> order;
    order.reserve(n);
    auto sortAndTake = [&] {
        radixSort(records);
        for (const RadixRecord &r : records)
            order.push_back(int(r.index));
        records.clear();
    };
    // Folders first in both directions, except by extension (no grouping there).
    if (mode == 0) {
        for (size_t i = 0; i < n; ++i)
            add(i);
        sortAndTake();
    } else {
        for (size_t i = 0; i < n; ++i)
            if (entries[i].isDir)
                add(i);
        sortAndTake();
        for (size_t i = 0; i < n; ++i)
            if (!entries[i].isDir)
                add(i);
        sortAndTake();
    }
    return order;
}

std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, int mode)
{
    NameKeys keys;
    keys.assign(entries);
    return sortOrder(entries, keys, mode);
}

bool entryLess(const core::FileEntry &a, const core::FileEntry &b, int mode)
{
    if (mode == 0)
        return compareByExtension(a, b) < 0;
    if (a.isDir != b.isDir)
        return a.isDir;
    const int column = mode < 0 ? -mode : mode;
    QCollator &col = collator();
    int c = 0;
    switch (column) {
    case 2:
        c = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
        break;
    case 3:
        c = col.compare(FileTypes::instance().description(qint16(typeOf(a))),
                        FileTypes::instance().description(qint16(typeOf(b))));
        break;
    case 4:
        c = a.mtime < b.mtime ? -1 : (a.mtime > b.mtime ? 1 : 0);
        break;
    default:
        break;
    }
    if (c == 0)
        c = col.compare(a.name, b.name);
    if (c == 0)
        c = a.name.compare(b.name);
    return mode < 0 ? c > 0 : c < 0;
}

} // namespace explorer
