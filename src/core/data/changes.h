#pragma once

#include <QObject>
#include <QSqlDriver>

class QSqlDatabase;
class Statement;

// Tells the lists when records of the open company changed, so they refresh themselves. The
// data-access classes announce their writes here after a successful write, never their
// callers; a write inside a transaction is announced once the outermost one commits, and not
// at all when it is rolled back. For a company on a server each kind is also a channel the
// other users hear (NOTIFY cuadrix_budgets, cuadrix_elements, cuadrix_thirds,
// cuadrix_invoices, sent after the commit); `listen` subscribes to them through
// QSqlDriver::subscribeToNotification and turns what arrives into the same signals.
class Changes : public QObject
{
    Q_OBJECT
public:
    enum Kind { Budgets, Elements, Thirds, Invoices };

    static Changes *instance();

    // Runs the write and, when it succeeds, announces that records of `kind` changed. Its result.
    static bool written(Statement &write, Kind kind);
    // Announces that records of `kind` changed, once the outermost transaction commits. A
    // company on a server is told too, so the other users' lists hear of it.
    static void announce(Kind kind);

    // Listens on a server connection for what the other users' programs announce, and tells it
    // as this program's own changes. Nothing for a file (another program on it is not heard;
    // its lists refresh on "Actualizar"). A connection opened again listens again.
    static void listen(const QSqlDatabase &db);

signals:
    void budgetsChanged();
    void elementsChanged();
    void thirdsChanged();
    void invoicesChanged();

private:
    Changes() = default;
    void heard(const QString &name, QSqlDriver::NotificationSource source);
    void tell(Kind kind);
};
