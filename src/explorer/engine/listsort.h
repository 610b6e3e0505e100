#pragma once
// Orders of a file list. SortMode 1..4 = name, size, type, date ascending, negative
// = descending, 0 = by extension (always ascending). For 1..4 folders come before
// files and names compare naturally and locale-aware (file2 before file10).
#include "core/fs/fileentry.h"

#include <QByteArray>
#include <QLocale>
#include <functional>
#include <vector>

namespace explorer {

// The collation keys of a list's names, one per row, built once per listing and kept
// while the list is shown, so that re-sorting compares bytes only. All keys share one
// buffer; a row holds its key's offset. Keys are the locale's natural, case-insensitive
// sort keys: comparing two keys byte-wise orders their names as the collator does.
class NameKeys
{
public:
    // Keys of the names of `entries`, in their order. `locale` is for tests; the
    // default is the user's (English collation under the C locale).
    void assign(const std::vector<core::FileEntry> &entries);
    void assign(const std::vector<core::FileEntry> &entries, const QLocale &locale);
    void clear();

    size_t size() const { return m_offsets.size(); }
    // The key of `row`: bytes ending at its only zero byte.
    const char *key(size_t row) const { return m_bytes.constData() + m_offsets[row]; }
    // The buffer every key() points into, and where in it a row's key starts.
    const char *bytes() const { return m_bytes.constData(); }
    quint32 offset(size_t row) const { return m_offsets[row]; }
    // -1, 0 or +1 as the names of two rows compare.
    int compare(size_t a, size_t b) const;

    // Row i becomes old row rows[i]; rows left out are dropped (filters, new orders).
    void select(const std::vector<int> &rows);
    void insert(size_t row, const QString &name);
    void erase(size_t first, size_t last); // rows [first, last)
    // Appends rows [first, last) of `other` (a listing added to rows already shown).
    void append(const NameKeys &other, size_t first, size_t last);

    // Heap bytes held: the buffer, the offsets and the ranks.
    size_t memoryBytes() const;

    // The rows' places in name order, worked out by the first sort that needs them and kept
    // through later orders and filters, so that re-sorting compares integers only: rows
    // whose keys are equal share a key rank; the full rank also orders the names the
    // locale ties (by their UTF-16 units), as the list does.
    bool hasRanks() const { return m_rank.size() == m_offsets.size(); }
    void setRanks(std::vector<quint32> rank, std::vector<quint32> keyRank);
    quint32 rank(size_t row) const { return m_rank[row]; }
    quint32 keyRank(size_t row) const { return m_keyRank[row]; }

private:
    void compact();
    void dropRanks();

    QByteArray m_bytes; // shared with sorts running on worker threads
    std::vector<quint32> m_offsets;
    std::vector<quint32> m_rank, m_keyRank; // row for row, or empty while not worked out
    size_t m_dead = 0;                      // bytes of keys whose rows are gone
};

// Upper-cased (a-z only) extension of a name, from its last "." on; empty when none.
QString extensionKey(const QString &name);

// Byte-wise comparison of the extension keys: -1, 0 or +1.
int compareByExtension(const core::FileEntry &a, const core::FileEntry &b);

// Returns the new order as indexes into `entries`; stable. `keys` are the keys of
// `entries`' names, row for row; their ranks are worked out when they have none.
std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, NameKeys &keys, int sortMode);

// Rows by name alone (`descending` or not), folders not put first: an order that needs no
// stat results, so a listing can compute it while its entries are still being stat'ed.
// Works the keys' ranks out too.
std::vector<int> nameOrder(const std::vector<core::FileEntry> &entries, NameKeys &keys, bool descending);

// `byName` (from nameOrder) with its folders ahead of its files, each group keeping its
// order, and the rows `keep` refuses left out: what sortOrder gives for mode 1 or -1.
std::vector<int> foldersFirst(const std::vector<int> &byName, const std::vector<core::FileEntry> &entries,
                              const std::function<bool(const core::FileEntry &)> &keep = {});

// The same, building the keys first (one-off sorts).
std::vector<int> sortOrder(const std::vector<core::FileEntry> &entries, int sortMode);

// Whether `a` goes before `b` in `sortMode` (used to place single new items).
bool entryLess(const core::FileEntry &a, const core::FileEntry &b, int sortMode);

} // namespace explorer
