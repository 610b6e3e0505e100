/*
 * Shows a properties window for one or more paths: name, type, location, size and contents, plus
 * times, owner, group and a permission grid for a single item that lstat can read. Everything
 * comes from lstat at once except folder totals, which a CountTreeJob collects on a worker through
 * a JobRunner. Its progress hook posts partial totals back to the GUI thread, where showTotals
 * writes them. The nine check boxes map one to one onto ModeBits: updateModeText previews the
 * resulting mode, and accept() applies it with chmod. The window deletes itself on close.
 */
#include "fileops/ui/propertiesdialog.h"

#include "core/fs/pathcodec.h"
#include "core/fs/pathinfo.h"
#include "core/fs/pathparts.h"
#include "core/job/jobrunner.h"
#include "core/text/errnotext.h"
#include "core/text/utility.h"
#include "widgets/appmessagebox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

// The order matches the check boxes and the letters "rwxrwxrwx": index r * 3 + c, with rows owner,
// group, others and columns read, write, execute.
constexpr quint32 ModeBits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                 S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};

QString timeText(const struct timespec &ts)
{
    // Nanoseconds are cut to whole milliseconds, so tv_nsec 999,500,000 shows as 999 ms.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    return QLocale().toString(t, QLocale::LongFormat);
}

QString linkTarget(const QByteArray &path)
{
    QByteArray buf(4096, '\0');
    // readlink writes no terminator, so only the first n bytes are decoded. A failure gives an
    // empty string.
    const ssize_t n = ::readlink(path.constData(), buf.data(), size_t(buf.size()));
    return n < 0 ? QString() : core::decodePath(buf.left(n));
}

// The type by the name, and by the first bytes where the name says nothing.
QMimeType mimeTypeOf(const QString &path)
{
    QByteArray head;
    // O_NONBLOCK keeps the open from waiting on a FIFO. If the file cannot be opened or read, head
    // stays empty and only the name decides the type.
    const int fd = ::open(core::encodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        head.resize(4096);
        const ssize_t n = ::read(fd, head.data(), size_t(head.size()));
        head.resize(n > 0 ? n : 0);
        ::close(fd);
    }
    return QMimeDatabase().mimeTypeForFileNameAndData(core::fileNameOf(path), head);
}

QString userName(uid_t uid)
{
    // uid 0 with a passwd entry gives "root (0)"; a uid without an entry gives just the number.
    if (const passwd *pw = ::getpwuid(uid))
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    if (const group *gr = ::getgrgid(gid))
        return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(gr->gr_name)).arg(gid);
    return QString::number(gid);
}

