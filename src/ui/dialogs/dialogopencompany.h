#pragma once

#include "core/data/companies.h"

#include <QDialog>
#include <QModelIndex>
#include <QStyledItemDelegate>

class QStandardItem;
class QStandardItemModel;

namespace Ui {
class dialogOpenCompany;
}

// Lets the user pick one of the registered companies, create a new one, or add one that is on
// a server (a second workstation joining it). Shown with no company too, saying so. Each company
// shows its logo (`Companies::logoOf`); one whose file is gone can be taken off the list
// (`Companies::removeFromMaster`) or have its file copied back (`Companies::restoreFile`).
// "En un servidor…" asks for the account in a DialogServer whose database may be left empty,
// finds the companies there (`Companies::serverCompanies`), lets the user choose in a
// DialogServerCompanies unless the database typed names one, adds it
// (`Companies::addServerCompany`) and opens it.
class dialogOpenCompany : public QDialog
{
    Q_OBJECT
public:
    // Roles of an entry besides its name (the display role).
    enum Role {
        CifRole = Qt::UserRole,
        PathRole = Qt::UserRole + 1,
        DbNameRole = Qt::UserRole + 2,
        MissingRole = Qt::UserRole + 3, // the company's database is not where it should be
        ServerRole = Qt::UserRole + 4,  // the server it is on ("usuario@servidor:5432/base"),
                                        // empty for a company in the data folder
    };

    explicit dialogOpenCompany(QWidget *parent = nullptr);
    ~dialogOpenCompany() override;

    // Appends one company. Opening uses its database name; without one, its tax code.
    void setData(const QString &name, const QString &cif, const QString &path,
                 const QString &dbName = QString());
    // Appends one registered company, in its folder or on its server.
    void setData(const CompanyEntry &company);
    QStandardItemModel *model() const { return m_model; }

private slots:
    void on_buttonOpen_clicked();
    void on_buttonNew_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);
    void on_buttonRemove_clicked();
    void on_buttonLocate_clicked();
    // Asks for a server account, finds the companies there (in the database typed, or in all
    // the account may connect to), lets the user choose one, adds it and opens it.
    void on_buttonServer_clicked();
    void updateButtons();

private:
    QStandardItem *append(const QString &name, const QString &cif, const QString &path,
                          const QString &dbName, const QString &server);
    // Its logo and whether its file is there; a company on a server: where it is.
    void describe(QStandardItem *item);
    // Opens the company listed as `dbName`; false (the user told why) when it could not.
    bool open(const QString &dbName, const QString &name);

    Ui::dialogOpenCompany *ui;
    QStandardItemModel *m_model;
};

// Draws a company as a 90-pixel tile: its logo, and its name over its tax code (or over the
// news that its file is missing).
class CompanyListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CompanyListItemDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    void paintPerson(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) const;
};
