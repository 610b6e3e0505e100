// libFuzzer target: the RTF reader into a QTextDocument, laid out as the view would.
#include "preview/engine/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Most inputs are made RTF, so that the fuzzer spends its time inside the reader.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("{\\rtf"))
        bytes = "{\\rtf1" + bytes;
    QTextDocument doc;
    preview::ReadRtf(bytes, &doc);
    doc.setTextWidth(400);
    (void)doc.size();
    (void)doc.toPlainText();
    return 0;
}
