#pragma once

#include <QDialog>

class QTextBrowser;

// "Acerca de cuadrix": the program's version (CMake's project version), the libraries it is
// built on with their licences, where the companies' data lives, and the producer's
// declaración responsable (Declaration), which it prints and saves as a PDF ("Imprimir…",
// "Guardar en PDF…"); what the build does not state of the declaration is said first.
class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAbout(QWidget *parent = nullptr);

    // What the dialog says, as plain lines.
    static QStringList lines();
    QTextBrowser *declaration() const { return m_declaration; }
    // Saves the declaration as a PDF the user chooses; prints it on a printer the user chooses.
    void saveDeclaration();
    void printDeclaration();

private:
    QTextBrowser *m_declaration = nullptr;
};
