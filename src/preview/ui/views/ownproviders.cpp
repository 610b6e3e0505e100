/*
 * Adds the preview's own providers to the list: the picture toolbar, text files, web pages,
 * program version details, the media panel and printable characters.
 */
#include "preview/ui/views/ownproviders.h"

#include "preview/ui/previewprovider.h"
#include "preview/ui/views/placeholderproviders.h"
#include "preview/ui/views/textproviders.h"
#include "preview/ui/views/webpageprovider.h"

void addPreviewProviders(PreviewProviderList &list)
{
    list.add<PictureToolbarProvider>();
    list.add<TextFileProvider>();
    list.add<WebPageProvider>();
    list.add<ProgramVersionProvider>();
    list.add<MediaPanelProvider>();
    list.add<PrintableProvider>();
}
