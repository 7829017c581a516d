#pragma once

#include "ui/workspace/formbase.h"

class QCheckBox;
class QComboBox;

namespace Ui {
class formThird;
}

// One third party (client, supplier or both): names, tax codes (a Spanish NIF, checked, or
// another identification: its kind and the country that issued it), whether it is a public
// administration, states and codes, address, contact, accounting codes, notes and logo.
// The logo is stored as PNG in LOGO (one taken away goes; otherwise the stored bytes stay, even
// a picture this program cannot show); the country list comes from Qt's locale data; the
// discharge date is stored as CREATEDAT. "Identificación" (the list L7) and "Administración
// pública" are added in code under the header's grid; the identification turns to NIF-IVA
// when a country other than Spain is chosen. After a save the tax code shows as stored.
class formThird : public formBase
{
    Q_OBJECT
public:
    formThird(QString code, int mode, QWidget *parent = nullptr);
    ~formThird() override;

    void newDocument() override;
    // `code` is the third party's ID as text.
    void openDocument(QString code) override;
    void save() override;
    bool needsave() override;
    void setEditMode(bool mode) override;
    void closeDocument() override;

    void setEditMode();
    // Opens a stored third party as a new one (a copy to be saved as another), or warns when
    // it is not stored.
    void openCopy(int id);
    void LoadLogo();

    Ui::formThird *form() const { return ui; }
    QComboBox *idTypeBox() const { return m_idType; }
    QCheckBox *publicBodyBox() const { return m_publicBody; }
    int id() const { return thirdId; }
    bool lastSaveSucceeded() const { return m_lastSaveOk; }

private slots:
    void on_buttonSave_clicked();
    void on_editName_textChanged(const QString &text);
    void markChanged();

private:
    void fillCountries();
    void showCountryName();
    bool storeThird(QString *problem);

    Ui::formThird *ui;
    QComboBox *m_idType = nullptr;
    QCheckBox *m_publicBody = nullptr;
    int thirdId = -1;
    bool m_loading = false;
    bool m_logoRemoved = false; // the user took the logo away
    QByteArray m_storedLogo;    // the logo as read
    bool m_lastSaveOk = false;
};
