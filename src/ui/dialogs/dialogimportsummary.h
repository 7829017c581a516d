#pragma once

#include "core/fiebdc/bc3import.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QTableWidget;

// What an import of a BC3 file did: the elements, compositions, units and budget written, how
// many of the file's composed prices and chapter totals we compute to the same cent, the ones
// that differ, the measurement sheets read and those whose totals differ from the file's, and
// the records the reader or the import left out.
class DialogImportSummary : public QDialog
{
    Q_OBJECT
public:
    DialogImportSummary(const BC3Import::Summary &summary, const QString &fileName,
                        QWidget *parent = nullptr);

    // The written counts and the agreement, one sentence a line.
    QString summaryText() const;
    QTableWidget *mismatches() const { return m_mismatches; }
    QTableWidget *sheetMismatches() const { return m_sheetMismatches; }
    QListWidget *warnings() const { return m_warnings; }

    // "Registro 12: …"; a problem found by the import itself has no record number.
    static QString warningText(const Budget::Warning &warning);

private:
    QLabel *m_text;
    QTableWidget *m_mismatches;
    QTableWidget *m_sheetMismatches;
    QListWidget *m_warnings;
};
