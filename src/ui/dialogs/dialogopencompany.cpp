#include "dialogopencompany.h"
#include "ui_dialogopencompany.h"

#include "dialogcreateenterprise.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>

dialogOpenCompany::dialogOpenCompany(QWidget *parent)
    : QDialog(parent), ui(new Ui::dialogOpenCompany), m_model(new QStandardItemModel(this))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->listView->setItemDelegate(new CompanyListItemDelegate(ui->listView));
    ui->listView->setModel(m_model);
}

dialogOpenCompany::~dialogOpenCompany()
{
    delete ui;
}

void dialogOpenCompany::setData(const QString &name, const QString &cif, const QString &path,
                                const QString &dbName)
{
    auto *item = new QStandardItem(name);
    item->setData(cif, CifRole);
    item->setData(path, PathRole);
    item->setData(dbName, DbNameRole);
    m_model->appendRow(item);
    if (m_model->rowCount() == 1)
        ui->listView->setCurrentIndex(m_model->index(0, 0));
}

void dialogOpenCompany::on_buttonOpen_clicked()
{
    on_listView_doubleClicked(ui->listView->currentIndex());
}

void dialogOpenCompany::on_listView_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    QString dbName = index.data(DbNameRole).toString();
    if (dbName.isEmpty())
        dbName = index.data(CifRole).toString();
    MApplication *app = MApplication::instance();
    QString why;
    if (!app->openCompany(dbName, &why)) {
        Prompts::warning(this, "Abrir empresa",
                         QString("No se ha podido abrir la empresa «%1». %2")
                             .arg(index.data(Qt::DisplayRole).toString(), why));
        return;
    }
    accept();
}

void dialogOpenCompany::on_buttonNew_clicked()
{
    auto *dialog = new dialogCreateEnterprise(nullptr);
    if (dialog->exec() == QDialog::Accepted)
        accept();
}

CompanyListItemDelegate::CompanyListItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QSize CompanyListItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    return QSize(option.rect.width(), 90);
}

void CompanyListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    paintPerson(painter, option, index);
}

void CompanyListItemDelegate::paintPerson(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    QLinearGradient gradient(r.topLeft(), QPoint(r.left(), r.bottom() + 1));
    if (option.state & QStyle::State_Selected) {
        gradient.setColorAt(0, QColor(109, 164, 219));
        gradient.setColorAt(1, QColor(61, 138, 212));
    } else {
        gradient.setColorAt(0, QColor(245, 245, 245));
        gradient.setColorAt(1, QColor(240, 240, 240));
    }
    painter->fillRect(r, gradient);

    const QString name = index.data(Qt::DisplayRole).toString();
    const QString cif = index.data(Qt::UserRole).toString();
    const int w = r.width();
    const int h = r.height();
    painter->drawText(QRect(r.left() + 100, r.top() + 10, w - 10, h / 2 - 20),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->drawText(QRect(r.left() + 100, r.top() + 10 + h / 2, w - 10, h / 2 - 20),
                      Qt::AlignLeft | Qt::AlignVCenter, cif);
    painter->restore();
}
