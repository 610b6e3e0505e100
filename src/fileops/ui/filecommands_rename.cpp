/*
 * Holds the in-place rename editor and the rename itself. startInlineRename lays an InlineEditor
 * over an item's cell in the view's viewport. When editing ends, the editor calls renameItem,
 * which runs a single-item Rename FileJob. It hands the undo record and then the new path to the
 * caller's callbacks.
 */
#include "fileops/ui/filecommands_rename.h"

#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/text/utility.h"
#include "fileops/engine/fileoperationjob.h"
#include "widgets/appmessagebox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// Ends the edit on Enter (commit), Escape (cancel) or focus loss (commit), exactly once.
class InlineEditor : public QLineEdit
{
public:
    InlineEditor(QWidget *parent, QString path, std::function<void(const QString &)> renamed,
                 std::function<void(const fileops::UndoRecord &)> recorded)
        : QLineEdit(parent), m_path(std::move(path)), m_renamed(std::move(renamed)),
          m_recorded(std::move(recorded))
    {
        setObjectName(QStringLiteral("edtInlineRename"));
        setAttribute(Qt::WA_DeleteOnClose);
    }

    // m_done makes later calls do nothing, e.g. the focus loss that follows closing after Enter.
    // Members are copied to locals first, because after close() the editor may be deleted
    // (WA_DeleteOnClose). The view, the viewport's parent, is held by QPointer in case it goes
    // away meanwhile.
    void finish(bool commit)
    {
        if (m_done)
            return;
        m_done = true;
        const QString name = text();
        const QString old = core::fileNameOf(m_path);
        auto renamed = m_renamed;
        auto recorded = m_recorded;
        const QString path = m_path;
        QPointer<QWidget> view = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        close();
        // An empty name or an unchanged one just closes. `recorded` runs whenever a rename was
        // tried, before `renamed`, which runs only when a new path came back.
        if (commit && !name.isEmpty() && name != old) {
            fileops::UndoRecord undo;
            const QString now = renameItem(path, name, &undo);
            if (recorded)
                recorded(undo);
            if (!now.isEmpty() && renamed)
                renamed(now);
        }
        if (view)
            view->setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            finish(true);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        // Opening a popup or switching windows keeps the edit open. Any other focus loss commits
        // on the next event-loop turn, and the timer is dropped if the editor is gone by then.
        if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, [this] { finish(true); });
    }

private:
    QString m_path;
    std::function<void(const QString &)> m_renamed;
    std::function<void(const fileops::UndoRecord &)> m_recorded;
    bool m_done = false;
};

} // namespace

QString renameItem(const QString &path, const QString &newName, fileops::UndoRecord *undo)
{
    // The target is the item's own folder joined with the new name, so a rename never moves an
    // item elsewhere; a "/" in the name is refused before any job runs.
    const QString target = core::AddBackslash(core::folderOf(path)) + newName;
    if (newName.contains(QLatin1Char('/'))) {
        widgets::AppMessageBox(QStringLiteral("A name cannot contain \"/\"."), QStringLiteral("Error"),
                               core::MbIconWarning | core::MbOk);
        return {};
    }
    fileops::FileJob job(fileops::FileOp::Rename, {fileops::FileJobItem{path, target}});
    const fileops::FileJobResult r = job.run();
    if (undo)
        *undo = r.undo;
    // Each error of the job gets its own message box; the return value depends only on r.ok.
    for (const QString &e : r.errors)
        widgets::AppMessageBox(e, QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
    return r.ok ? target : QString();
}

QLineEdit *startInlineRename(QAbstractItemView *view, const QModelIndex &index, const QString &path,
                             std::function<void(const QString &newPath)> renamed,
                             std::function<void(const fileops::UndoRecord &)> recorded)
{
    if (!view || !index.isValid())
        return nullptr;
    view->scrollTo(index);
    QRect r = view->visualRect(index);
    // At least 180 pixels wide and one text line plus 6 high, so short names and tight rows still
    // give a usable box.
    r.setWidth(qMax(r.width(), 180));
    r.setHeight(qMax(r.height(), view->fontMetrics().height() + 6));
    auto *editor = new InlineEditor(view->viewport(), path, std::move(renamed), std::move(recorded));
    const QString name = core::fileNameOf(path);
    editor->setText(name);
    editor->setGeometry(r);
    // The name without its extension is selected, as people usually change only that.
    const qsizetype dot = core::extensionDot(name);
    if (dot > 0 && !core::pathInfo(path).isDir)
        editor->setSelection(0, int(dot));
    else
        editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    return editor;
}
