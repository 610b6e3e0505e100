#include "preview/engine/rtfreader.h"
#include "core/fs/regularfile.h"

#include <QColor>
#include <QFile>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace preview {

namespace {

// Groups deeper than this share the state of the deepest kept one; their braces are
// still counted so that the document's structure stays right.
constexpr int MaxDepth = 512;
constexpr int MaxTableEntries = 65536; // fonts and colours
constexpr int MaxWordLength = 32;      // longer control words are cut (and thus unknown)
constexpr int MaxTwips = 31680;        // 22 inches: bound for indents and spacing

enum class Dest { Text, Skip, FontTable, ColorTable };

// Character properties that make up a text run's format.
struct Format
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int fg = 0; // index into the colour table; 0 is "auto"
    int bg = 0;
    int vertical = 0; // 0 normal, 1 superscript, -1 subscript
    bool operator==(const Format &) const = default;
};

struct Para
{
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
};

struct Group
{
    Format fmt;
    Para para;
    Dest dest = Dest::Text;
    bool hidden = false;
    int uc = 1; // characters to skip after \uN
};

struct FontEntry
{
    QString name;
    int charset = 0;
    int codepage = 0; // \cpg; 0 when not given
};

// Windows character set numbers of \fcharset and their code pages; 0 means the document's.
int charsetCodepage(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose content is not document text.
bool isSkippedDestination(std::string_view w)
{
    static const char *const names[] = {"stylesheet",
                                        "info",
                                        "pict",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "footnote",
                                        "annotation",
                                        "fldinst",
                                        "xe",
                                        "tc",
                                        "txe",
                                        "rxe",
                                        "objdata",
                                        "objclass",
                                        "objname",
                                        "bkmkstart",
                                        "bkmkend",
                                        "listtable",
                                        "listoverridetable",
                                        "revtbl",
                                        "rsidtbl",
                                        "filetbl",
                                        "generator",
                                        "themedata",
                                        "colorschememapping",
                                        "latentstyles",
                                        "datastore",
                                        "xmlnstbl",
                                        "mmathPr",
                                        "pgdsctbl",
                                        "userprops",
                                        "docvar",
                                        "nonshppict",
                                        "private",
                                        "template",
                                        "author",
                                        "operator",
                                        "title",
                                        "subject",
                                        "keywords",
                                        "comment",
                                        "doccomm",
                                        "do",
                                        "shpinst",
                                        "atnauthor",
                                        "atnid",
                                        "atndate",
                                        "atnref",
                                        "fchars",
                                        "lchars",
                                        "pn"};
    for (const char *n : names)
        if (w == n)
            return true;
    return false;
}

class Reader
{
public:
    Reader(const QByteArray &data, QTextDocument *doc) : m_data(data), m_doc(doc), m_cursor(doc) {}

    void run()
    {
        m_doc->clear();
        // No undo history for a read-only view, and one layout pass at the end instead
        // of one per inserted run.
        const bool undo = m_doc->isUndoRedoEnabled();
        m_doc->setUndoRedoEnabled(false);
        m_cursor = QTextCursor(m_doc);
        m_cursor.beginEditBlock();
        m_groups.reserve(64);
        const char *d = m_data.constData();
        const qsizetype n = m_data.size();
        qsizetype pos = 0;
        bool started = false;
        while (pos < n && !m_done) {
            const char c = d[pos];
            if (c == '{') {
                ++pos;
                openGroup();
                started = true;
            } else if (c == '}') {
                ++pos;
                closeGroup();
            } else if (!started) {
                ++pos; // nothing before the first group is document content
            } else if (c == '\\') {
                pos = control(d, n, pos + 1);
            } else if (c == '\r' || c == '\n') {
                ++pos;
            } else {
                const qsizetype start = pos;
                while (pos < n && d[pos] != '{' && d[pos] != '}' && d[pos] != '\\' && d[pos] != '\r' &&
                       d[pos] != '\n')
                    ++pos;
                text(d + start, pos - start);
            }
        }
        finish();
        m_cursor.endEditBlock();
        m_doc->setUndoRedoEnabled(undo);
    }

private:
    Group &top() { return m_groups.back(); }

    void openGroup()
    {
        m_ucSkip = 0;
        m_star = false;
        if (m_groups.empty()) {
            m_groups.push_back(Group{});
            return;
        }
        if (int(m_groups.size()) >= MaxDepth) {
            ++m_overflow;
            return;
        }
        m_groups.push_back(top());
    }

    void closeGroup()
    {
        m_ucSkip = 0;
        m_star = false;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_groups.empty())
            return;
        if (top().dest == Dest::FontTable)
            commitFont();
        if (top().dest == Dest::ColorTable && m_colorAny)
            commitColor();
        m_groups.pop_back();
        if (m_groups.empty())
            m_done = true; // the document's outermost group has ended
    }

    bool skipping() const
    {
        const Group &g = m_groups.back();
        return g.dest != Dest::Text || g.hidden || m_htmlRtf;
    }

    // Consumes one character after \uN, if any are pending; true when it was consumed.
    bool consumeUcSkip()
    {
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return true;
        }
        return false;
    }

    qsizetype control(const char *d, qsizetype n, qsizetype pos)
    {
        if (pos >= n)
            return pos;
        const char c = d[pos];
        if (isAlpha(c)) {
            const qsizetype start = pos;
            while (pos < n && isAlpha(d[pos]))
                ++pos;
            const std::string_view word(d + start, size_t(std::min<qsizetype>(pos - start, MaxWordLength)));
            bool hasParam = false;
            bool negative = false;
            qint64 value = 0;
            if (pos < n && d[pos] == '-' && pos + 1 < n && isDigit(d[pos + 1])) {
                negative = true;
                ++pos;
            }
            while (pos < n && isDigit(d[pos])) {
                hasParam = true;
                if (value < 0x7FFFFFFF)
                    value = value * 10 + (d[pos] - '0');
                ++pos;
            }
            if (value > 0x7FFFFFFF)
                value = 0x7FFFFFFF;
            if (pos < n && d[pos] == ' ')
                ++pos;
            const int param = int(negative ? -value : value);
            if (word == "bin") {
                // Binary data follows; it is never text, whatever its bytes are.
                const qint64 len = hasParam && param > 0 ? param : 0;
                return pos + std::min<qint64>(len, n - pos);
            }
            if (word == "u" && hasParam) {
                m_star = false;
                unicode(param);
                return pos;
            }
            if (consumeUcSkip())
                return pos;
            const bool star = m_star;
            m_star = false;
            if (star)
                top().dest = Dest::Skip; // an optional destination this reader does not need
            keyword(word, hasParam, param);
            return pos;
        }
        ++pos;
        if (c == '\'') {
            if (pos + 1 < n && hexValue(d[pos]) >= 0 && hexValue(d[pos + 1]) >= 0) {
                const char byte = char(hexValue(d[pos]) * 16 + hexValue(d[pos + 1]));
                pos += 2;
                if (!consumeUcSkip())
                    text(&byte, 1, true);
            }
            return pos;
        }
        if (consumeUcSkip())
            return pos;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            text(&c, 1, true);
            break;
        case '*':
            m_star = true;
            break;
        case '~':
            character(QChar::Nbsp);
            break;
        case '_':
            character(QChar(0x2011));
            break;
        case '-':
            character(QChar::SoftHyphen);
            break;
        case '\r':
        case '\n':
            paragraph(false);
            break;
        case '\t':
            character(QLatin1Char('\t'));
            break;
        default:
            break; // \| \: and others are index and formula marks: nothing to show
        }
        return pos;
    }

    void unicode(int value)
    {
        const int uc = m_groups.back().uc;
        if (value < 0)
            value += 65536;
        if (value >= 0 && value <= 0xFFFF && value != 0)
            character(QChar(char16_t(value)));
        m_ucSkip = uc;
    }

    void keyword(std::string_view w, bool hasParam, int p)
    {
        Group &g = top();
        Format &f = g.fmt;
        const bool on = !hasParam || p != 0;
        // Destinations first.
        if (w == "fonttbl") {
            g.dest = Dest::FontTable;
            m_fontNumber = -1;
            m_fontName.clear();
            m_fontBytes.clear();
            return;
        }
        if (w == "colortbl") {
            g.dest = Dest::ColorTable;
            m_colorAny = false;
            m_red = m_green = m_blue = 0;
            return;
        }
        if (isSkippedDestination(w)) {
            g.dest = Dest::Skip;
            return;
        }
        if (g.dest == Dest::Skip)
            return;
        if (g.dest == Dest::FontTable) {
            if (w == "f" && hasParam) {
                commitFont();
                m_fontNumber = p;
                m_fontCharset = 0;
                m_fontCodepage = 0;
            } else if (w == "fcharset" && hasParam) {
                m_fontCharset = p;
            } else if (w == "cpg" && hasParam) {
                m_fontCodepage = p;
            }
            return;
        }
        if (g.dest == Dest::ColorTable) {
            if (w == "red")
                m_red = clampInt(p, 0, 255), m_colorAny = true;
            else if (w == "green")
                m_green = clampInt(p, 0, 255), m_colorAny = true;
            else if (w == "blue")
                m_blue = clampInt(p, 0, 255), m_colorAny = true;
            return;
        }

        // Document header.
        if (w == "ansicpg" && hasParam) {
            m_ansiCodepage = p;
        } else if (w == "ansi") {
            m_ansiCodepage = 1252;
        } else if (w == "mac") {
            m_ansiCodepage = 10000;
        } else if (w == "pc") {
            m_ansiCodepage = 437;
        } else if (w == "pca") {
            m_ansiCodepage = 850;
        } else if (w == "deff" && hasParam) {
            m_defaultFont = p;
            if (f.font < 0)
                f.font = p;
        } else if (w == "uc" && hasParam) {
            g.uc = clampInt(p, 0, 16);
        }
        // Character formatting.
        else if (w == "plain") {
            f = Format{};
            f.font = m_defaultFont;
            g.hidden = false;
        } else if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "uldashd" ||
                   w == "uldashdd" || w == "ulth" || w == "ulw" || w == "ulwave" || w == "ulhwave" ||
                   w == "ululdbwave" || w == "ulthd" || w == "ulthdash" || w == "ulldash" ||
                   w == "ulthldash" || w == "ulthdashd" || w == "ulthdashdd") {
            f.underline = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w == "strike" || w == "striked") {
            f.strike = on;
        } else if (w == "v") {
            g.hidden = on;
        } else if (w == "htmlrtf") {
            m_htmlRtf = on;
        } else if (w == "f" && hasParam) {
            f.font = p;
        } else if (w == "fs" && hasParam) {
            f.halfPoints = p > 0 ? clampInt(p, 2, 3276) : 24;
        } else if (w == "cf" && hasParam) {
            f.fg = p;
        } else if ((w == "cb" || w == "highlight") && hasParam) {
            f.bg = p;
        } else if (w == "super") {
            f.vertical = on ? 1 : 0;
        } else if (w == "sub") {
            f.vertical = on ? -1 : 0;
        } else if (w == "nosupersub") {
            f.vertical = 0;
        }
        // Paragraph formatting.
        else if (w == "pard") {
            g.para = Para{};
        } else if (w == "ql") {
            g.para.align = Qt::AlignLeft;
        } else if (w == "qr") {
            g.para.align = Qt::AlignRight;
        } else if (w == "qc") {
            g.para.align = Qt::AlignHCenter;
        } else if (w == "qj") {
            g.para.align = Qt::AlignJustify;
        } else if (w == "li") {
            g.para.left = clampInt(p, 0, MaxTwips);
        } else if (w == "ri") {
            g.para.right = clampInt(p, 0, MaxTwips);
        } else if (w == "fi") {
            g.para.first = clampInt(p, -MaxTwips, MaxTwips);
        } else if (w == "sb") {
            g.para.before = clampInt(p, 0, MaxTwips);
        } else if (w == "sa") {
            g.para.after = clampInt(p, 0, MaxTwips);
        }
        // Breaks and special characters.
        else if (w == "par" || w == "sect") {
            paragraph(false);
        } else if (w == "page") {
            paragraph(true);
        } else if (w == "line") {
            character(QChar::LineSeparator);
        } else if (w == "tab") {
            character(QLatin1Char('\t'));
        } else if (w == "cell" || w == "nestcell") {
            cell();
        } else if (w == "row" || w == "nestrow") {
            m_cellPending = false;
            paragraph(false);
        } else if (w == "emdash") {
            character(QChar(0x2014));
        } else if (w == "endash") {
            character(QChar(0x2013));
        } else if (w == "bullet") {
            character(QChar(0x2022));
        } else if (w == "lquote") {
            character(QChar(0x2018));
        } else if (w == "rquote") {
            character(QChar(0x2019));
        } else if (w == "ldblquote") {
            character(QChar(0x201C));
        } else if (w == "rdblquote") {
            character(QChar(0x201D));
        } else if (w == "emspace") {
            character(QChar(0x2003));
        } else if (w == "enspace") {
            character(QChar(0x2002));
        } else if (w == "qmspace") {
            character(QChar(0x2005));
        } else if (w == "zwj") {
            character(QChar(0x200D));
        } else if (w == "zwnj") {
            character(QChar(0x200C));
        }
        // Everything else (table geometry, section and document settings) changes
        // nothing that the view shows.
    }

    // Literal text and \'xx bytes, in the current destination.
    void text(const char *p, qsizetype len, bool escaped = false)
    {
        Group &g = top();
        if (g.dest == Dest::FontTable) {
            for (qsizetype i = 0; i < len; ++i) {
                if (consumeUcSkip())
                    continue;
                if (p[i] == ';' && !escaped)
                    commitFont();
                else
                    m_fontBytes.append(p[i]);
            }
            return;
        }
        if (g.dest == Dest::ColorTable) {
            for (qsizetype i = 0; i < len; ++i)
                if (p[i] == ';' && !escaped)
                    commitColor();
            return;
        }
        for (qsizetype i = 0; i < len; ++i) {
            if (consumeUcSkip())
                continue;
            if (skipping())
                continue;
            const char c = p[i];
            if (quint8(c) < 0x20 && !escaped) {
                if (c == '\t')
                    character(QLatin1Char('\t'));
                continue; // other control bytes are not text in RTF
            }
            beginText();
            m_bytes.append(c);
        }
    }

    void character(QChar ch)
    {
        if (top().dest == Dest::FontTable) {
            m_fontName += decode(m_fontBytes, fontCodepage(m_fontCharset, m_fontCodepage));
            m_fontBytes.clear();
            m_fontName += ch;
            return;
        }
        if (skipping())
            return;
        beginText();
        flushBytes();
        m_run += ch;
    }

    // Starts or continues the run in the current format, after a pending cell break.
    void beginText()
    {
        if (!(top().fmt == m_runFormat)) {
            flushRun();
            m_runFormat = top().fmt;
        }
        if (m_cellPending) {
            m_cellPending = false;
            flushBytes();
            m_run += QLatin1Char('\t');
        }
    }

    void cell()
    {
        if (skipping())
            return;
        // The separator is written when more of the row follows, so a row ends without one.
        if (m_cellPending) {
            flushBytes();
            m_run += QLatin1Char('\t');
        }
        m_cellPending = true;
    }

    void paragraph(bool pageBreakAfter)
    {
        if (skipping())
            return;
        m_cellPending = false;
        flushRun();
        applyBlockFormat();
        m_cursor.insertBlock();
        m_blockPageBreak = pageBreakAfter;
        m_blockEmpty = true;
        m_endedByParagraph = true;
    }

    void applyBlockFormat()
    {
        const Para &para = top().para;
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        // Twips to pixels at 96 dots per inch.
        bf.setLeftMargin(para.left / 15.0);
        bf.setRightMargin(para.right / 15.0);
        bf.setTextIndent(para.first / 15.0);
        bf.setTopMargin(para.before / 15.0);
        bf.setBottomMargin(para.after / 15.0);
        if (m_blockPageBreak)
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_cursor.setBlockFormat(bf);
    }

    int fontCodepage(int charset, int codepage) const
    {
        if (codepage > 0)
            return codepage;
        const int cp = charsetCodepage(charset);
        return cp ? cp : m_ansiCodepage;
    }

    int runCodepage() const
    {
        const auto it = m_fonts.find(m_runFormat.font);
        if (it == m_fonts.end())
            return m_ansiCodepage;
        return fontCodepage(it->second.charset, it->second.codepage);
    }

    QString decode(const QByteArray &bytes, int codepage)
    {
        if (bytes.isEmpty())
            return {};
        auto it = m_decoders.find(codepage);
        if (it == m_decoders.end())
            it = m_decoders.emplace(codepage, makeDecoder(codepage)).first;
        QStringDecoder &decoder = it->second;
        if (!decoder.isValid())
            return QString::fromLatin1(bytes);
        decoder.resetState();
        return decoder.decode(bytes);
    }

    static QStringDecoder makeDecoder(int codepage)
    {
        QByteArrayList names;
        switch (codepage) {
        case 65001:
            names << "UTF-8";
            break;
        case 932:
            names << "windows-31j"
                  << "Shift_JIS";
            break;
        case 936:
            names << "GBK";
            break;
        case 949:
            names << "windows-949"
                  << "EUC-KR";
            break;
        case 950:
            names << "Big5";
            break;
        case 10000:
            names << "macintosh";
            break;
        case 20127:
            names << "US-ASCII";
            break;
        default:
            break;
        }
        names << "windows-" + QByteArray::number(codepage) << "cp" + QByteArray::number(codepage)
              << "IBM" + QByteArray::number(codepage) << "windows-1252";
        for (const QByteArray &name : names) {
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder;
        }
        return QStringDecoder(QStringConverter::Latin1);
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_run += decode(m_bytes, runCodepage());
        m_bytes.clear();
    }

    void flushRun()
    {
        flushBytes();
        if (m_run.isEmpty())
            return;
        m_cursor.insertText(m_run, charFormat(m_runFormat));
        m_run.clear();
        m_blockEmpty = false;
        m_endedByParagraph = false;
    }

    QTextCharFormat charFormat(const Format &f) const
    {
        QTextCharFormat cf;
        const auto font = m_fonts.find(f.font);
        if (font != m_fonts.end() && !font->second.name.isEmpty())
            cf.setFontFamilies(QStringList{font->second.name});
        cf.setFontPointSize(f.halfPoints / 2.0);
        cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
        cf.setFontItalic(f.italic);
        cf.setFontUnderline(f.underline);
        cf.setFontStrikeOut(f.strike);
        if (f.fg > 0 && f.fg < int(m_colors.size()) && m_colors[size_t(f.fg)].isValid())
            cf.setForeground(m_colors[size_t(f.fg)]);
        if (f.bg > 0 && f.bg < int(m_colors.size()) && m_colors[size_t(f.bg)].isValid())
            cf.setBackground(m_colors[size_t(f.bg)]);
        if (f.vertical)
            cf.setVerticalAlignment(f.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                   : QTextCharFormat::AlignSubScript);
        return cf;
    }

    void commitFont()
    {
        if (m_fontNumber >= 0 && (int(m_fonts.size()) < MaxTableEntries || m_fonts.count(m_fontNumber))) {
            QString name = m_fontName + decode(m_fontBytes, fontCodepage(m_fontCharset, m_fontCodepage));
            FontEntry &e = m_fonts[m_fontNumber];
            e.name = name.trimmed();
            e.charset = m_fontCharset;
            e.codepage = m_fontCodepage;
        }
        m_fontNumber = -1;
        m_fontName.clear();
        m_fontBytes.clear();
    }

    void commitColor()
    {
        if (int(m_colors.size()) < MaxTableEntries)
            m_colors.push_back(m_colorAny ? QColor(m_red, m_green, m_blue) : QColor());
        m_colorAny = false;
        m_red = m_green = m_blue = 0;
    }

    void finish()
    {
        if (m_groups.empty())
            m_groups.push_back(Group{});
        m_groups.resize(1);
        m_groups.back().dest = Dest::Text;
        m_groups.back().hidden = false;
        m_htmlRtf = false;
        flushRun();
        // The document's last \par ends its last paragraph; it does not open an empty one.
        if (m_endedByParagraph && m_blockEmpty && m_doc->blockCount() > 1 && !m_blockPageBreak) {
            m_cursor.deletePreviousChar();
            return;
        }
        applyBlockFormat();
    }

    const QByteArray &m_data;
    QTextDocument *m_doc;
    QTextCursor m_cursor;
    std::vector<Group> m_groups;
    int m_overflow = 0;
    bool m_done = false;
    bool m_star = false;
    bool m_htmlRtf = false;
    int m_ucSkip = 0;

    int m_ansiCodepage = 1252;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    std::vector<QColor> m_colors;
    std::map<int, QStringDecoder> m_decoders;

    int m_fontNumber = -1, m_fontCharset = 0, m_fontCodepage = 0;
    QString m_fontName;
    QByteArray m_fontBytes;
    bool m_colorAny = false;
    int m_red = 0, m_green = 0, m_blue = 0;

    Format m_runFormat;
    QByteArray m_bytes; // undecoded bytes of the current run
    QString m_run;
    bool m_cellPending = false;
    bool m_blockPageBreak = false;
    bool m_blockEmpty = true;
    bool m_endedByParagraph = false;
};

} // namespace

RtfStatus ReadRtf(const QByteArray &data, QTextDocument *doc)
{
    if (!data.startsWith("{\\rtf"))
        return RtfStatus::NotRtf;
    Reader reader(data, doc);
    reader.run();
    return RtfStatus::Ok;
}

QString DecodePlainText(const QByteArray &data)
{
    QString text;
    if (data.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(data.constData() + 3, data.size() - 3);
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE);
        text = decoder.decode(QByteArrayView(data).sliced(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(data);
        if (utf8.hasError()) {
            QStringDecoder ansi("windows-1252");
            text = ansi.isValid() ? ansi.decode(data) : QString::fromLatin1(data);
        }
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

RichTextLoad LoadRichTextFile(const QString &path, QTextDocument *doc, qint64 maxBytes)
{
    QFile file;
    if (!core::openRegularFile(path, file))
        return RichTextLoad::Failed;
    const QByteArray data = maxBytes >= 0 ? file.read(std::min(maxBytes, file.size())) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        return RichTextLoad::Failed;
    if (ReadRtf(data, doc) == RtfStatus::Ok)
        return RichTextLoad::Rtf;
    doc->setPlainText(DecodePlainText(data));
    return RichTextLoad::PlainText;
}

} // namespace preview
