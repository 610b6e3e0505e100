#pragma once
// The preview's own kinds of content: text files, web pages, version details of program files,
// printable characters, and the toolbars of pictures and media until their parts bring views.
class PreviewProviderList;

void addPreviewProviders(PreviewProviderList &list);
