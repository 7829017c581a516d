/*
 * Turns the raw values of a query into what a view paints, choosing first by role and then by
 * column number. The query's columns must therefore keep their fixed order. Roles not handled
 * here, the edit role among them, get the base model's answer, so the stored values stay
 * reachable.
 */
#include "msqlquerymodel.h"

#include "core/base/money.h"
#include "core/catalogue/elementclass.h"
#include "core/catalogue/listfilter.h"

#include <QIcon>

MSqlQueryModel::MSqlQueryModel(QObject *parent) : QSqlQueryModel(parent) {}

QVariant MSqlQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return false;
    // The base class is called by its qualified name, here and below; a plain call would come back
    // into this method. Without a role, it gives the stored display value.
    const QVariant v = QSqlQueryModel::data(index, role);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // These two columns show an icon and a check box instead, so their text is left out.
        case 0:
        case 6:
            return QVariant();
        case 1:
            return ElementClasses::kindLabel(QSqlQueryModel::data(index).toInt());
        case 4:
        case 5:
            // A null price converts to 0 and is formatted as such.
            return Money::format(QSqlQueryModel::data(index).toDouble());
        default:
            return v;
        }
    case Qt::DecorationRole: {
        if (column != 0)
            return QVariant();
        const QString icon = ElementClasses::listIcon(QSqlQueryModel::data(index).toInt());
        return icon.isEmpty() ? QVariant() : QVariant(QIcon(icon));
    }
    case Qt::TextAlignmentRole:
        if (column == 4 || column == 5)
            return int(Qt::AlignRight | Qt::AlignTop);
        if (column == 6)
            return int(Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignTop);
    case ListFilterModel::TextRole:
        // What the class, kind and active columns are filtered by: the words they stand for.
        switch (column) {
        case 0: {
            const int type = QSqlQueryModel::data(index).toInt();
            return ElementClasses::code(type) + QLatin1Char(' ') + ElementClasses::label(type);
        }
        case 6:
            return QSqlQueryModel::data(index).toBool() ? tr("Sí") : tr("No");
        default:
            return QVariant();
        }
    case Qt::CheckStateRole:
        if (column != 6)
            return QVariant();
        return QSqlQueryModel::data(index).toBool() ? Qt::Checked : Qt::Unchecked;
    default:
        return v;
    }
}

// The pure virtual methods of the base stay unimplemented, so this class cannot be instantiated by
// itself.
HHeaderModel::HHeaderModel(QObject *parent) : QAbstractItemModel(parent) {}
