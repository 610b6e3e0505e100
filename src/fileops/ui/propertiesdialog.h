#pragma once
// The properties of one or more items: name, type, location, size (a folder's total is
// counted in the background), times, owner and group, and the permissions, which can be
// changed where the user owns the item.
#include "fileops/engine/treetotals.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
namespace core {
class JobRunner;
}

namespace fileops {

class PropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PropertiesDialog(const QStringList &paths, QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    // Shows a dialog for `paths` and returns at once; it deletes itself when closed.
    static PropertiesDialog *showFor(const QStringList &paths, QWidget *parent = nullptr);

    static QString sizeText(qint64 bytes);

    bool isCounting() const { return m_counting; }
    // The count of a folder's total while it runs (it ends, cancelled, with the dialog); else none.
    core::JobRunner *countRunner() const { return m_count.get(); }

    QLineEdit *txtName = nullptr;
    QLabel *lblType = nullptr, *lblLocation = nullptr, *lblSize = nullptr, *lblContains = nullptr,
           *lblModified = nullptr, *lblAccessed = nullptr, *lblChanged = nullptr, *lblOwner = nullptr,
           *lblGroup = nullptr, *lblMode = nullptr;
    // Read, write, execute for owner, group and others.
    QCheckBox *chkMode[9] = {};

public slots:
    void accept() override; // applies changed permissions

Q_SIGNALS:
    void countFinished();

private:
    void showTotals(const TreeTotals &t);
    void updateModeText();

    QStringList m_paths;
    quint32 m_mode = 0;
    bool m_modeEditable = false;
    bool m_counting = false;
    std::unique_ptr<core::JobRunner> m_count;
};

} // namespace fileops
