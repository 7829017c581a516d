#pragma once

#include "core/billing/invoicingmode.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

// "Modalidad y certificado": how the open company keeps its invoices' records (VERI*FACTU or
// NO VERI*FACTU, with what each does and the rule that keeps VERI*FACTU for the calendar year)
// and the firm's certificate on this computer (its file, checked with its password). Accepting
// saves the certificate's file and, when the mode changes, asks first with what the change does
// (InvoicingMode::Plan) and then writes it (InvoicingModeDAO::choose). Opened from the
// "Facturación" tab's "Registros" group; "Comprobar" opens the certificate with its password.
class DialogInvoicingMode : public QDialog
{
    Q_OBJECT
public:
    explicit DialogInvoicingMode(QWidget *parent = nullptr);

    InvoicingMode::Mode chosenMode() const;

public slots:
    void accept() override;

private:
    void chooseFile();
    void checkCertificate();

    QLabel *m_state = nullptr;
    QRadioButton *m_verifactu = nullptr;
    QRadioButton *m_noVerifactu = nullptr;
    QLineEdit *m_file = nullptr;
    QLabel *m_certificate = nullptr;
};
