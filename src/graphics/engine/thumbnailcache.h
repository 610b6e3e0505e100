#pragma once
// The freedesktop.org thumbnail cache, shared with the desktop's other programs:
// $XDG_CACHE_HOME/thumbnails/normal (up to 128 pixels) and large (up to 256), one PNG per
// file named by the MD5 of its URI, carrying Thumb::URI and Thumb::MTime. An entry whose
// mtime differs from the file's is stale and made anew. Entries are written atomically
// (a private temporary renamed into place), mode 0600, in folders of mode 0700.
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

namespace graphics {

// $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
QString thumbnailCacheRoot();

struct Thumbnail
{
    QImage image;      // at most the flavour's size a side; null on failure
    QString entryPath; // the cache entry (empty when the file lies in the cache itself)
    bool fromCache = false;
    QString error;

    bool ok() const { return !image.isNull(); }
};

class ThumbnailCache
{
public:
    explicit ThumbnailCache(const QString &root = thumbnailCacheRoot());

    // 128 for a requested size up to 128 ("normal"), else 256 ("large").
    static int flavourSize(int requested);
    // "file://" and the absolute path percent-encoded.
    static QByteArray fileUri(const QString &path);
    // Where the entry of `file` for thumbnails of `requested` pixels lives.
    QString entryPath(const QString &file, int requested) const;

    // The file's thumbnail: the cached entry while it is fresh, else made from the file
    // (decoded at the thumbnail's size) and stored. A thread may call it beside others.
    Thumbnail thumbnail(const QString &file, int requested, const std::atomic<bool> *cancel = nullptr) const;

private:
    QString m_root;
};

} // namespace graphics
