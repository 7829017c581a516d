#include "mapplication.h"

#include "core/base/log.h"
#include "core/base/program.h"
#include "core/billing/firmcertificate.h"
#include "core/data/companies.h"
#include "core/data/companylock.h"
#include "core/data/connections.h"
#include "core/data/recorddao.h"
#include "core/data/recordsession.h"
#include "ui/app/certificatepasswords.h"
#include "ui/app/companywindow.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"
#include "ui/dialogs/dialogopencompany.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

namespace {
// The settings file holds no keys yet; it is created so that its place is known.
void touchSettingsFile(const QSettings &settings)
{
    const QString file = settings.fileName();
    if (QFile::exists(file))
        return;
    // The folder has to be there first, since opening a file for writing does not create its
    // directories. The temporary QFile closes at once and leaves an empty file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile(file).open(QIODevice::WriteOnly);
}
} // namespace

MApplication::MApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The program is Spanish: number boxes show and take "1.234,50".
    Program::setUp();
    // Qt's own texts (the buttons of message boxes, file and print dialogs) in Spanish too.
    Program::loadQtTexts();
    m_dataFolder = Companies::dataFolder();
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    QDir().mkpath(m_dataFolder);
    m_settings = new QSettings(applicationName(), QStringLiteral("settings"));
    touchSettingsFile(*m_settings);
    m_passwords = new ServerPasswords(m_settings);
    m_session = new RecordSession(this);
    usePasswordDialogs();
    m_certificatePasswords = new CertificatePasswords(m_settings);
    m_certificatePasswords->install();
    // A company another program is writing in opens at once, to read (see openCompany).
    Companies::setOpensBusyToRead(true);
    initDB();
}

void MApplication::usePasswordDialogs()
{
    // The function keeps this pointer, not `this`, so it must not outlive m_passwords; the
    // destructor replaces it before deleting the object.
    ServerPasswords *passwords = m_passwords;
    Companies::setPasswordSource(
        [passwords](const CompanyEntry &company, const QString &problem, QString *password) {
            return passwords->ask(company, problem, password);
        });
}

MApplication::~MApplication()
{
    m_session->end();
    Companies::close();
    Companies::closeMaster();
    Companies::setPasswordSource({});
    delete m_passwords;
    FirmCertificate::setPasswordSource({});
    delete m_certificatePasswords;
    delete m_settings;
}

MApplication *MApplication::instance()
{
    return static_cast<MApplication *>(QCoreApplication::instance());
}

QSqlDatabase MApplication::EnterpriseList() const
{
    // QSqlDatabase is a handle: the copy returned uses the same connection, not a new one.
    return Connections::master();
}

QSqlDatabase MApplication::Enterprise() const
{
    return Connections::company();
}

void MApplication::initDB()
{
    Companies::openMaster();
}

QVector<CompanyEntry> MApplication::registeredCompanies(bool *ok) const
{
    return Companies::registered(ok);
}

// True means start-up can go on, which is not the same as the list being complete: declining to
// add unlisted companies, or failing to add them, still gives true.
bool MApplication::settleMasterList()
{
    const QString title = tr("Lista de empresas");
    const MasterCheck check = Companies::checkMaster();
    // The names found, joined by commas for the questions below. It reads `check` by reference, so
    // it is only good inside this method.
    auto names = [&check] {
        QStringList some;
        for (const CompanyEntry &c : check.found)
            some << c.name;
        return some.join(QStringLiteral(", "));
    };
    switch (check.state) {
    case MasterCheck::Fine:
        return true;
    case MasterCheck::Failed:
        Prompts::warning(nullptr, title, check.problem);
        return false;
    case MasterCheck::Damaged: {
        // The name announced to the user, such as "ENTERPRISES.db.damaged-2027-03-05". The name
        // really used comes back in `keptAs`, and the closing message shows that one.
        const QString aside =
            QStringLiteral("ENTERPRISES.db.damaged-") + QDate::currentDate().toString(Qt::ISODate);
        const QString offer =
            check.found.isEmpty()
                ? tr("¿Hacer una lista nueva? La carpeta de datos no tiene empresas que poner en "
                     "ella.")
                : tr("¿Rehacerla con las empresas de la carpeta de datos (%1)?").arg(names());
        if (Prompts::ask(nullptr, {QMessageBox::Warning, title, check.problem,
                                   offer + QLatin1Char('\n') +
                                       tr("La lista dañada se guarda aparte como «%1».").arg(aside),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}) !=
            QMessageBox::Yes) {
            Prompts::information(nullptr, title,
                                 tr("No se ha tocado la lista dañada. Sin lista de empresas no se "
                                    "puede abrir ninguna; vuelva a abrir cuadrix para rehacerla."));
            return false;
        }
        QString keptAs;
        QString why;
        // `why` is only shown on failure, and start-up then stops without a list.
        if (!Companies::rebuildMaster(check.found, &keptAs, &why)) {
            Prompts::warning(nullptr, title, why);
            return false;
        }
        // One company reads "una empresa", three read "3 empresas". Both texts go into a single
        // arg() call, so a "%" sequence inside one of them is not taken for a place to fill.
        Prompts::information(nullptr, title,
                             tr("La lista de empresas se ha rehecho con %1. La lista dañada está "
                                "en «%2».")
                                 .arg(check.found.size() == 1
                                          ? tr("una empresa")
                                          : tr("%1 empresas").arg(check.found.size()),
                                      keptAs));
        return true;
    }
    case MasterCheck::Unlisted: {
        // Any answer but Yes leaves the list as it is, and the companies already in it can still
        // be opened.
        if (Prompts::ask(nullptr, {QMessageBox::Question, title, check.problem,
                                   tr("¿Añadirlas a la lista? %1").arg(names()),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}) !=
            QMessageBox::Yes)
            return true;
        QString why;
        // A failed addition is told but does not block the start.
        if (!Companies::addToMaster(check.found, &why))
            Prompts::warning(nullptr, title, why);
        return true;
    }
    }
    return true;
}

