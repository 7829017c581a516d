#pragma once

#include "measurement.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QVector>

class TreeModel;

// The measurement sheet of one budget line, for a table view: kind, comment (a formula on an
// expression row), units, length, width, height and the partial (or subtotal) worked out.
// Every change is handed to the line at once (TreeModel::setMeasures), so its quantity and
// the budget's totals follow as the user types. After the rows there is always one empty row
// to type into; it becomes a row of the sheet once something is written in it. A sheet whose
// rows are all empty is no sheet: the line keeps the quantity it has.
class MeasureModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column : int { Kind = 0, Comment, Units, Length, Width, Height, Partial, Count };

    explicit MeasureModel(QObject *parent = nullptr);

    // Shows the sheet of `line` of `tree` (nothing for an invalid index or a line that cannot
    // have one). The sheet follows the line: when the tree drops or replaces it, or removes the
    // line, the model shows that.
    void setLine(TreeModel *tree, const QModelIndex &line);
    QModelIndex line() const { return m_line; }
    bool hasLine() const { return m_tree && m_line.isValid(); }

    const QVector<MeasureRow> &rows() const { return m_rows; }
    const Measurement::Sheet &sheet() const { return m_sheet; }
    double total() const { return m_sheet.total; }
    int decimals() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Kind: a name of Measurement::kindNames() or a BC3 type code; comment: text; factors: a
    // number or an empty text (no factor). A factor that is not a number is refused.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // The cells of a rectangle as tab-separated text, one line per row, as the sheet shows them
    // (numbers in Spanish).
    QString copyText(int firstRow, int lastRow, int firstColumn, int lastColumn) const;
    // Writes tab-separated text (from a spreadsheet, or copyText) into the cells from
    // (row, column) on, adding rows where it runs past the last; the partial column is skipped.
    // Returns the number of rows written; cells that do not read are counted in `refused`.
    int paste(const QString &text, int row, int column, int *refused = nullptr);

signals:
    // The rows or their figures changed (the total and the line's quantity with them).
    void sheetChanged();

private:
    void reload();
    void evaluate();
    // Hands the rows to the line, and announces the figures that changed.
    void commit();
    bool write(int row, int column, const QVariant &value);
    // The row to type into joins the end of the sheet, blank; a new one follows it.
    void appendRow();

    TreeModel *m_tree = nullptr;
    QPersistentModelIndex m_line;
    QVector<MeasureRow> m_rows;
    Measurement::Sheet m_sheet;
    bool m_committing = false;
};
