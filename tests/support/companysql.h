#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace cuadrix::test {

// Statements of a test on the open company's database, as someone with the file in their
// hands writes them: behind the program's back, through no data-access class.

// Runs `sql`; false when it fails, its error in `error`, or logged as a warning when there
// is none to take it.
bool exec(const QString &sql, QString *error = nullptr);
// Every row `sql` reads, each as its columns' values; none when it fails.
QList<QVariantList> rows(const QString &sql);
// The first column of the first row `sql` reads; null when there is none.
QVariant scalar(const QString &sql);

} // namespace cuadrix::test
