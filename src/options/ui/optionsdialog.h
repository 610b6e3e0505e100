#pragma once
// The Options dialog: grid lines, the folder exclusion, the preview size limit and the listing
// and preview fonts. Save stores them through the settings and applies them at once to every
// explorer window and the preview window; Cancel changes nothing.
#include "core/settings/fontsettings.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
namespace widgets {
class CommandHost;
}

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(widgets::CommandHost *host, QWidget *parent = nullptr);

    // Opens the dialog modally; after it closes, by either button, every explorer window takes
    // the listing options of the settings again.
    static void execute(widgets::CommandHost *host);

    // Where a person picks a font or a colour; tests answer in their place. Nothing: cancelled.
    using FontAsker = std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)>;
    using ColorAsker = std::function<std::optional<QColor>(const QColor &initial, QWidget *parent)>;
    void setFontAsker(FontAsker asker) { m_askFont = std::move(asker); }
    void setColorAsker(ColorAsker asker) { m_askColor = std::move(asker); }

    // The fonts the labels show (and Save would apply).
    QFont listingFont() const { return m_listingFont; }
    QColor listingColor() const { return m_listingColor; }
    QFont previewFont() const { return m_previewFont; }
    QColor previewColor() const { return m_previewColor; }

public slots:
    void chooseListingFont();
    void chooseListingColor();
    void choosePreviewFont();
    void choosePreviewColor();
    void save();

private:
    void load();
    void showFonts();

    widgets::CommandHost *m_host;
    QCheckBox *m_gridLines = nullptr, *m_excludeFolders = nullptr;
    QSpinBox *m_maxPreview = nullptr;
    QLabel *m_listingLabel = nullptr, *m_previewLabel = nullptr;
    QPushButton *m_listingColorButton = nullptr, *m_previewColorButton = nullptr;
    QFont m_listingFont, m_previewFont;
    QColor m_listingColor, m_previewColor;
    bool m_oldExcludeFolders = false;
    FontAsker m_askFont;
    ColorAsker m_askColor;
};
