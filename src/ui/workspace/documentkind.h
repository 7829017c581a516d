#pragma once

#include <QString>

#include <functional>
#include <map>

class formBase;
struct QMetaObject;

// The names the kinds of document are registered under: the window, the autosave (its copies
// are kept under the same names) and the forms ask for a document of a kind by its name.
namespace DocumentKinds {
constexpr char budget[] = "presupuesto";
constexpr char element[] = "elemento";
constexpr char third[] = "tercero";
constexpr char certification[] = "certificacion";
constexpr char invoice[] = "factura";
} // namespace DocumentKinds

// The window's commands that act on the document in front: the ribbon's "Imprimir", "Exportar
// PDF", "Excel", "CSV", "Exportar BC3", "Facturar presupuesto" and "Anticipo". A kind answers
// those it has; while one of its documents is in front the others are disabled.
enum class DocumentCommand {
    Print,
    ExportPdf,
    ExportXlsx,
    ExportCsv,
    ExportBC3,
    Invoice,
    InvoiceAdvance,
};

// One kind of document the window opens as a tab, registered once (`DocumentRegistry::add`;
// the program's kinds are listed in `registerDocumentKinds`). The window, the autosave and the
// forms make, open and find its documents and run its commands by the kind's name, without
// knowing its form; its own folder holds the form and this registration.
struct DocumentKind
{
    // What a command does to a document of the kind; false when nothing was done (the user
    // cancelled, or was told why not).
    using Command = std::function<bool(formBase *)>;

    // The kind's name (one of `DocumentKinds`).
    QString id;
    // The class of its form: a form in a tab is of the kind when it is of that class.
    const QMetaObject *form = nullptr;
    // A new form of the kind, for a new document: not yet in a tab, titled as its tab will be.
    std::function<formBase *()> create;
    // The stored record a form of the kind shows (its code, or its id as text); empty while it
    // shows none. A kind that tells it is found: opening a record that is open already brings
    // its tab to the front. Without it every opening is a tab of its own.
    std::function<QString(const formBase *)> record;
    // Whether a record is read before its tab is made, so that a record that cannot be read
    // makes no tab (the form then is not in edit mode). Otherwise the tab is made first and the
    // form reads the record in it, telling what it could not read.
    bool readBeforeTab = false;
    // The window's commands the kind answers, and what each does.
    std::map<DocumentCommand, Command> commands;

    bool answers(DocumentCommand command) const { return commands.count(command) > 0; }
};
