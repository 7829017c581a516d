#include "mapplication.h"

#include "core/data/connections.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/workspace/mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTranslator>

QString withTrailingSeparator(const QString &path)
{
    QString result = path;
    while (result.endsWith(QLatin1Char('/')) && result.size() > 1)
        result.chop(1);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

namespace {
// The settings file holds no keys yet; it is created so that its place is known.
void touchSettingsFile(const QSettings &settings)
{
    const QString file = settings.fileName();
    if (QFile::exists(file))
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile(file).open(QIODevice::WriteOnly);
}

void removeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

MApplication::MApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The program is Spanish: number boxes show and take "1.234,50".
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Qt's own texts (the buttons of message boxes, file and print dialogs) in Spanish too.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    m_dataFolder = withTrailingSeparator(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    QDir().mkpath(m_dataFolder);
    m_settings = new QSettings(applicationName(), QStringLiteral("settings"));
    touchSettingsFile(*m_settings);
    initDB();
}

MApplication::~MApplication()
{
    const QString company = Connections::companyName();
    if (!company.isEmpty()) {
        Connections::clearCompany();
        removeConnection(company);
    }
    if (QSqlDatabase::contains(Connections::masterName))
        removeConnection(Connections::masterName);
    delete m_settings;
}

MApplication *MApplication::instance()
{
    return static_cast<MApplication *>(QCoreApplication::instance());
}

QSqlDatabase MApplication::EnterpriseList() const
{
    return Connections::master();
}

QSqlDatabase MApplication::Enterprise() const
{
    return Connections::company();
}

void MApplication::initDB()
{
    if (!Connections::driverAvailable())
        return;
    QSqlDatabase db = QSqlDatabase::contains(Connections::masterName)
                          ? QSqlDatabase::database(Connections::masterName, false)
                          : QSqlDatabase::addDatabase(Connections::driverName,
                                                      Connections::masterName);
    db.setDatabaseName(m_dataFolder + QStringLiteral("ENTERPRISES.db"));
    if (!db.open())
        return;
    if (Schema::initMaster(db))
        db.close();
}

QVector<CompanyEntry> MApplication::registeredCompanies(bool *ok) const
{
    QVector<CompanyEntry> companies;
    Statement s(Connections::master(), "SELECT * FROM ENTERPRISES;", queryErrorLabel);
    const bool read = s.exec();
    if (ok)
        *ok = read;
    if (!read)
        return companies;
    while (s.next())
        companies.append({s.value(0).toString(), s.value(1).toString(), s.value(2).toString(),
                          s.value(3).toString()});
    return companies;
}

void MApplication::listCompanies()
{
    bool ok = false;
    const QVector<CompanyEntry> companies = registeredCompanies(&ok);
    if (!ok)
        return;
    if (companies.isEmpty()) {
        auto *dialog = new dialogCreateEnterprise(nullptr);
        dialog->exec();
        return;
    }
    auto *dialog = new dialogOpenCompany(nullptr);
    for (const CompanyEntry &company : companies)
        dialog->setData(company.name, company.cif, company.path, company.dbName);
    dialog->exec();
}

QString MApplication::companyTitle(const QString &dbName) const
{
    Statement s(Connections::master(), "SELECT NAME FROM ENTERPRISES WHERE DBNAME = :DBNAME",
                queryErrorLabel);
    if (s.bind(":DBNAME", dbName).exec() && s.next())
        return s.value(0).toString();
    return dbName;
}

QString MApplication::companyDatabasePath(const QString &name) const
{
    return m_dataFolder + name + QLatin1Char('/') + name + QStringLiteral(".db");
}

bool MApplication::openCompany(const QString &name)
{
    if (name.isEmpty() || !Connections::driverAvailable())
        return false;
    const QString path = companyDatabasePath(name);
    // Opening a missing file would create an empty database in its place.
    if (!QFileInfo(path).isFile()) {
        qDebug().noquote() << "No existe la base de datos de la empresa:" << path;
        return false;
    }

    const bool reopening = (name == Connections::companyName());
    if (!reopening && QSqlDatabase::contains(name))
        removeConnection(name);
    QSqlDatabase db = reopening ? QSqlDatabase::database(name, false)
                                : QSqlDatabase::addDatabase(Connections::driverName, name);
    db.setDatabaseName(path);
    bool usable = db.open();
    if (usable) {
        // SQLite opens any file; the first read tells whether it is a database.
        QSqlQuery probe(db);
        usable = probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!usable)
            logFailure(queryErrorLabel, probe.lastError().text());
    }
    db.close();
    if (!usable) {
        db = QSqlDatabase();
        if (!reopening)
            QSqlDatabase::removeDatabase(name);
        return false;
    }

    const QString previous = Connections::companyName();
    Connections::setCompany(name);
    if (!previous.isEmpty() && previous != name)
        removeConnection(previous);
    if (m_mainWindow)
        m_mainWindow->setCompany(companyTitle(name));
    return true;
}

void MApplication::closeCompany()
{
    const QString name = Connections::companyName();
    if (name.isEmpty())
        return;
    Connections::clearCompany();
    removeConnection(name);
}
