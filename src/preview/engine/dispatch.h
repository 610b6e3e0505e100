#pragma once
// Which view of the preview window takes a file: rules tried in order on the file's upper-cased
// extension (core::upperExtension) and, for the kinds read whole, its size against a limit.
#include <QString>

#include <optional>
#include <span>

namespace preview {

// The kinds of content the preview window shows, one view each.
enum class PreviewKind {
    Picture,
    Text,     // text files; RTF shown formatted, anything else as plain text
    WebPage,  // HTML and XML
    Document, // word-processor documents, converted to RTF
    Spreadsheet,
    ZipListing,
    Pdf,
    ProgramVersion, // version details of program files
    Media,          // sound and video
    Printable,      // the printable characters of any other file
};

enum class ExtensionTest {
    List,  // the extension followed by "/" occurs in a list of entries each ending in "/"
    Exact, // the extension equals the text
    Any,   // every extension, the empty one too
};

struct DispatchRule
{
    PreviewKind kind;
    ExtensionTest test;
    const char *extensions; // null for ExtensionTest::Any
    bool sizeLimited;       // taken only for sizes below the limit
};

// The rules in the order they are tried; the first that holds decides.
std::span<const DispatchRule> dispatchRules();

// True when `rule` takes a file of this upper-cased extension and size.
bool ruleTakes(const DispatchRule &rule, const QString &upperExtension, qint64 size, qint64 limit);

// The kind of the first rule that takes the file; none when a file of `limit` bytes or more
// reaches only limited rules.
std::optional<PreviewKind> kindFor(const QString &upperExtension, qint64 size, qint64 limit);

// The size limit in bytes for a "MaxPreviewSize" setting in kilobytes; 0 (or absent) counts as
// 1000 kilobytes.
qint64 previewLimitBytes(int maxPreviewSizeKb);

} // namespace preview