void MApplication::listCompanies()
{
    if (!settleMasterList())
        return;
    bool ok = false;
    const QVector<CompanyEntry> companies = registeredCompanies(&ok);
    if (!ok)
        return;
    // With none listed yet, too: a new company, or one already on a server.
    auto *dialog = new dialogOpenCompany(nullptr);
    for (const CompanyEntry &company : companies)
        dialog->setData(company);
    dialog->exec();
}

QString MApplication::companyDatabasePath(const QString &name) const
{
    // No separator is put after the folder, so m_dataFolder has to end with one. "Obra" gives
    // "Obra/Obra.db" inside it.
    return m_dataFolder + name + QLatin1Char('/') + name + QStringLiteral(".db");
}

bool MApplication::openCompany(const QString &name, QString *why)
{
    // The documents of the company open till now go first, each asked about: they were read
    // from it, and saving one would write it into the other.
    const QString previous = Connections::companyName();
    if (m_window && !previous.isEmpty() && previous != name && !m_window->closeDocuments()) {
        if (why)
            *why = tr("Siguen abiertos documentos de «%1» con cambios sin guardar.")
                       .arg(Companies::registeredName(previous));
        return false;
    }
    // The event log of the company left says the program stopped working on it; should the
    // other one not open, it starts again on it.
    const bool wasWorking = m_session->isActive();
    m_session->end();
    const bool opened = Companies::open(name, why);
    m_passwords->settle(opened);
    if (!opened) {
        QString problem;
        if (wasWorking && !m_session->begin(previous, &problem))
            qCWarning(lcUi).noquote() << "MApplication::openCompany error:" << problem;
        return false;
    }
    delete m_lockWatch; // what waited for the previous company's lock
    const bool readOnly = Connections::companyReadOnly();
    const bool busy = Connections::companyBusy();
    // The event log says the program started on the company (a read-only one keeps no log),
    // after the copy it was put back from, if it was; the summary follows while it works.
    // While another program holds the company's write lock the events wait for it, and the
    // window goes on meanwhile.
    auto started = [this, name] {
        QString problem;
        if (!m_session->begin(name, &problem))
            qCWarning(lcUi).noquote() << "MApplication::openCompany error:" << problem;
    };
    if (!readOnly) {
        if (busy || CompanyLock::heldByOther(Connections::company())) {
            m_lockWatch = new CompanyLockWatch(started, m_lockPoll, this);
            connect(m_lockWatch, &CompanyLockWatch::freed, this, [this, busy] {
                if (busy && m_window) {
                    m_window->setCompanyBusy(false);
                    m_window->sendRecords();
                }
            });
        } else {
            started();
        }
    }
    if (m_window) {
        m_window->setCompany(Companies::registeredName(name), readOnly);
        if (busy)
            m_window->setCompanyBusy(true);
        else
            m_window->sendRecords();
    }
    if (readOnly) {
        CompanyEntry entry;
        const bool onServer = Companies::entryOf(name, &entry) && entry.onServer();
        Prompts::information(
            m_window ? m_window->widget() : nullptr, tr("Solo lectura"),
            onServer ? tr("Su usuario del servidor («%1») solo puede leer esta empresa: puede "
                          "consultarla e imprimir, pero no guardar cambios.")
                           .arg(entry.server.user)
                     : tr("El archivo de esta empresa solo se puede leer: puede consultarla e "
                          "imprimir, pero no guardar cambios."));
    }
    // What a program that ended without saving left is offered back; from now on the open
    // documents' unsaved changes are kept.
    if (m_window)
        m_window->beginAutosave(name);
    return true;
}

void MApplication::closeCompany()
{
    delete m_lockWatch;
    m_session->end();
    Companies::close();
    if (m_window)
        m_window->leaveCompany();
}
