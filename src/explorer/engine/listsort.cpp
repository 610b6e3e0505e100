#include "explorer/engine/listsort.h"

#include "core/text/extension.h"

#include "explorer/engine/filetypes.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace explorer {

static QCollator &collator()
{
    thread_local QCollator c = [] {
        // Qt's collator for the C locale compares code points, ignoring numeric mode and
        // case; lists must still read file2 before file10 under LANG=C.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator k(locale);
        k.setNumericMode(true);
        k.setCaseSensitivity(Qt::CaseInsensitive);
        return k;
    }();
    return c;
}

QString extensionKey(const QString &name)
{
    return core::upperExtension(name);
}

int compareByExtension(const core::FileEntry &a, const core::FileEntry &b)
{
    // Byte-wise on the UTF-8 form, a prefix sorting first.
    const QByteArray ea = extensionKey(a.name).toUtf8();
    const QByteArray eb = extensionKey(b.name).toUtf8();
    const int c = ea.compare(eb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static int typeOf(const core::FileEntry &e)
{
    if (e.typeIndex < 0)
        e.typeIndex = FileTypes::instance().indexForName(e.name, e.isDir);
    return e.typeIndex;
}

std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, int mode)
{
    const int n = int(entries.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);

    // Name keys once per entry; comparing keys is a memcmp.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(n));
    QCollator &col = collator();
    for (const core::FileEntry &e : entries)
        keys.push_back(col.sortKey(e.name));
    auto byName = [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]); };

    if (mode == 0) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return byName(a, b) < 0; });
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareByExtension(entries[size_t(a)], entries[size_t(b)]) < 0;
        });
        return order;
    }

    const int column = mode < 0 ? -mode : mode;
    const bool descending = mode < 0;
    std::vector<QString> types;
    if (column == 3) {
        types.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            types[size_t(i)] = FileTypes::instance().description(qint16(typeOf(entries[size_t(i)])));
    }
    auto cmp = [&](int a, int b) {
        const core::FileEntry &x = entries[size_t(a)], &y = entries[size_t(b)];
        if (x.isDir != y.isDir)
            return x.isDir; // folders first in both directions
        int c = 0;
        switch (column) {
        case 2:
            c = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            break;
        case 3:
            c = col.compare(types[size_t(a)], types[size_t(b)]);
            break;
        case 4:
            c = x.mtime < y.mtime ? -1 : (x.mtime > y.mtime ? 1 : 0);
            break;
        default:
            break;
        }
        if (c == 0)
            c = byName(a, b);
        if (c == 0)
            c = x.name.compare(y.name); // a total order even for names the locale ties
        return descending ? c > 0 : c < 0;
    };
    std::stable_sort(order.begin(), order.end(), cmp);
    return order;
}

void sortEntries(std::vector<core::FileEntry> &entries, int mode)
{
    const std::vector<int> order = sortOrder(entries, mode);
    std::vector<core::FileEntry> sorted;
    sorted.reserve(entries.size());
    for (int i : order)
        sorted.push_back(std::move(entries[size_t(i)]));
    entries.swap(sorted);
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
