#pragma once
// Asks one question of a file operation: a name conflict (Replace, Skip, Keep Both, for this
// item or all) or an item that failed or a folder that cannot be read (Skip, Retry, Cancel).
#include "fileops/engine/fileoperationjob.h"

#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace fileops {

class ConflictDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ConflictDialog(const FileQuestion &question, QWidget *parent = nullptr);

    FileAnswer answer() const { return m_answer; }
    // The caption for a question kind ("Replace or Skip", "Error", ...).
    static QString captionFor(const FileQuestion &question);

signals:
    void answered(const fileops::FileAnswer &answer);

protected:
    void reject() override; // Escape or the close box: Cancel

private:
    void choose(FileAnswer::Choice choice);
    QPushButton *addChoice(const QString &objectName, const QString &text, FileAnswer::Choice choice);

    FileAnswer m_answer;
    QCheckBox *m_all = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    bool m_done = false;
};

} // namespace fileops
