#pragma once

#include <QApplication>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class MainWindow;
class QSettings;

// One row of the master list of companies.
struct CompanyEntry
{
    QString name;
    QString cif;
    QString dbName;
    QString path;
};

// The application object: the data folder, the settings file, and the two connections of
// the program (the master list of companies and the open company), which it registers in
// the core's connection registry. Reached everywhere as MApplication::instance().
class MApplication : public QApplication
{
public:
    MApplication(int &argc, char **argv);
    ~MApplication() override;

    static MApplication *instance();

    QString dataFolder() const { return m_dataFolder; }
    QString configFolder() const { return m_configFolder; }
    QSettings *settings() const { return m_settings; }

    QSqlDatabase EnterpriseList() const;
    QSqlDatabase Enterprise() const;

    void setMainWindow(MainWindow *w) { m_mainWindow = w; }
    MainWindow *mainWindow() const { return m_mainWindow; }

    // The registered companies, in the order the master database returns them; `ok` tells a
    // failed read from an empty list.
    QVector<CompanyEntry> registeredCompanies(bool *ok = nullptr) const;
    // At start-up: the create-company dialog when no company is registered, otherwise the
    // open-company dialog with every registered company.
    void listCompanies();

    // Opens the company whose database (and connection) is named `name`. Refuses, changing
    // nothing, when the database file does not exist or is not a database.
    bool openCompany(const QString &name);
    void closeCompany();

    void initDB();

    // The file of a company database: data folder + name + "/" + name + ".db".
    QString companyDatabasePath(const QString &name) const;

private:
    // The company's name as registered, for the window title; `dbName` when not listed.
    QString companyTitle(const QString &dbName) const;

    MainWindow *m_mainWindow = nullptr;
    QString m_dataFolder;
    QString m_configFolder;
    QSettings *m_settings = nullptr;
};

// `path` with exactly one trailing directory separator.
QString withTrailingSeparator(const QString &path);
