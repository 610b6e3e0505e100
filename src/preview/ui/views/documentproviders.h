#pragma once
// The kinds shown with the help of outside components: word-processor documents (through a
// kept headless LibreOffice), spreadsheets (FreeXL), PDF files (Qt Pdf) and sound and video
// (Qt Multimedia). They take the place of the media panel's placeholder.
class PreviewProviderList;

void addDocumentProviders(PreviewProviderList &list);
