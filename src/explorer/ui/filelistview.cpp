/*
 * Shows one folder's FileListModel through two views that share a single QItemSelectionModel: a
 * QTreeView for the Details style and a QListView for the three icon styles. A separate
 * TrashListModel has its own selection model and tree view. A QStackedLayout holds the three
 * pages, and currentView() picks the visible one, with the Trash page taking precedence over the
 * style. For each model, rowsAboutToBeRemoved records whether the current or a selected row is
 * going, and rowsRemoved then selects the row that took its place if nothing remains selected. The
 * event filter turns the keyboard menu keys into menu signals and reports focus entering or
 * leaving the three views as one unit through entered and exited.
 */
#include "explorer/ui/filelistview.h"

#include "core/fs/pathcodec.h"
#include "explorer/ui/menukeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

#include <utility>

namespace explorer {

namespace {
// Draws light cell borders in the Details view when grid lines are on.
class GridDelegate : public QStyledItemDelegate
{
public:
    // m_on points at FileListView::m_gridLines, so flipping that flag changes every delegate at
    // once and only a repaint is needed; the delegate is owned by its view, which lives no longer
    // than the FileListView.
    GridDelegate(const bool *on, QObject *parent) : QStyledItemDelegate(parent), m_on(on) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        // The normal item is painted first and the lines go over it.
        QStyledItemDelegate::paint(p, opt, idx);
        if (*m_on) {
            p->save();
            p->setPen(opt.palette.color(QPalette::Mid));
            // Each cell draws only its bottom and right edges, and the neighbouring cells supply
            // the rest, so every shared border is drawn once; save and restore keep the pen from
            // carrying over to later items.
            p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
            p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
            p->restore();
        }
    }

private:
    const bool *m_on;
};
} // namespace

