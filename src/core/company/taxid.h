#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// How a party of an invoice is identified for the tax agency: by a Spanish NIF (a person's DNI
// or NIE, an entity's CIF), with its check character, or, for a party without one, by another
// identification (the records' "IDOtro": a country, the kind of document and its number).
namespace TaxId {

// What kind of Spanish NIF a text is.
enum class Kind {
    Invalid,
    Person,    // DNI: eight digits and a letter
    Foreigner, // NIE: X, Y or Z, seven digits and a letter
    Special,   // K, L or M, seven digits and a letter (persons without DNI or NIE)
    Entity,    // CIF: a letter for the kind of entity, seven digits and a check character
};

// A tax code as the agency writes it: upper case, without spaces, hyphens, dots or slashes.
QString normalized(const QString &typed);
// The kind of Spanish NIF `code` (normalized) is; Invalid when it is not one, with the reason
// in `why` (Spanish, for the user).
Kind kindOf(const QString &code, QString *why = nullptr);
inline bool isValid(const QString &code, QString *why = nullptr)
{
    return kindOf(code, why) != Kind::Invalid;
}
// Whether a valid NIF is a public body's (an entity whose letter is P, Q, S or V: local and
// regional bodies, autonomous bodies and other public entities).
bool isPublicBody(const QString &code);

// The kinds of identification other than a Spanish NIF (the records' list L7), by code.
struct IdType
{
    QString code; // "02" .. "07"
    QString name; // what it is, in Spanish
};
QVector<IdType> idTypes();
// "Pasaporte" for "03"; empty for a code not in the list.
QString idTypeName(const QString &code);

// Whether `code` is a country of the records' list (ISO 3166-1 alpha-2, upper case).
bool isCountry(const QString &code);

// The identification of a party: a Spanish NIF when `idType` is empty, otherwise another
// identification of that type, issued in `country`.
struct Party
{
    QString country; // two letters; may be empty for a NIF-IVA ("02") or a Spanish NIF
    QString idType;  // empty for a Spanish NIF
    QString id;      // the NIF, or the other identification's number
    // Whether it is told by a Spanish NIF (the records' "NIF"); otherwise by "IDOtro".
    bool bySpanishNif() const { return idType.isEmpty(); }
};
// The party with its values as stored: trimmed, codes upper case, a NIF normalized (another
// identification keeps its characters, without surrounding blanks).
Party normalized(const Party &party);
// Whether `party` (normalized) identifies a client as the tax agency accepts it, with the
// reason in `why` when it does not: a valid Spanish NIF, or another identification whose
// type, country and number agree (a NIF-IVA of a member state of the European Union, with its
// shape; a Spanish party told otherwise than by NIF only by passport or as not registered; a
// party not registered only in Spain; a number of at most 20 characters).
bool isAcceptedClient(const Party &party, QString *why = nullptr);
// Whether `vatNumber` (with its two-letter prefix, "FR12345678901") has the shape of a NIF-IVA
// of a member state of the European Union.
bool isEuVatNumber(const QString &vatNumber);

} // namespace TaxId
