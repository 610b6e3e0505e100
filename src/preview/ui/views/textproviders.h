#pragma once
// The kinds shown as text in the shared text view (RichEdit1) with the text toolbar: text files,
// version details of program files, and the printable characters of any other file.
#include "preview/ui/previewprovider.h"

class PreviewWindow;

// Shows the text view and the text toolbar once a subclass has filled the view.
class TextViewProvider : public PreviewProvider
{
public:
    void createView(PreviewWindow &window) override { m_window = &window; }

protected:
    PreviewWindow &window() const { return *m_window; }
    void showTextView();

private:
    PreviewWindow *m_window = nullptr;
};

// Text files: RTF shown formatted, anything else as plain text; at most the size limit is read.
class TextFileProvider : public TextViewProvider
{
public:
    preview::PreviewKind kind() const override { return preview::PreviewKind::Text; }
    void load(const QString &path) override;
};

// The eight version lines of a program file; an empty text when it has none.
class ProgramVersionProvider : public TextViewProvider
{
public:
    preview::PreviewKind kind() const override { return preview::PreviewKind::ProgramVersion; }
    void load(const QString &path) override;
};

// The printable characters of a file no other kind takes, padded back to its length.
class PrintableProvider : public TextViewProvider
{
public:
    preview::PreviewKind kind() const override { return preview::PreviewKind::Printable; }
    void load(const QString &path) override;
};