QString modeString(quint32 mode)
{
    QString s;
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (mode & ModeBits[i]) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    // Mode 0100644 gives "rw-r--r-- (0644)". The 07777 mask keeps the setuid, setgid and sticky
    // bits in the octal part and drops the file type.
    return s + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace

QString PropertiesDialog::sizeText(qint64 bytes)
{
    const QLocale l;
    if (bytes < 1024)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(l.toString(bytes));
    return QStringLiteral("%1 (%2 bytes)").arg(l.formattedDataSize(bytes), l.toString(bytes));
}

PropertiesDialog::PropertiesDialog(const QStringList &paths, QWidget *parent)
    : QDialog(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("PropertiesDialog"));
    // The dialog frees itself when closed, so the pointer that showFor returns is valid only while
    // the window is open.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    top->addLayout(form);
    auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        return l;
    };
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setReadOnly(true);
    lblType = label("lblType");
    lblLocation = label("lblLocation");
    lblSize = label("lblSize");
    lblContains = label("lblContains");
    lblModified = label("lblModified");
    lblAccessed = label("lblAccessed");
    lblChanged = label("lblChanged");
    lblOwner = label("lblOwner");
    lblGroup = label("lblGroup");
    lblMode = label("lblMode");
    form->addRow(QStringLiteral("Name:"), txtName);
    form->addRow(QStringLiteral("Type:"), lblType);
    form->addRow(QStringLiteral("Location:"), lblLocation);
    form->addRow(QStringLiteral("Size:"), lblSize);
    form->addRow(QStringLiteral("Contains:"), lblContains);

    struct stat st
    {
    };
    const bool single = paths.size() == 1;
    const QString first = paths.value(0);
    // lstat describes a link itself rather than its target. Only the first path is examined; for
    // several items, st matters only through statOk.
    const bool statOk = ::lstat(core::encodePath(first).constData(), &st) == 0;
    lblLocation->setText(core::displayName(core::folderOf(first)));
    bool anyFolder = false;
    if (single) {
        // When core::fileNameOf gives nothing, the whole path is used as the name.
        const QString name = core::fileNameOf(first).isEmpty() ? first : core::fileNameOf(first);
        setWindowTitle(QStringLiteral("%1 Properties").arg(core::displayName(name)));
        txtName->setText(core::displayName(name));
        QString type;
        if (!statOk) {
            // When lstat fails, its error text takes the place of the type.
            type = core::errnoText(errno);
        } else if (S_ISLNK(st.st_mode)) {
            const QString target = linkTarget(core::encodePath(first));
            // An empty target is replaced with the text of errno.
            type = QStringLiteral("Link to %1")
                       .arg(core::displayName(target.isEmpty() ? core::errnoText(errno) : target));
        } else if (S_ISDIR(st.st_mode)) {
            type = QStringLiteral("Folder");
            anyFolder = true;
        } else {
            const QMimeType mt = mimeTypeOf(first);
            type = QStringLiteral("%1 (%2)").arg(mt.comment(), mt.name());
        }
        lblType->setText(type);
        if (statOk) {
            form->addRow(QStringLiteral("Modified:"), lblModified);
            form->addRow(QStringLiteral("Accessed:"), lblAccessed);
            form->addRow(QStringLiteral("Changed:"), lblChanged);
            form->addRow(QStringLiteral("Owner:"), lblOwner);
            form->addRow(QStringLiteral("Group:"), lblGroup);
            lblModified->setText(timeText(st.st_mtim));
            lblAccessed->setText(timeText(st.st_atim));
            lblChanged->setText(timeText(st.st_ctim));
            lblOwner->setText(userName(st.st_uid));
            lblGroup->setText(groupName(st.st_gid));
            m_mode = st.st_mode;
            // Only the owner or root may edit the mode, and never for a link, because chmod
            // follows links and would change the target instead.
            m_modeEditable = !S_ISLNK(st.st_mode) && (::getuid() == st.st_uid || ::getuid() == 0);
        }
    } else {
        setWindowTitle(QStringLiteral("%1 Items Properties").arg(paths.size()));
        txtName->setText(QStringLiteral("%1 items").arg(paths.size()));
        lblType->setText(QStringLiteral("Several items"));
        for (const QString &p : paths)
            anyFolder = anyFolder || core::pathInfo(p).isDir;
    }

    if (single && statOk) {
        auto *box = new QGroupBox(QStringLiteral("Permissions"), this);
        auto *grid = new QGridLayout(box);
        const char *who[] = {"Owner", "Group", "Others"};
        const char *what[] = {"Read", "Write", "Execute"};
        const char *names[] = {"chkOwnerRead",  "chkOwnerWrite",  "chkOwnerExecute",
                               "chkGroupRead",  "chkGroupWrite",  "chkGroupExecute",
                               "chkOthersRead", "chkOthersWrite", "chkOthersExecute"};
        for (int c = 0; c < 3; ++c)
            grid->addWidget(new QLabel(QLatin1String(what[c]), box), 0, c + 1);
        for (int r = 0; r < 3; ++r) {
            grid->addWidget(new QLabel(QLatin1String(who[r]), box), r + 1, 0);
            for (int c = 0; c < 3; ++c) {
                QCheckBox *cb = new QCheckBox(box);
                cb->setObjectName(QLatin1String(names[r * 3 + c]));
                cb->setChecked(m_mode & ModeBits[r * 3 + c]);
                cb->setEnabled(m_modeEditable);
                connect(cb, &QCheckBox::toggled, this, &PropertiesDialog::updateModeText);
                chkMode[r * 3 + c] = cb;
                grid->addWidget(cb, r + 1, c + 1);
            }
        }
        grid->addWidget(lblMode, 4, 0, 1, 4);
        top->addWidget(box);
        // Sets the label once for the initial mode; after that, every toggled box updates it.
        updateModeText();
    } else {
        lblMode->hide();
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PropertiesDialog::reject);

    // Three cases follow. A single non-folder takes its size from lstat. Several items with no
    // folder are totalled here on this thread. A single folder, or several items with a folder
    // among them, go to the worker. A single item whose lstat failed gets none of these.
    if (single && statOk && !S_ISDIR(st.st_mode)) {
        lblSize->setText(sizeText(st.st_size));
        lblContains->hide();
        // The form's own caption is hidden too, or "Contains:" would stay without a value.
        form->labelForField(lblContains)->hide();
    } else if (!anyFolder && !single) {
        // The flag handed to CountTree stays false, and the count runs on this thread because no
        // selected item is a folder.
        std::atomic<bool> never{false};
        showTotals(CountTree(paths, never));
    } else if (statOk || !single) {
        // A folder's total comes from a walk of its tree, off the user interface thread.
        m_counting = true;
        lblSize->setText(QStringLiteral("Counting..."));
        QPointer<PropertiesDialog> self(this);
        auto job = std::make_unique<CountTreeJob>(paths);
        // The hook runs on the worker. It posts to the application object, and the QPointer and
        // m_counting checks drop any update that arrives after the dialog is gone or the count has
        // completed.
        job->setProgressHook([self](const TreeTotals &t) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, t] {
                    if (self && self->m_counting)
                        self->showTotals(t);
                },
                Qt::QueuedConnection);
        });
        m_count = std::make_unique<core::JobRunner>(std::move(job), [](CountTreeJob &j) { j.run(); });
        // The final totals are shown unless the job was cancelled.
        connect(m_count.get(), &core::JobRunner::ended, this, [this] {
            auto &j = static_cast<CountTreeJob &>(m_count->job());
            if (j.state() != core::Job::Cancelled)
                showTotals(j.totals());
        });
        m_count->start();
    }
}