FileListView::FileListView(QWidget *parent) : QWidget(parent)
{
    m_model = new FileListModel(this);
    // Ahead of the selection model, which moves the current item and drops the selection of
    // rows about to go: what they held is seen before that.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                // The flag is OR-ed rather than assigned so a true value already set stays set
                // until the rowsRemoved handler clears it.
                m_removingPicked = m_removingPicked || removesPicked(m_selection, first, last);
            });
    // This is created after the connect above, so the lambda is connected first and runs before
    // the selection model reacts.
    m_selection = new QItemSelectionModel(m_model, this);

    m_details = new QTreeView(this);
    m_details->setObjectName(QStringLiteral("List1Details"));
    m_details->setModel(m_model);
    m_details->setSelectionModel(m_selection);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->setAllColumnsShowFocus(true);
    m_details->setContextMenuPolicy(Qt::CustomContextMenu);
    m_details->setDragDropMode(QAbstractItemView::DragDrop);
    // Both this delegate and the Trash view's delegate read the same m_gridLines flag.
    m_details->setItemDelegate(new GridDelegate(&m_gridLines, m_details));
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(true);
    m_details->header()->setContextMenuPolicy(Qt::CustomContextMenu);

    m_icons = new QListView(this);
    m_icons->setObjectName(QStringLiteral("List1Icons"));
    m_icons->setModel(m_model);
    m_icons->setSelectionModel(m_selection);
    m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The icon styles show one column, but a pick must take the whole row: the list counts and
    // acts on selected rows in every style.
    m_icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setUniformItemSizes(true);
    // Batched mode lays out 2000 items per pass, so a large folder does not block the window while
    // its icons are placed.
    m_icons->setLayoutMode(QListView::Batched);
    m_icons->setBatchSize(2000);
    // Adjust lays the items out again when the view is resized, so wrapping follows the current
    // width.
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setContextMenuPolicy(Qt::CustomContextMenu);
    m_icons->setDragDropMode(QAbstractItemView::DragDrop);

    m_trashModel = new TrashListModel(this);
    // Restore and Delete leave the Trash's list as any removal leaves a folder's: the item that
    // took the place of the ones gone is picked (watched ahead of the selection model).
    connect(m_trashModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                m_removingPickedTrash = m_removingPickedTrash || removesPicked(m_trashSelection, first, last);
            });
    // As with the folder model, this is created after the connect so the removal check runs first.
    m_trashSelection = new QItemSelectionModel(m_trashModel, this);
    connect(m_trashModel, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) {
                // std::exchange clears the flag in every case; a replacement is picked only when
                // the removal left nothing selected, and it is picked in m_trash.
                if (std::exchange(m_removingPickedTrash, false) && !m_trashSelection->hasSelection())
                    pickReplacement(m_trashSelection, m_trash, first);
            });
    m_trash = new QTreeView(this);
    m_trash->setObjectName(QStringLiteral("List1Trash"));
    m_trash->setModel(m_trashModel);
    m_trash->setSelectionModel(m_trashSelection);
    m_trash->setRootIsDecorated(false);
    m_trash->setItemsExpandable(false);
    m_trash->setUniformRowHeights(true);
    m_trash->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_trash->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_trash->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_trash->setAllColumnsShowFocus(true);
    m_trash->setContextMenuPolicy(Qt::CustomContextMenu);
    m_trash->setItemDelegate(new GridDelegate(&m_gridLines, m_trash));
    m_trash->header()->setStretchLastSection(true);
    m_trash->header()->setSectionsClickable(true);
    m_trash->header()->setSortIndicatorShown(true);
    // The header starts out showing the model's own sort column and order, so it matches the rows
    // before the first click.
    m_trash->header()->setSortIndicator(m_trashModel->sortColumn(), m_trashModel->sortOrder());
    // These are starting widths in pixels: Location is the widest and Size the narrowest.
    m_trash->header()->resizeSection(TrashListModel::NameColumn, 180);
    m_trash->header()->resizeSection(TrashListModel::LocationColumn, 220);
    m_trash->header()->resizeSection(TrashListModel::DeletedColumn, 130);
    m_trash->header()->resizeSection(TrashListModel::SizeColumn, 80);
    // The header sorts the model itself: every column, either way.
    m_trash->setSortingEnabled(true);
    connect(m_trashSelection, &QItemSelectionModel::selectionChanged, this,
            &FileListView::trashSelectionChanged);
    connect(m_trashModel, &QAbstractItemModel::modelReset, this, &FileListView::trashSelectionChanged);
    // Activating a trashed file does nothing here; only folders are opened.
    connect(m_trash, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // A trashed folder opens where it lies, to be looked at only.
        if (index.isValid() && m_trashModel->item(index.row()).isDir)
            Q_EMIT folderOpened(core::decodePath(m_trashModel->item(index.row()).filesPath()));
    });
    connect(m_trash, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex idx = m_trash->indexAt(pos);
        // Right-clicking an unselected row makes it the only selection, so the menu acts on that
        // item; a click on a selected row keeps a multiple selection, and a click on empty space
        // leaves the selection as it is.
        if (idx.isValid() && !m_trashSelection->isRowSelected(idx.row(), {}))
            m_trashSelection->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        Q_EMIT trashMenuRequested(m_trash->viewport()->mapToGlobal(pos));
    });
    // The filter turns the menu keys on the Trash view into trashMenuRequested and also tracks
    // focus.
    m_trash->installEventFilter(this);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The page order is icons, details, trash; Details is shown first to match the default
    // m_style.
    m_stack->addWidget(m_icons);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_trash);
    m_stack->setCurrentWidget(m_details);
    // The focus proxy sends focus given to this widget on to the visible view; it is set again
    // whenever the page changes.
    setFocusProxy(m_details);

    for (QAbstractItemView *v :
         {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)}) {
        // Both the view and its viewport are watched; eventFilter acts only when the watched
        // object is one of the views themselves.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::activated, this, &FileListView::activate);
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint &pos) { showMenu(v, pos); });
    }

    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The sort mode is 0 for none, column+1 for ascending and -(column+1) for descending.
        // Clicking the column that is already ascending flips it to descending; any other click
        // sorts ascending. For example, section 2 with mode 3 gives -3, and mode -3 gives 3.
        setSortMode(m_model->sortMode() == section + 1 ? -(section + 1) : section + 1);
    });
    connect(m_details->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // logicalIndexAt returns -1 when the click is not over any section.
        Q_EMIT columnRightClicked(m_details->header()->logicalIndexAt(pos));
    });
    connect(m_model, &FileListModel::fillComplete, this, &FileListView::fillComplete);
    // When the model re-sorts on its own, the header indicator follows it.
    connect(m_model, &FileListModel::sortComplete, this, &FileListView::updateSortIndicator);
    connect(m_model, &FileListModel::entryAboutToBeRemoved, this, &FileListView::deleteItem);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        // The replacement is picked and scrolled to in whichever view is visible at that moment.
        if (std::exchange(m_removingPicked, false) && !m_selection->hasSelection())
            pickReplacement(m_selection, currentView(), first);
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // Whole-row ranges span every column, so only ranges that start at column 0 are
                // counted, giving one signal per row; deselections are reported before selections.
                for (const QItemSelectionRange &r : deselected)
                    for (int row = r.top(); row <= r.bottom(); ++row)
                        if (r.left() == 0)
                            Q_EMIT selectItem(row, false);
                for (const QItemSelectionRange &r : selected)
                    for (int row = r.top(); row <= r.bottom(); ++row)
                        if (r.left() == 0)
                            Q_EMIT selectItem(row, true);
            });
    // The header matches the model's sort mode from the start.
    updateSortIndicator();
}

