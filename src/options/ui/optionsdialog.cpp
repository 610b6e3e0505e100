#include "options/ui/optionsdialog.h"

#include "core/settings/settingsstore.h"
#include "explorer/ui/explorerwindow.h"
#include "explorer/ui/filelistview.h"
#include "options/engine/options.h"
#include "preview/ui/previewwindow.h"
#include "widgets/commandhost.h"
#include "widgets/fontconversion.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

std::optional<QFont> askFont(const QFont &initial, QWidget *parent)
{
    QFontDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFont();
}

std::optional<QColor> askColor(const QColor &initial, QWidget *parent)
{
    QColorDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

QLabel *fontLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(QStringLiteral("Font name"), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A label shows its font's description drawn in that font and colour.
void showFont(QLabel *label, const QFont &font, const QColor &color)
{
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText,
                 color.isValid() ? color : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(pal);
    label->setText(options::fontDescription(font.family(), widgets::fontValues(font).size));
}

void showSwatch(QPushButton *b, const QColor &color)
{
    QPixmap swatch(12, 12);
    swatch.fill(color.isValid() ? color : b->palette().color(QPalette::WindowText));
    QPainter(&swatch).drawRect(0, 0, 11, 11);
    b->setIcon(QIcon(swatch));
}

} // namespace

OptionsDialog::OptionsDialog(widgets::CommandHost *host, QWidget *parent)
    : QDialog(parent), m_host(host), m_askFont(askFont), m_askColor(askColor)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *general = new QGroupBox(QStringLiteral(" General "), this);
    general->setObjectName(QStringLiteral("GroupBox1"));
    m_gridLines = new QCheckBox(QStringLiteral("Show grid lines on file listing"), general);
    m_gridLines->setObjectName(QStringLiteral("chkGridLines"));
    m_excludeFolders = new QCheckBox(QStringLiteral("Exclude folders from file listing"), general);
    m_excludeFolders->setObjectName(QStringLiteral("chkExcludeFolders"));
    auto *sizeLabel = new QLabel(QStringLiteral("Maximum file size to preview (KB)"), general);
    sizeLabel->setObjectName(QStringLiteral("Label2"));
    sizeLabel->setToolTip(QStringLiteral("Files over this size (except graphics and\n"
                                         "multimedia files) will not be displayed in \n"
                                         "the preview window."));
    m_maxPreview = new QSpinBox(general);
    m_maxPreview->setObjectName(QStringLiteral("txtMaxPreview"));
    m_maxPreview->setRange(options::MinPreviewKb, options::MaxPreviewKb);
    m_maxPreview->setSingleStep(options::PreviewKbStep);
    m_maxPreview->setValue(1000);
    sizeLabel->setBuddy(m_maxPreview);
    auto *g = new QGridLayout(general);
    g->addWidget(m_gridLines, 0, 0, 1, 2);
    g->addWidget(m_excludeFolders, 1, 0, 1, 2);
    g->addWidget(sizeLabel, 2, 0);
    g->addWidget(m_maxPreview, 2, 1);

    auto *fonts = new QGroupBox(QStringLiteral(" Fonts "), this);
    fonts->setObjectName(QStringLiteral("Group1"));
    // The label's text shows one ampersand.
    auto *listingCaption = new QLabel(QStringLiteral("File & folder listings"), fonts);
    listingCaption->setObjectName(QStringLiteral("Label1"));
    listingCaption->setTextFormat(Qt::PlainText);
    m_listingLabel = fontLabel(fonts, "lblExpFont");
    QPushButton *listingFont = button(fonts, "cmdChildFont", QStringLiteral("Change"));
    // Qt's font dialog has no colour choice: the colour has a button of its own.
    m_listingColorButton = button(fonts, "cmdChildColor", QStringLiteral("Color"));
    auto *previewCaption = new QLabel(QStringLiteral("Preview window"), fonts);
    previewCaption->setObjectName(QStringLiteral("Label3"));
    m_previewLabel = fontLabel(fonts, "lblPrevFont");
    QPushButton *previewFont = button(fonts, "cmdPrevFont", QStringLiteral("Change"));
    m_previewColorButton = button(fonts, "cmdPrevColor", QStringLiteral("Color"));
    auto *f = new QGridLayout(fonts);
    f->addWidget(listingCaption, 0, 0, 1, 3);
    f->addWidget(m_listingLabel, 1, 0);
    f->addWidget(listingFont, 1, 1);
    f->addWidget(m_listingColorButton, 1, 2);
    f->addWidget(previewCaption, 2, 0, 1, 3);
    f->addWidget(m_previewLabel, 3, 0);
    f->addWidget(previewFont, 3, 1);
    f->addWidget(m_previewColorButton, 3, 2);
    f->setColumnStretch(0, 1);
    f->setColumnMinimumWidth(0, 220);

    QPushButton *saveButton = button(this, "cmdSave", QStringLiteral("&Save"));
    saveButton->setDefault(true);
    QPushButton *cancelButton = button(this, "cmdCancel", QStringLiteral("&Cancel"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(saveButton);
    row->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(fonts);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(listingFont, &QPushButton::clicked, this, &OptionsDialog::chooseListingFont);
    connect(m_listingColorButton, &QPushButton::clicked, this, &OptionsDialog::chooseListingColor);
    connect(previewFont, &QPushButton::clicked, this, &OptionsDialog::choosePreviewFont);
    connect(m_previewColorButton, &QPushButton::clicked, this, &OptionsDialog::choosePreviewColor);
    connect(saveButton, &QPushButton::clicked, this, &OptionsDialog::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject); // also Escape

    load();
}

void OptionsDialog::execute(widgets::CommandHost *host)
{
    {
        OptionsDialog dialog(host, host->dialogParent());
        dialog.exec();
    }
    host->applyListingSettings();
}

void OptionsDialog::load()
{
    const core::SettingsStore &store = *m_host->settings();
    m_listingFont = m_host->listingFont();
    m_listingColor = m_host->listingColor();
    m_previewFont = widgets::fontFromValues(options::previewFontValues(store), &m_previewColor);
    showFonts();
    const options::GeneralOptions general = options::loadGeneralOptions(store);
    m_gridLines->setChecked(general.gridLines);
    m_excludeFolders->setChecked(general.excludeFolders);
    m_oldExcludeFolders = general.excludeFolders;
    m_maxPreview->setValue(general.maxPreviewKb);
}

void OptionsDialog::showFonts()
{
    showFont(m_listingLabel, m_listingFont, m_listingColor);
    showFont(m_previewLabel, m_previewFont, m_previewColor);
    showSwatch(m_listingColorButton, m_listingColor);
    showSwatch(m_previewColorButton, m_previewColor);
}

void OptionsDialog::chooseListingFont()
{
    // From the listing font in effect, not from a choice made earlier here.
    if (const std::optional<QFont> font = m_askFont(m_host->listingFont(), this)) {
        m_listingFont = *font;
        showFonts();
    }
}

void OptionsDialog::choosePreviewFont()
{
    // From the stored preview font, without underline or strike-out.
    const QFont initial = widgets::fontFromValues(options::previewFontValues(*m_host->settings()));
    if (const std::optional<QFont> font = m_askFont(initial, this)) {
        m_previewFont = *font;
        showFonts();
    }
}

void OptionsDialog::chooseListingColor()
{
    if (const std::optional<QColor> color = m_askColor(m_listingColor, this)) {
        m_listingColor = *color;
        showFonts();
    }
}

void OptionsDialog::choosePreviewColor()
{
    if (const std::optional<QColor> color = m_askColor(m_previewColor, this)) {
        m_previewColor = *color;
        showFonts();
    }
}

void OptionsDialog::save()
{
    core::SettingsStore &store = *m_host->settings();
    m_host->setListingFont(m_listingFont, m_listingColor);
    options::storePreviewFont(store, widgets::fontValues(m_previewFont, m_previewColor));
    if (PreviewWindow *preview = m_host->previewWindow())
        preview->ApplyPreviewFont();

    options::GeneralOptions general;
    general.gridLines = m_gridLines->isChecked();
    general.excludeFolders = m_excludeFolders->isChecked();
    general.maxPreviewKb = m_maxPreview->value();
    options::storeGeneralOptions(store, general);
    // The limit is read from the settings at each preview, open now or later.
    UpdatePreviewLimit(&store);

    if (general.excludeFolders != m_oldExcludeFolders) {
        for (ExplorerWindow *window : m_host->explorerWindows()) {
            explorer::FileListView *list = window->list();
            if (list->hideFolders() == general.excludeFolders)
                list->refill();
            else
                list->setHideFolders(general.excludeFolders); // refills
        }
    }
    // Written now: a session that ends without the main window's close keeps them too.
    m_host->saveSettings();
    accept();
}
