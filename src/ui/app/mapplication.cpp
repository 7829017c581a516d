#include "mapplication.h"

#include "core/app/program.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/workspace/mainwindow.h"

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
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile(file).open(QIODevice::WriteOnly);
}
} // namespace

MApplication::MApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The program is Spanish: number boxes show and take "1.234,50".
    Program::setUp();
    // Qt's own texts (the buttons of message boxes, file and print dialogs) in Spanish too.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    m_dataFolder = Companies::dataFolder();
    m_configFolder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    QDir().mkpath(m_dataFolder);
    m_settings = new QSettings(applicationName(), QStringLiteral("settings"));
    touchSettingsFile(*m_settings);
    initDB();
}

MApplication::~MApplication()
{
    Companies::close();
    Companies::closeMaster();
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
    Companies::openMaster();
}

QVector<CompanyEntry> MApplication::registeredCompanies(bool *ok) const
{
    return Companies::registered(ok);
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

QString MApplication::companyDatabasePath(const QString &name) const
{
    return m_dataFolder + name + QLatin1Char('/') + name + QStringLiteral(".db");
}

bool MApplication::openCompany(const QString &name, QString *why)
{
    if (!Companies::open(name, why))
        return false;
    if (m_mainWindow)
        m_mainWindow->setCompany(Companies::registeredName(name));
    return true;
}

void MApplication::closeCompany()
{
    Companies::close();
}