QAbstractItemView *FileListView::currentView() const
{
    // While the Trash is shown, the style is kept but ignored; the three icon styles share
    // m_icons.
    if (m_showsTrash)
        return m_trash;
    return m_style == Details ? static_cast<QAbstractItemView *>(m_details) : m_icons;
}

QHeaderView *FileListView::header() const
{
    return m_details->header();
}

void FileListView::setViewStyle(int style)
{
    // The style is clamped to 0..3: for example 7 becomes Details and -1 becomes LargeIcons.
    style = qBound(0, style, 3);
    // Focus is read before m_style changes, because currentView() depends on it.
    const bool hadFocus = currentView()->hasFocus();
    m_style = style;
    switch (style) {
    case LargeIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        // Each large icon gets a 96×72 cell, and rows wrap left to right with word-wrapped names.
        m_icons->setGridSize(QSize(96, 72));
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setWordWrap(true);
        m_icons->setMovement(QListView::Static);
        break;
    case SmallIcons:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(160, 20));
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setWordWrap(false);
        break;
    case List:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize(200, 20));
        // Top-to-bottom flow with wrapping fills columns, one 200-pixel column after another.
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setWordWrap(false);
        break;
    // Details uses m_details and needs no icon setup, so m_icons keeps the settings of the last
    // icon style.
    default:
        break;
    }
    m_stack->setCurrentWidget(currentView());
    setFocusProxy(currentView());
    // Focus moves to the new page only if the old page had it, so switching styles never takes
    // focus from elsewhere.
    if (hadFocus)
        currentView()->setFocus();
}

void FileListView::setShowsTrash(bool on)
{
    // Setting the same value does nothing, including the setActive call below.
    if (on == m_showsTrash)
        return;
    const bool hadFocus = currentView()->hasFocus();
    m_showsTrash = on;
    m_trashModel->setActive(on);
    m_stack->setCurrentWidget(currentView());
    setFocusProxy(currentView());
    if (hadFocus)
        currentView()->setFocus();
}

QList<int> FileListView::selectedTrashRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_trashSelection->selectedRows(0))
        rows << i.row();
    // The indexes come back in selection order, so they are sorted to give row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListView::applyFilter()
{
    // The last argument is the negation of m_showHidden, so it is true when hidden items are to be
    // left out.
    m_model->setFilter(ListFilter(m_fileFilter, m_excludeMasks, m_hideFolders, !m_showHidden));
}

