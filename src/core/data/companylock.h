#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <functional>

// The company's write lock (Dialect::begin) asked for without waiting for it. Opening a company
// whose lock another program holds does not wait: a file is opened only to read
// (Connections::companyBusy) and what must be written at the start waits for the lock in a
// CompanyLockWatch, so the window is never frozen for the lock's wait.
//
// That is so when Companies::setOpensBusyToRead(true) was called (the window's application
// does; the command line does not, and its writes wait their turn): Companies::open then opens
// a busy file with QSQLITE_OPEN_READONLY and sets Connections::companyBusy, so a write is
// refused at once and DatabaseErrors::lastCause says the company is busy and open only to read;
// a busy file that needs an upgrade is refused at once. The application begins the company's
// RecordSession at once or, while the lock is held (a server's too), through a CompanyLockWatch
// asking every second, and titles the window busy meanwhile.
namespace CompanyLock {

// Whether another connection holds the write lock of the company on `db` now. A file is asked on
// a connection of its own that does not wait (BEGIN IMMEDIATE, rolled back at once); a server on
// `db`'s own session (pg_try_advisory_lock, let go at once). False when the lock is free or the
// question could not be asked (a file that cannot be written says so when written).
bool heldByOther(const QSqlDatabase &db);

} // namespace CompanyLock

// Waits for the open company's write lock while another program holds it: every `interval`
// milliseconds it asks (never while a statement of this program holds the company's file open,
// and without waiting), and once the lock is free it makes the company writable
// (Companies::becomeWritable), runs `whenFree` (what was waiting: the start event) and emits
// freed(), once. It stops without doing any of it when another company is opened or the company
// is closed.
class CompanyLockWatch : public QObject
{
    Q_OBJECT
public:
    explicit CompanyLockWatch(std::function<void()> whenFree, int interval = 1000,
                              QObject *parent = nullptr);

    bool isWaiting() const { return m_timer.isActive(); }
    // Asks once now, as a tick of the timer does; true when the lock was free.
    bool check();

signals:
    void freed();

private:
    QString m_company; // the connection of the company being waited for
    std::function<void()> m_whenFree;
    QTimer m_timer;
};
