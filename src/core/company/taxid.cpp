#include "taxid.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

namespace TaxId {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("TaxId", sourceText);
}

// The letter of a DNI (and of a NIE once its first letter is a digit): the number modulo 23.
QChar personLetter(qint64 number)
{
    static const char letters[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    return QLatin1Char(letters[number % 23]);
}

bool allDigits(const QString &s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !s.isEmpty();
}

// The check digit of the seven digits of a CIF: the digits in even places added, each digit in
// an odd place doubled and its figures added, and what the last figure of the sum lacks to ten.
int entityCheck(const QString &digits)
{
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits.at(i).digitValue();
        if (i % 2 == 1) {
            sum += d;
        } else {
            const int doubled = 2 * d;
            sum += doubled / 10 + doubled % 10;
        }
    }
    return (10 - sum % 10) % 10;
}

// The letter a CIF takes instead of its check digit.
QChar entityLetter(int check)
{
    static const char letters[] = "JABCDEFGHI";
    return QLatin1Char(letters[check]);
}

// The countries of the records' list (ISO 3166-1 alpha-2, as the agency's schema enumerates
// them).
const QSet<QString> &countries()
{
    static const QSet<QString> all = [] {
        const QString list = QStringLiteral(
            "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BQ "
            "BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ "
            "DK DM DO DZ EC EE EG ER ES ET FI FJ FK FM FO FR GA GB GD GE GG GH GI GL GM GN GQ GR "
            "GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH "
            "KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MG MH MK ML MM "
            "MN MO MP MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF "
            "PG PH PK PL PM PN PR PS PT PW PY QA QU RO RS RU RW SA SB SC SD SE SG SH SI SK SL SM "
            "SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM "
            "US UY UZ VA VC VE VG VI VN VU WF WS XB XG XN XU YE YT ZA ZM ZW");
        const QStringList codes = list.split(QLatin1Char(' '));
        return QSet<QString>(codes.begin(), codes.end());
    }();
    return all;
}
} // namespace

QString normalized(const QString &typed)
{
    QString code;
    for (const QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/'))
            continue;
        code.append(c.toUpper());
    }
    return code;
}

Kind kindOf(const QString &code, QString *why)
{
    auto invalid = [why](const QString &reason) {
        if (why)
            *why = reason;
        return Kind::Invalid;
    };
    if (code.isEmpty())
        return invalid(text("falta el NIF"));
    if (code.size() != 9)
        return invalid(
            text("un NIF tiene 9 caracteres y «%1» tiene %2").arg(code).arg(code.size()));
    for (const QChar c : code) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return invalid(text("«%1» tiene caracteres que un NIF no lleva: solo letras sin "
                                "tilde y cifras")
                               .arg(code));
    }
    const QChar first = code.at(0);
    const QChar last = code.at(8);
    const QString middle = code.mid(1, 7);
    const QString wrongCheck = text("el carácter de control de «%1» no corresponde a su número: "
                                    "revise que esté bien escrito")
                                   .arg(code);
    // A DNI: eight digits and its letter.
    if (first.isDigit()) {
        if (!allDigits(code.left(8)))
            return invalid(text("«%1» no tiene la forma de un NIF: ocho cifras y una letra, o "
                                "una letra, siete cifras y un carácter de control")
                               .arg(code));
        return personLetter(code.left(8).toLongLong()) == last ? Kind::Person : invalid(wrongCheck);
    }
    if (!allDigits(middle))
        return invalid(text("«%1» no tiene la forma de un NIF: después de su primera letra van "
                            "siete cifras")
                           .arg(code));
    // A NIE: X, Y or Z stand for 0, 1 and 2 in front of the seven digits.
    const int nie = QStringLiteral("XYZ").indexOf(first);
    if (nie >= 0) {
        return personLetter((QString::number(nie) + middle).toLongLong()) == last
                   ? Kind::Foreigner
                   : invalid(wrongCheck);
    }
    // K, L and M: the seven digits carry a person's letter; an entity's is taken too, as some
    // of these were given with it.
    if (QStringLiteral("KLM").contains(first)) {
        const bool person = personLetter(middle.toLongLong()) == last;
        const bool entity = entityLetter(entityCheck(middle)) == last;
        return person || entity ? Kind::Special : invalid(wrongCheck);
    }
    // An entity: the letter of its legal form, then a digit (companies, A B E H), a letter
    // (public bodies, non-resident entities and the like, N P Q R S W) or either.
    static const QString entityLetters = QStringLiteral("ABCDEFGHJNPQRSUVW");
    if (!entityLetters.contains(first))
        return invalid(
            text("«%1» no es un NIF: ninguno empieza por la letra %2").arg(code, QString(first)));
    const int check = entityCheck(middle);
    const bool digit = last == QLatin1Char(char('0' + check));
    const bool letter = last == entityLetter(check);
    const bool digitOnly = QStringLiteral("ABEH").contains(first);
    const bool letterOnly = QStringLiteral("NPQRSW").contains(first);
    if ((digit && !letterOnly) || (letter && !digitOnly))
        return Kind::Entity;
    return invalid(wrongCheck);
}

