/*
 * Brackets the work on one company between a start and an end event, with the summary looked at on
 * a timer in between. begin first ends any session still active; end and poll do nothing while
 * m_active is false. A failed event stops begin and goes back to its caller, while end and poll
 * only log theirs.
 */
#include "recordsession.h"

#include "companies.h"
#include "invoicingmodedao.h"
#include "recorddao.h"
#include "statement.h"

#include "core/base/log.h"
#include "core/billing/invoicingmode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordSession", sourceText);
}

bool noVerifactu()
{
    return InvoicingModeDAO::current() == InvoicingMode::Mode::NoVerifactu;
}
} // namespace

RecordSession::RecordSession(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(10 * 60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &RecordSession::poll);
}

QString RecordSession::startType()
{
    return QLatin1String(noVerifactu() ? Records::eventStarted : Records::eventOther);
}

QString RecordSession::endType()
{
    return QLatin1String(noVerifactu() ? Records::eventEnded : Records::eventOther);
}

QString RecordSession::startDetail()
{
    return noVerifactu() ? QString() : text("Inicio del funcionamiento como VERI*FACTU.");
}

// Outside NO VERI*FACTU start and end share one event type, so this text tells them apart.
QString RecordSession::endDetail()
{
    return noVerifactu() ? QString() : text("Fin del funcionamiento como VERI*FACTU.");
}

bool RecordSession::begin(const QString &dbName, QString *problem)
{
    end();
    QString file;
    QDateTime at;
    if (Companies::restoredFrom(dbName, &file, &at)) {
        const QString detail = text("Empresa puesta desde la copia «%1» el %2.")
                                   .arg(QDir::toNativeSeparators(file),
                                        at.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        // Written before the note is dropped: if it fails, the note stays for the next begin.
        if (!RecordDAO::appendEvent(Records::eventRestored, detail, problem))
            return false;
        if (!Companies::forgetRestore(dbName))
            qCWarning(lcSql).noquote() << "RecordSession::begin error: no se puede quitar la "
                                          "nota de la copia puesta de"
                                       << dbName;
    }
    if (!RecordDAO::appendEvent(startType(), startDetail(), problem))
        return false;
    // Set only once the start is written, so a failed begin leaves no end event to come.
    m_active = true;
    m_timer.start();
    poll();
    return true;
}

void RecordSession::end()
{
    if (!m_active)
        return;
    // Cleared before the append, so a failed end event is not tried again.
    m_active = false;
    m_timer.stop();
    QString problem;
    if (!RecordDAO::appendEvent(endType(), endDetail(), &problem))
        logFailure(QStringLiteral("RecordSession::end error:"), problem);
}

void RecordSession::setPoll(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void RecordSession::poll()
{
    if (!m_active)
        return;
    QString problem;
    bool written = false;
    // True with `written` still false means nothing was due; after a failure the next tick tries
    // again.
    if (!RecordDAO::summarizeIfDue(QDateTime::currentDateTime(), &problem, &written))
        logFailure(QStringLiteral("RecordSession::poll error:"), problem);
    else if (written)
        emit summarized();
}