void FileListView::setFileFilter(const QString &filter)
{
    if (filter == m_fileFilter)
        return;
    m_fileFilter = filter;
    applyFilter();
    // A changed include filter or folder setting reloads the list completely with refill, while
    // setShowHidden uses refresh.
    m_model->refill();
}

void FileListView::setHideFolders(bool hide)
{
    if (hide == m_hideFolders)
        return;
    m_hideFolders = hide;
    applyFilter();
    m_model->refill();
}

void FileListView::setShowHidden(bool show)
{
    if (show == m_showHidden)
        return;
    m_showHidden = show;
    applyFilter();
    if (!m_model->folder().isEmpty()) // an empty list stays empty
        m_model->refresh();
}

void FileListView::setExcludeMasks(const QStringList &masks)
{
    // Unlike the other setters, there is no equality check and no refill here; only the model's
    // filter is replaced.
    m_excludeMasks = masks;
    applyFilter();
}

void FileListView::setGridLines(bool on)
{
    m_gridLines = on;
    // The delegates read the flag only when they paint, so both detail-style viewports are
    // repainted; the icon view has no grid delegate.
    m_details->viewport()->update();
    m_trash->viewport()->update();
}

void FileListView::setSortMode(int mode)
{
    m_model->setSortMode(mode);
    // The indicator is set straight away, and again on sortComplete.
    updateSortIndicator();
}

void FileListView::updateSortIndicator()
{
    const int mode = m_model->sortMode();
    // Section -1 hides the indicator. For a nonzero mode, -2 for example shows column 1
    // descending.
    if (mode == 0)
        m_details->header()->setSortIndicator(-1, Qt::AscendingOrder);
    else
        m_details->header()->setSortIndicator(qAbs(mode) - 1,
                                              mode > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void FileListView::refill()
{
    // The filter is applied again before refilling, so masks set through setExcludeMasks take
    // effect.
    applyFilter();
    m_model->refill();
}

int FileListView::selectedCount() const
{
    // selectedRows(0) counts only rows with every column selected, which holds for all rows here
    // because selection is by whole rows.
    return int(m_selection->selectedRows(0).size());
}

bool FileListView::isSelected(int row) const
{
    return m_selection->isRowSelected(row, {});
}

void FileListView::setSelected(int row, bool selected)
{
    // The Rows flag widens the column-0 index to the whole row.
    m_selection->select(m_model->index(row, 0),
                        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                            QItemSelectionModel::Rows);
}

void FileListView::selectOnly(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        // Sorted rows are grouped into runs; `<=` also merges duplicates. For example, {5,2,3,3,9}
        // sorts to 2,3,3,5,9 and gives the ranges 2–3, 5–5 and 9–9.
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], 0));
        i = j + 1;
    }
    // ClearAndSelect replaces the whole selection in one change; an empty list clears the
    // selection.
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<int> FileListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_selection->selectedRows(0))
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList FileListView::selectedPaths() const
{
    QStringList paths;
    for (int r : selectedRows())
        paths << m_model->fullPath(r);
    return paths;
}

int FileListView::firstSelectedRow() const
{
    const QList<int> rows = selectedRows();
    // Returns -1 when nothing is selected; otherwise the lowest selected row.
    return rows.isEmpty() ? -1 : rows.first();
}