bool isPublicBody(const QString &code)
{
    return kindOf(code) == Kind::Entity && QStringLiteral("PQSV").contains(code.at(0));
}

QVector<IdType> idTypes()
{
    // The records' list L7.
    return {
        {QStringLiteral("02"), text("N.I.F.-IVA (número de IVA de otro país de la Unión Europea)")},
        {QStringLiteral("03"), text("Pasaporte")},
        {QStringLiteral("04"), text("Documento oficial de identificación del país de residencia")},
        {QStringLiteral("05"), text("Certificado de residencia")},
        {QStringLiteral("06"), text("Otro documento probatorio")},
        {QStringLiteral("07"), text("No censado (N.I.F. español que no figura en el censo)")},
    };
}

QString idTypeName(const QString &code)
{
    for (const IdType &t : idTypes()) {
        if (t.code == code)
            return t.name;
    }
    return QString();
}

bool isCountry(const QString &code)
{
    return countries().contains(code);
}

Party normalized(const Party &party)
{
    Party p;
    p.country = party.country.trimmed().toUpper();
    p.idType = party.idType.trimmed();
    // A NIF, and a NIF-IVA or a Spanish NIF not in the census, are codes: written as the agency
    // does. Other documents keep their characters.
    p.id = p.idType.isEmpty() || p.idType == QLatin1String("02") || p.idType == QLatin1String("07")
               ? normalized(party.id)
               : party.id.trimmed();
    return p;
}

bool isEuVatNumber(const QString &vatNumber)
{
    // The shapes the agency's validations give for each member state (the number after its
    // prefix: "9" nine digits, "a9" nine letters or digits, "8-10" from eight to ten digits).
    struct Shape
    {
        const char *prefix;
        const char *pattern;
    };
    static const Shape shapes[] = {
        {"DE", "\\d{9}"},        {"AT", "[0-9A-Z]{9}"},
        {"BE", "\\d{10}"},       {"CY", "[0-9A-Z]{9}"},
        {"CZ", "\\d{8,10}"},     {"HR", "\\d{11}"},
        {"DK", "\\d{8}"},        {"SK", "\\d{10}"},
        {"SI", "\\d{8}"},        {"EE", "\\d{9}"},
        {"FI", "\\d{8}"},        {"FR", "[0-9A-Z]{11}"},
        {"EL", "\\d{9}"},        {"XI", "([0-9A-Z]{5}|[0-9A-Z]{9}|[0-9A-Z]{12})"},
        {"NL", "[0-9A-Z]{12}"},  {"HU", "\\d{8}"},
        {"IT", "\\d{11}"},       {"IE", "[0-9A-Z]{8,9}"},
        {"LV", "\\d{11}"},       {"LT", "(\\d{9}|\\d{12})"},
        {"LU", "\\d{8}"},        {"MT", "\\d{8}"},
        {"PL", "\\d{10}"},       {"PT", "\\d{9}"},
        {"SE", "\\d{12}"},       {"BG", "\\d{9,10}"},
        {"RO", "[1-9]\\d{1,9}"},
    };
    for (const Shape &s : shapes) {
        if (!vatNumber.startsWith(QLatin1String(s.prefix)))
            continue;
        const QRegularExpression shape(QStringLiteral("\\A(?:%1)\\z").arg(s.pattern));
        return shape.match(vatNumber.mid(2)).hasMatch();
    }
    return false;
}

bool isAcceptedClient(const Party &party, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (party.bySpanishNif()) {
        QString reason;
        if (!isValid(party.id, &reason))
            return refuse(reason);
        return true;
    }
    const QString &type = party.idType;
    if (idTypeName(type).isEmpty())
        return refuse(
            text("el tipo de identificación «%1» no existe: es uno de 02 a 07").arg(type));
    if (party.id.isEmpty())
        return refuse(text("falta el número de su identificación (%1)").arg(idTypeName(type)));
    if (party.id.size() > 20)
        return refuse(text("su identificación «%1» pasa de 20 caracteres").arg(party.id));
    if (!party.country.isEmpty() && !isCountry(party.country))
        return refuse(
            text("«%1» no es el código de un país (dos letras, como FR o PT)").arg(party.country));
    if (type == QLatin1String("02")) {
        if (!isEuVatNumber(party.id))
            return refuse(text("«%1» no tiene la forma de un NIF-IVA de otro país de la Unión "
                               "Europea: el prefijo del país (FR, PT, DE...) y su número")
                              .arg(party.id));
        return true;
    }
    if (party.country.isEmpty())
        return refuse(
            text("falta el país que expidió su identificación (%1)").arg(idTypeName(type)));
    if (type == QLatin1String("07")) {
        if (party.country != QLatin1String("ES"))
            return refuse(text("«No censado» es solo para un NIF español: el país es ES"));
        QString reason;
        if (!isValid(party.id, &reason))
            return refuse(reason);
        return true;
    }
    if (party.country == QLatin1String("ES") && type != QLatin1String("03"))
        return refuse(text("un cliente de España sin NIF se identifica por su pasaporte (03) o "
                           "como no censado (07)"));
    return true;
}

} // namespace TaxId
