#pragma once
// What the preview window asks of the view of one kind of content. The window owns one provider
// per kind, makes its view at the first file of that kind and hands it every such file. The
// providers come from a PreviewProviderList that the program fills at start, each part adding
// its own, so the window never includes the parts whose views it shows.
#include "preview/engine/dispatch.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class PreviewWindow;

class PreviewProvider
{
public:
    virtual ~PreviewProvider() = default;

    virtual preview::PreviewKind kind() const = 0;

    // Makes the view and the kind's own toolbar, placing them with window.addView and
    // window.addToolBar (hidden; the window hides them again at every reset). Called once.
    virtual void createView(PreviewWindow &window) = 0;

    // Fills the view with the file and shows it with its toolbar. Throws on failure (any
    // exception); the window swallows it without a message, and whatever the provider had
    // shown stays shown, so a provider hides what must not stay.
    virtual void load(const QString &path) = 0;

    // The window was reset: stop whatever plays. The view is already hidden.
    virtual void clear() {}

    // True when the view (or what it starts) is slow to make ready: the window makes it as soon
    // as it is shown rather than at the first file of the kind.
    virtual bool makeViewEarly() const { return false; }
};

// Thrown by a provider whose file could not be shown.
struct PreviewFailed : std::runtime_error
{
    PreviewFailed() : std::runtime_error("preview failed") {}
};

// The factories of the providers a preview window is made with, in the order they were added;
// a later one for a kind takes the place of an earlier one. The program fills one list at start
// and hands it to every preview window it opens.
class PreviewProviderList
{
public:
    using Factory = std::function<std::unique_ptr<PreviewProvider>()>;

    void add(Factory factory) { m_factories.push_back(std::move(factory)); }
    template <class Provider> void add()
    {
        add([] { return std::make_unique<Provider>(); });
    }
    const std::vector<Factory> &factories() const { return m_factories; }

private:
    std::vector<Factory> m_factories;
};
