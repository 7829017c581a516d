#include "declaration.h"

#include "core/base/program.h"
#include "core/billing/records.h"

#include "cuadrix/declaration.h"

#include <QCoreApplication>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace Declaration {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("Declaration", sourceText);
}

QString unknown()
{
    return text("(sin indicar)");
}

// A value as Markdown shows it as it is (it stands inside a line, after a label).
QString literal(const QString &value)
{
    QString escaped;
    for (const QChar c : value.simplified()) {
        if (QStringLiteral("\\`*_[]<>#|").contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped.isEmpty() ? unknown() : escaped;
}

struct Field
{
    const char *placeholder;
    QString value;
    const char *what; // for missing()
};

QVector<Field> fields()
{
    // The build's own: no company's installation number in it.
    const Records::Software software = Records::software(QString(), false);
    return {
        {"{{nombre}}", software.name, "el nombre del sistema"},
        {"{{id}}", software.id, "el código identificador del sistema"},
        {"{{version}}", Program::version(), "la versión"},
        {"{{productor}}", software.producerName, "el nombre del productor"},
        // A build that names no producer carries a NIF of no one: the declaration says so.
        {"{{nif}}", software.producerDeclared ? software.producerTaxCode : QString(),
         "el NIF del productor"},
        {"{{direccion}}", QString::fromUtf8(DeclarationText::producerAddress),
         "la dirección postal del productor"},
        {"{{fecha}}", QString::fromUtf8(DeclarationText::date), "la fecha en que se suscribe"},
        {"{{lugar}}", QString::fromUtf8(DeclarationText::place), "el lugar en que se suscribe"},
    };
}

QTextDocument *document(QObject *parent)
{
    auto *doc = new QTextDocument(parent);
    doc->setMarkdown(markdown());
    return doc;
}
} // namespace

QString markdown()
{
    QString filled = QString::fromUtf8(DeclarationText::document);
    for (const Field &f : fields())
        filled.replace(QLatin1String(f.placeholder), literal(f.value));
    return filled;
}

QStringList missing()
{
    QStringList lacking;
    for (const Field &f : fields()) {
        if (f.value.trimmed().isEmpty())
            lacking.append(text(f.what));
    }
    return lacking;
}

void print(QPagedPaintDevice *device)
{
    QTextDocument holder;
    QTextDocument *doc = document(&holder);
    device->setPageSize(QPageSize(QPageSize::A4));
    doc->print(device);
}

bool writePdf(const QString &file, QString *error)
{
    {
        QPdfWriter writer(file);
        writer.setCreator(QStringLiteral("cuadrix %1").arg(Program::version()));
        writer.setTitle(text("Declaración responsable"));
        writer.setResolution(300);
        print(&writer);
    }
    // QPdfWriter says nothing of a file it could not write.
    if (QFile(file).size() > 0)
        return true;
    if (error)
        *error = text("No se puede escribir «%1».").arg(file);
    return false;
}

} // namespace Declaration
