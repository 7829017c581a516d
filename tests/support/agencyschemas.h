#pragma once

#include <QByteArray>
#include <QString>

namespace cuadrix::test {

// The tax agency's schemas (SuministroLR.xsd, SuministroInformacion.xsd, EventosSIF.xsd...),
// read where the project keeps the agency's documents: CUADRIX_AEAT_DIR in the environment,
// or the folder CMake found beside the checkout (or beside the main checkout of a worktree).
// They are never copied into the project. Validation is libxml2's, not ours.
namespace AgencySchemas {

// The folder that holds them; empty when it is not there (the tests that need it skip).
QString folder();
// Whether `xml` is valid against the schema `xsd` (a file name in folder()); `errors` gets
// libxml2's messages, one a line, when it is not (or when the schema cannot be read).
bool validate(const QByteArray &xml, const QString &xsd, QString *errors);

} // namespace AgencySchemas
} // namespace cuadrix::test
