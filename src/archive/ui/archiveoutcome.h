#pragma once
// The one message at the end of an archive run that skipped or failed items, in the shape of
// the file operations' own: how many were not done, then the first few reasons.
#include <QString>
#include <QStringList>

namespace archive {

// "Zipping ended, but 2 items were not done:" and the first messages (`verb`: "Zipping").
QString outcomeText(const QString &verb, qint64 failures, const QStringList &messages);

} // namespace archive