PropertiesDialog::~PropertiesDialog()
{
    // The reset runs in the destructor body, while the labels that showTotals writes are still
    // alive.
    m_count.reset(); // cancelled and waited for
}

PropertiesDialog *PropertiesDialog::showFor(const QStringList &paths, QWidget *parent)
{
    auto *d = new PropertiesDialog(paths, parent);
    d->show();
    return d;
}

void PropertiesDialog::showTotals(const TreeTotals &t)
{
    // The items themselves are not part of what they contain.
    qint64 folders = t.folders;
    for (const QString &p : m_paths)
        if (const core::PathInfo info = core::pathInfo(p); info.isDir && !info.isLink)
            --folders;
    // What could not be read makes the figures lower bounds, and the window says so.
    lblSize->setText((t.unreadable > 0 ? QStringLiteral("At least ") : QString()) + sizeText(t.bytes) +
                     (t.complete ? QString() : QStringLiteral(" (counting...)")));
    lblContains->setText(
        QStringLiteral("%1 files, %2 folders")
            .arg(QLocale().toString(t.files), QLocale().toString(qMax<qint64>(folders, 0))) +
        (t.unreadable > 0
             ? QStringLiteral("; %1 item(s) could not be read").arg(QLocale().toString(t.unreadable))
             : QString()));
    // countFinished is emitted once. m_counting turns false on the first complete totals, so later
    // calls emit nothing and queued hook updates are dropped.
    if (t.complete && m_counting) {
        m_counting = false;
        Q_EMIT countFinished();
    }
}

void PropertiesDialog::updateModeText()
{
    // Keeps the type and special bits of m_mode and rebuilds only the nine permission bits from
    // the boxes. The null check covers a grid that was never built.
    quint32 mode = m_mode & ~0777u;
    for (int i = 0; i < 9; ++i)
        if (chkMode[i] && chkMode[i]->isChecked())
            mode |= ModeBits[i];
    lblMode->setText(modeString(mode));
}

void PropertiesDialog::accept()
{
    if (m_modeEditable && m_paths.size() == 1) {
        // Only the setuid, setgid and sticky bits carry over, since chmod takes no type bits.
        // chmod is skipped when nothing changed; clearing Others Read on 0644 gives 0640 and a
        // single call.
        quint32 mode = m_mode & 07000u;
        for (int i = 0; i < 9; ++i)
            if (chkMode[i]->isChecked())
                mode |= ModeBits[i];
        if (mode != (m_mode & 07777u) &&
            ::chmod(core::encodePath(m_paths.first()).constData(), mode_t(mode)) != 0) {
            widgets::AppMessageBox(QStringLiteral("Unable to change the permissions of \"%1\": %2")
                                       .arg(core::displayName(m_paths.first()), core::errnoText(errno)),
                                   QStringLiteral("Error"), core::MbIconWarning | core::MbOk);
            // Returning without QDialog::accept keeps the window open with its boxes as they are.
            return;
        }
    }
    QDialog::accept();
}

} // namespace fileops