void FileListView::selectAll()
{
    // Without rows, index(rowCount() - 1) would be invalid, so the function returns early.
    if (m_model->rowCount() == 0)
        return;
    m_selection->select(QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0)),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListView::deselectAll()
{
    // Something being selected implies at least one row, so the range below is valid.
    if (m_selection->hasSelection())
        m_selection->select(QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0)),
                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void FileListView::invertSelection()
{
    if (m_model->rowCount() == 0)
        return;
    // Toggle flips every row at once: selected rows become unselected and the rest become
    // selected.
    m_selection->select(QItemSelection(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0)),
                        QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void FileListView::setListFont(const QFont &font)
{
    // All three pages get the font, so switching style or the Trash page does not change the text
    // size.
    m_details->setFont(font);
    m_icons->setFont(font);
    m_trash->setFont(font);
}

void FileListView::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString path = m_model->fullPath(index.row());
    // Folders and files go to different signals; both carry the full path built by the model.
    if (m_model->entry(index.row()).isDir)
        Q_EMIT folderOpened(path);
    else
        Q_EMIT fileOpened(path);
}

void FileListView::showMenu(QAbstractItemView *view, const QPoint &pos)
{
    const QModelIndex idx = view->indexAt(pos);
    const QPoint global = view->viewport()->mapToGlobal(pos);
    // The items menu appears only when the clicked row is already selected. Unlike the Trash view,
    // this never changes the selection: clicking an unselected item gives the background menu.
    if (idx.isValid() && isSelected(idx.row()))
        Q_EMIT itemsMenuRequested(global);
    else
        Q_EMIT backgroundMenuRequested(global);
}

void FileListView::showMenuAtCurrent(QAbstractItemView *view)
{
    // Goes through showMenu, so the menu keys make the same items-or-background choice as a
    // right-click at that point.
    showMenu(view, menuPointOf(view));
}

bool FileListView::removesPicked(const QItemSelectionModel *selection, int first, int last)
{
    if (!selection)
        return false;
    // row() is -1 when there is no current index, which never falls inside the removed range.
    const int current = selection->currentIndex().row();
    if (current >= first && current <= last)
        return true;
    // Every row in the removed range is checked, so the cost grows with the size of the removal.
    for (int row = first; row <= last; ++row)
        if (selection->isRowSelected(row, {}))
            return true;
    return false;
}

void FileListView::pickReplacement(QItemSelectionModel *selection, QAbstractItemView *view, int first)
{
    // The item that took the removed one's place becomes current and selected (the one above
    // when the last rows went), so the keyboard goes on in the list: with nothing selected,
    // the next Delete or F2 would act on the folder shown.
    const QAbstractItemModel *model = selection->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    // The row is clamped to the new end. For example, with 10 rows and rows 8–9 removed, 8 rows
    // remain and first is 8, so row 7 is picked.
    const QModelIndex index = model->index(qMin(first, rows - 1), 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The picked item is scrolled into view so the keyboard user can see it.
    view->scrollTo(index);
}

bool FileListView::eventFilter(QObject *watched, QEvent *event)
{
    // The Trash view is checked first, so its menu keys give trashMenuRequested rather than the
    // folder's items or background menu; returning true consumes the event.
    if (watched == m_trash && isKeyboardMenuEvent(event)) {
        Q_EMIT trashMenuRequested(m_trash->viewport()->mapToGlobal(menuPointOf(m_trash)));
        return true;
    }
    if (watched == m_details || watched == m_icons || watched == m_trash) {
        auto *view = static_cast<QAbstractItemView *>(watched);
        if (isKeyboardMenuEvent(event)) {
            showMenuAtCurrent(view);
            return true;
        }
        // m_hasFocus makes entered fire once while focus moves among the three views.
        if (event->type() == QEvent::FocusIn && !m_hasFocus) {
            m_hasFocus = true;
            Q_EMIT entered();
        } else if (event->type() == QEvent::FocusOut) {
            auto *fe = static_cast<QFocusEvent *>(event);
            // Popup menus and the other view of this list do not end the list's focus.
            QWidget *to = QApplication::focusWidget();
            // Focus leaving for a popup or for another of the three views keeps m_hasFocus set, so
            // each exited matches one earlier entered.
            if (fe->reason() != Qt::PopupFocusReason && to != m_details && to != m_icons && to != m_trash) {
                m_hasFocus = false;
                Q_EMIT exited();
            }
        }
    }
    // Every other event continues to the view as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace explorer
