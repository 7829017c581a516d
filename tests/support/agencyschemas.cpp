/*
 * Checks an XML text against one of the tax agency's schemas with libxml2. The schema is found
 * through folder() and parsed first, then the document, and last the one is validated against the
 * other. The schema parser and the validator add their messages to the same text, which the caller
 * receives on failure.
 */
#include "agencyschemas.h"

#include <QDir>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <memory>

namespace cuadrix::test::AgencySchemas {
namespace {
// libxml2's messages into a text, one a line.
void collect(void *context, const char *format, ...)
{
    // A message longer than 1023 bytes is cut there by vsnprintf.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    static_cast<QString *>(context)->append(QString::fromUtf8(line));
}
} // namespace

QString folder()
{
    QString dir = qEnvironmentVariable("CUADRIX_AEAT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(CUADRIX_AEAT_DIR);
    // This one file stands for the whole set: without it the folder counts as absent.
    return QFileInfo(QDir(dir).filePath(QStringLiteral("SuministroLR.xsd"))).exists() ? dir
                                                                                      : QString();
}

// Needs a valid `errors`, which is left untouched when the document is valid.
bool validate(const QByteArray &xml, const QString &xsd, QString *errors)
{
    QString messages;
    const QByteArray path = QDir(folder()).filePath(xsd).toLocal8Bit();
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(path.constData()), xmlSchemaFreeParserCtxt);
    if (!parser) {
        *errors = QStringLiteral("no se puede leer %1").arg(QString::fromLocal8Bit(path));
        return false;
    }
    xmlSchemaSetParserErrors(parser.get(), collect, collect, &messages);
    std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                                xmlSchemaFree);
    if (!schema) {
        *errors = QStringLiteral("el esquema %1 no se puede leer: %2").arg(xsd, messages);
        return false;
    }
    // The document itself, never reaching the network for anything it names.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.constData(), xml.size(), "registro.xml", "UTF-8", XML_PARSE_NONET),
        xmlFreeDoc);
    if (!doc) {
        *errors = QStringLiteral("el XML no está bien formado");
        return false;
    }
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> check(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidErrors(check.get(), collect, collect, &messages);
    // Zero is valid; a positive result means errors in the document and -1 a failure inside
    // libxml2, and both count as not valid.
    const bool valid = xmlSchemaValidateDoc(check.get(), doc.get()) == 0;
    if (!valid)
        *errors = messages;
    return valid;
}

} // namespace cuadrix::test::AgencySchemas
