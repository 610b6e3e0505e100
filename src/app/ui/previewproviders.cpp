#include "app/ui/previewproviders.h"

#include "archive/ui/zippreview.h"
#include "graphics/ui/picturepreview.h"
#include "preview/ui/previewprovider.h"
#include "preview/ui/views/documentproviders.h"
#include "preview/ui/views/ownproviders.h"

std::shared_ptr<const PreviewProviderList> appPreviewProviders()
{
    auto list = std::make_shared<PreviewProviderList>();
    // One line per part that brings views of its own; a later one for a kind replaces an earlier.
    addPreviewProviders(*list);
    addDocumentProviders(*list);
    addArchivePreviewProviders(*list);
    graphics::addPictureProviders(*list);
    return list;
}
