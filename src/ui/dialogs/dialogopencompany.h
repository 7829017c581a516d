#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QStyledItemDelegate>

class QStandardItemModel;

namespace Ui {
class dialogOpenCompany;
}

// Lets the user pick one of the registered companies (or create a new one).
class dialogOpenCompany : public QDialog
{
    Q_OBJECT
public:
    // Roles of an entry besides its name (the display role).
    enum Role { CifRole = Qt::UserRole, PathRole = Qt::UserRole + 1, DbNameRole = Qt::UserRole + 2 };

    explicit dialogOpenCompany(QWidget *parent = nullptr);
    ~dialogOpenCompany() override;

    // Appends one company. Opening uses its database name; without one, its tax code.
    void setData(const QString &name, const QString &cif, const QString &path,
                 const QString &dbName = QString());
    QStandardItemModel *model() const { return m_model; }

private slots:
    void on_buttonOpen_clicked();
    void on_buttonNew_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    Ui::dialogOpenCompany *ui;
    QStandardItemModel *m_model;
};

// Draws a company as a 90-pixel tile: its name over its tax code.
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
