#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The events of the program's work on the open company, in its event log: the start (list
// L2E's 01, "started working as NO VERI*FACTU"; under VERI*FACTU, which keeps the log of its
// own accord, a 90 that says so), a copy of the company put back ("Buscar el archivo…", 07),
// the summary of the events every RecordDAO::summaryInterval while it works on it (10), and the
// end (02, or a 90).
//
// The application owns one. It begins once the company is opened to write (at once, or when
// its write lock is free: CompanyLockWatch) and ends before the company closes, before another
// opens, and when the program ends; after a failed open of another company it begins again on
// the one kept. A copy put back ("Buscar el archivo…", Companies::restoreFile) is noted beside
// the database as "<file>.restaurada" (the copy's path and the moment) before the copy is
// written, and the note stays until its event (07) is written here.
class RecordSession : public QObject
{
    Q_OBJECT
public:
    explicit RecordSession(QObject *parent = nullptr);

    // The company `dbName` was just opened to write: the copy it was put back from, when it
    // was, then the start, then the summary when due; from then on the summary is looked at
    // every `poll` milliseconds. False, with `problem`, when an event could not be written.
    bool begin(const QString &dbName, QString *problem);
    // The program stops working on the company (before it is closed): the end, once.
    void end();
    bool isActive() const { return m_active; }
    // How often the summary is looked at (ten minutes unless set).
    void setPoll(int milliseconds);

    // The start's and the end's event types and details under the open company's mode.
    static QString startType();
    static QString endType();
    static QString startDetail();
    static QString endDetail();

signals:
    // A summary was written.
    void summarized();

private:
    void poll();
    QTimer m_timer;
    bool m_active = false;
};
