#pragma once
// What an archive's stored names and sizes read as: the character set a name was written in,
// name and folder parts, the compression ratio text. No libzip here, so tests and the fuzz
// target reach these directly.
#include <QByteArray>
#include <QString>

namespace archive {

// The hosts whose names are in the OEM code page (CP437) and use "\" between folders:
// MS-DOS/FAT, OS/2 HPFS, Windows NTFS, VFAT.
bool isDosHost(int opsys);

// CP437 bytes as text (every byte maps to one character).
QString cp437ToText(const QByteArray &bytes);

// A stored name as `unzip` reads it: UTF-8 when the entry is flagged so, CP437 when written on
// a DOS-family host, otherwise the bytes as a file name (core::decodePath, lossless). Names
// from DOS hosts get "\" turned into "/".
QString decodeStoredName(const QByteArray &raw, bool utf8Flag, int opsys);

// The name after the last "/" and the part up to and including it ("" for the archive's root).
// Only "/" splits: a Linux name may hold ":" or "\".
QString namePart(const QString &stored);
QString folderPart(const QString &stored);

// "60% ": (1 - C/O) x 100 rounded to the nearest integer, halves to even; "0% " when O is 0.
QString ratioText(qint64 original, qint64 compressed);

// Why a stored name may not be written below a destination: empty when it may. Refused are
// absolute names, drive prefixes ("C:"), and any ".." component.
QString unsafeNameReason(const QString &stored);

// True when a link stored at `entryFolder` (relative, "/"-separated, "" for the root) with
// target `target` stays inside the destination: ".." may only lead, and no further up than
// the entry's own folder is deep.
bool linkStaysInside(const QString &entryFolder, const QByteArray &target);

} // namespace archive
