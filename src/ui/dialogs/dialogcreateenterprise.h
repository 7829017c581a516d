#pragma once

#include <QDialog>

namespace Ui {
class dialogCreateEnterprise;
}

// Registers a new company: its database (a file in the data folder, or a database on a
// PostgreSQL server), its details and its row in the list of companies; then opens it. A
// failure is told to the user and the dialog stays open. The server's boxes are in a "Servidor"
// tab, shown only once "En un servidor PostgreSQL" is chosen, so the dialog fits a 768-pixel
// screen. The company's NIF is the one its invoices and their records carry: one that is not
// valid is refused with the reason, and it is stored normalized (as the tax agency writes it).
class dialogCreateEnterprise : public QDialog
{
    Q_OBJECT
public:
    explicit dialogCreateEnterprise(QWidget *parent = nullptr);
    ~dialogCreateEnterprise() override;

    // Creates and opens the company; false (after telling the user why) when it could not.
    bool createEnterprise();

private slots:
    void on_pushNext_clicked();
    void chooseLogo();

private:
    Ui::dialogCreateEnterprise *ui;
};
