#pragma once
// The preview providers of every part of the program, gathered once at start; the main window
// keeps them and every preview window it opens is made with them.
#include <memory>

class PreviewProviderList;

std::shared_ptr<const PreviewProviderList> appPreviewProviders();
