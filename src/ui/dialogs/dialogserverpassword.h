#pragma once

#include "core/data/companies.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks the password of a company's server account: which company, account and server, why it
// is asked again (a refused password), and whether to keep it in the desktop's keyring.
class DialogServerPassword : public QDialog
{
    Q_OBJECT
public:
    // `keyring`: whether the keyring is in use, so the password can be kept there.
    DialogServerPassword(const CompanyEntry &company, const QString &problem, bool keyring,
                         QWidget *parent = nullptr);

    QString password() const;
    bool rememberPassword() const;

private:
    QLabel *m_account;
    QLabel *m_problem;
    QLineEdit *m_password;
    QCheckBox *m_remember;
};
