/*
 * Adds four providers to the list, one each for word-processor documents, spreadsheets, PDF files,
 * and sound and video.
 */
#include "preview/ui/views/documentproviders.h"

#include "preview/ui/previewprovider.h"
#include "preview/ui/views/documentprovider.h"
#include "preview/ui/views/mediaprovider.h"
#include "preview/ui/views/pdfprovider.h"
#include "preview/ui/views/spreadsheetprovider.h"

void addDocumentProviders(PreviewProviderList &list)
{
    list.add<DocumentProvider>();
    list.add<SpreadsheetProvider>();
    list.add<PdfProvider>();
    list.add<MediaProvider>();
}
