#pragma once
// The Convert Graphics dialog: converts the pictures selected in the active explorer window
// (or the file the preview shows) into BMP, GIF, JPEG, PCX, PNG or TIFF with a chosen colour
// depth and JPEG quality, into a folder chosen in a folder tree. The conversion is a job beside
// the user interface, with progress and Cancel; an existing file of a target's name is asked
// about (Replace, Replace All, Skip, Cancel).
#include "graphics/engine/convertjob.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStatusBar;
class QTreeView;

namespace core {
class JobRunner;
}
namespace widgets {
class CommandHost;
class JobProgressDialog;
class RunningJobs;
} // namespace widgets

class ConvertDialog : public QDialog
{
    Q_OBJECT
public:
    // `selection`: full paths selected in the explorer window showing `sourceFolder`. Opened
    // from the preview (`fromPreview`), the list holds only `previewFile`'s name and the source
    // folder is that file's own.
    ConvertDialog(const QString &sourceFolder, const QStringList &selection, bool fromPreview,
                  const QString &previewFile, QWidget *parent = nullptr,
                  widgets::RunningJobs *jobs = nullptr);
    ~ConvertDialog() override;

    static int execute(const QString &sourceFolder, const QStringList &selection, QWidget *parent,
                       widgets::RunningJobs *jobs = nullptr);
    static int executeFromPreview(const QString &previewFile, QWidget *parent,
                                  widgets::RunningJobs *jobs = nullptr);

    // True when `name`'s extension (from its last ".") is one the dialog lists.
    static bool listed(const QString &name);

    bool FromPreview = false;
    bool isRunning() const { return m_running; }

    // The controls, by their names.
    QLabel *lblSourceFolder;
    QTreeView *treeDest;
    QListWidget *lstFiles;
    QGroupBox *grpFormat, *grpColors, *grpJPEGQuality;
    QButtonGroup *m_formats;
    QRadioButton *optColors4, *optColors8, *optColors16, *optColors256, *optColors16M;
    QSlider *trkJPEGQuality;
    QPushButton *cmdConvert, *cmdCancel;
    QStatusBar *Status1;

    void selectFormat(int index); // as a click on the format's button
    QString destinationFolder() const;

public slots:
    void onConvert();
    void reject() override; // during a run: cancels it

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShow();
    void applyFormatRule();
    void answerQuestion(graphics::ConvertJob &job, widgets::JobProgressDialog &progress,
                        const graphics::ConvertQuestion &q);

    QString m_sourceFolder;
    QStringList m_selection;
    QString m_previewFile;
    widgets::RunningJobs *m_jobs;
    QFileSystemModel *m_folders;
    core::JobRunner *m_runner = nullptr;
    bool m_shown = false;
    bool m_running = false;
    bool m_replaceAll = false;
};
