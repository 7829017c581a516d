// Spanish tax codes and the other identifications of a client, as the tax agency takes them:
// each kind of NIF with its check character, the codes that only look like one, and the rules
// for a client told by another document (its kind, its country, a NIF-IVA's shape). The check
// characters of the valid codes here were worked out by hand from the published algorithms.
#include "coretestmain.h"

#include "core/company/taxid.h"

#include <QtTest>

// The enum travels through the data tables in a QVariant, so Qt has to know it as a metatype. The
// macro stands outside any namespace and before the first addColumn and QFETCH that name the type.
Q_DECLARE_METATYPE(TaxId::Kind)

class TestTaxId : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row, so the column names and types here must match the QFETCH lines there.
    void aNifIsWrittenAsTheAgencyDoes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("minúsculas") << "b12345674"
                                    << "B12345674";
        QTest::newRow("espacios y guion") << " B-1234567 4 "
                                          << "B12345674";
        QTest::newRow("puntos") << "12.345.678-z"
                                << "12345678Z";
        QTest::newRow("barra") << "x/1234567/l"
                               << "X1234567L";
    }
    void aNifIsWrittenAsTheAgencyDoes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(TaxId::normalized(typed), written);
    }

    // The check characters in these rows come in two ways. A person's letter is the remainder of
    // the number by 23: 12345678 leaves 14, which is Z. An entity's adds its second, fourth and
    // sixth digits to the digit sums of the doubled others: for 1234567 that is 12 + (2 + 6 + 1 +
    // 5) = 26, and 4 is lacking to the next ten, written as 4 or D.
    void eachKindOfNifIsChecked_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TaxId::Kind>("kind");
        QTest::addColumn<QString>("reason"); // a piece of the reason when it is not valid
        using K = TaxId::Kind;
        QTest::newRow("DNI") << "12345678Z" << K::Person << "";
        QTest::newRow("DNI de ceros") << "00000000T" << K::Person << "";
        // The reasons are compared as pieces of the text kindOf gives back, accents included, so
        // rewording a message in TaxId means changing its rows here. The source must stay in
        // UTF-8, the encoding QString takes a char literal to be in.
        QTest::newRow("DNI con otra letra") << "12345678A" << K::Invalid << "carácter de control";
        // The first letter of a NIE counts as a digit before dividing, X as 0, Y as 1 and Z as 2:
        // Y1234567 becomes 11234567, which leaves 10, hence X; Z7654321 becomes 27654321, which
        // leaves 18, hence H.
        QTest::newRow("NIE X") << "X1234567L" << K::Foreigner << "";
        QTest::newRow("NIE Y") << "Y1234567X" << K::Foreigner << "";
        QTest::newRow("NIE Z") << "Z7654321H" << K::Foreigner << "";
        QTest::newRow("NIE con otra letra") << "X1234567T" << K::Invalid << "carácter de control";
        // K goes by the person's letter and not by the entity's: 1234567 leaves 19 by 23, which is
        // L.
        QTest::newRow("K con letra de persona") << "K1234567L" << K::Special << "";
        QTest::newRow("sociedad, cifra") << "B12345674" << K::Entity << "";
        QTest::newRow("sociedad con otra cifra")
            << "B12345678" << K::Invalid << "carácter de control";
        // D stands for the same 4 that makes B12345674 valid, but a B code takes the figure only.
        // The G rows below accept both forms.
        QTest::newRow("sociedad con letra") << "B1234567D" << K::Invalid << "carácter de control";
        QTest::newRow("anónima") << "A58234576" << K::Entity << "";
        QTest::newRow("cooperativa, cifra") << "G12345674" << K::Entity << "";
        QTest::newRow("cooperativa, letra") << "G1234567D" << K::Entity << "";
        QTest::newRow("corporación local") << "P2600100H" << K::Entity << "";
        // P2600100 gives 8, whose letter is H. A P code takes the letter only, so the right figure
        // in its place is still refused.
        QTest::newRow("corporación local con cifra")
            << "P26001008" << K::Invalid << "carácter de control";
        QTest::newRow("organismo público") << "Q2826000H" << K::Entity << "";
        QTest::newRow("órgano del Estado") << "S2800000H" << K::Entity << "";
        QTest::newRow("entidad no residente") << "N0012345E" << K::Entity << "";
        QTest::newRow("establecimiento permanente") << "W8264001B" << K::Entity << "";
        QTest::newRow("corta") << "B1234567" << K::Invalid << "9 caracteres";
        QTest::newRow("larga") << "B123456740" << K::Invalid << "9 caracteres";
        QTest::newRow("vacía") << "" << K::Invalid << "falta el NIF";
        QTest::newRow("eñe") << "B1234567Ñ" << K::Invalid << "caracteres que un NIF no lleva";
        // kindOf does not tidy its input: a lower-case code is refused although its check figure
        // is right. Typed text has to go through normalized first.
        QTest::newRow("minúsculas sin escribir como la Agencia")
            << "b12345674" << K::Invalid << "caracteres que un NIF no lleva";
        QTest::newRow("letra que no es de NIF") << "I12345674" << K::Invalid << "letra I";
        // An entity code needs seven digits between its letter and its check character, here
        // broken by the A. The next row begins with a digit and so gets another reason.
        QTest::newRow("letras en medio") << "B12A45674" << K::Invalid << "siete cifras";
        QTest::newRow("DNI con letra en medio") << "1234A678Z" << K::Invalid << "forma de un NIF";
    }
    void eachKindOfNifIsChecked()
    {
        QFETCH(QString, code);
        QFETCH(TaxId::Kind, kind);
        QFETCH(QString, reason);
        QString why;
        QCOMPARE(TaxId::kindOf(code, &why), kind);
        QCOMPARE(TaxId::isValid(code), kind != TaxId::Kind::Invalid);
        if (kind == TaxId::Kind::Invalid)
            QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // Public bodies: local corporations, autonomous bodies, State bodies and other public
    // entities (P, Q, S, V); never a company, nor a code that is not valid.
    void publicBodies()
    {
        for (const char *code : {"P2600100H", "Q2826000H", "S2800000H"})
            QVERIFY2(TaxId::isPublicBody(QString::fromLatin1(code)), code);
        // P26001008 begins with the letter of a local corporation but ends in 8 instead of H, so
        // the first letter alone is not enough. G1234567D is a valid entity and still no public
        // body.
        for (const char *code : {"B12345674", "12345678Z", "P26001008", "G1234567D"})
            QVERIFY2(!TaxId::isPublicBody(QString::fromLatin1(code)), code);
    }

    // A client as the agency accepts it: a valid NIF, or another identification whose kind,
    // country and number agree.
    void aClientIsIdentifiedAsTheAgencyTakesIt_data()
    {
        // The three columns are in the order in which Party is filled from braces: country, type
        // of document, number. An empty type means that the number is a Spanish NIF.
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reason"); // empty when it is accepted
        QTest::newRow("NIF") << ""
                             << ""
                             << "B12345674"
                             << "";
        QTest::newRow("NIF de España") << "ES"
                                       << ""
                                       << "12345678Z"
                                       << "";
        QTest::newRow("NIF erróneo") << ""
                                     << ""
                                     << "B12345678"
                                     << "carácter de control";
        QTest::newRow("NIF-IVA francés") << "FR"
                                         << "02"
                                         << "FR12345678901"
                                         << "";
        // The country may be left out of a NIF-IVA, whose prefix already names it. The row of type
        // 06 further down shows another document refused for lack of one.
        QTest::newRow("NIF-IVA sin país") << ""
                                          << "02"
                                          << "DE123456789"
                                          << "";
        // Greece is GR in ISO 3166 but EL in its VAT numbers, so the prefix cannot simply be
        // compared with the country. The next row does the same with XI under GB.
        QTest::newRow("NIF-IVA griego, EL") << "GR"
                                            << "02"
                                            << "EL123456789"
                                            << "";
        QTest::newRow("NIF-IVA de Irlanda del Norte") << "GB"
                                                      << "02"
                                                      << "XI123456789"
                                                      << "";
        QTest::newRow("NIF-IVA británico, ya no") << "GB"
                                                  << "02"
                                                  << "GB123456789"
                                                  << "forma de un NIF-IVA";
        QTest::newRow("NIF-IVA alemán corto") << "DE"
                                              << "02"
                                              << "DE12345678"
                                              << "forma de un NIF-IVA";
        QTest::newRow("NIF-IVA sin prefijo") << "PT"
                                             << "02"
                                             << "123456789"
                                             << "forma de un NIF-IVA";
        QTest::newRow("NIF-IVA rumano con cero delante") << "RO"
                                                         << "02"
                                                         << "RO0123456"
                                                         << "forma de un NIF-IVA";
        // A Spanish client is told by its NIF, so the ES prefix is refused as a NIF-IVA even
        // before a code that is valid by itself.
        QTest::newRow("NIF-IVA español") << "ES"
                                         << "02"
                                         << "ESB12345674"
                                         << "forma de un NIF-IVA";
        QTest::newRow("pasaporte de EE. UU.") << "US"
                                              << "03"
                                              << "P1234567"
                                              << "";
        QTest::newRow("pasaporte español") << "ES"
                                           << "03"
                                           << "AB123456"
                                           << "";
        QTest::newRow("documento de residencia") << "MA"
                                                 << "04"
                                                 << "X-99/7"
                                                 << "";
        QTest::newRow("otro documento, sin país") << ""
                                                  << "06"
                                                  << "123"
                                                  << "falta el país";
        // For Spain another document is taken only as a passport (03) or as not registered (07),
        // and the message must name both ways out.
        QTest::newRow("España sin NIF ni pasaporte") << "ES"
                                                     << "04"
                                                     << "123"
                                                     << "pasaporte (03) o como no censado (07)";
        QTest::newRow("no censado") << "ES"
                                    << "07"
                                    << "12345678Z"
                                    << "";
        // With 07 the number must still be a valid NIF: the remainder 14 asks for Z and not for A.
        QTest::newRow("no censado con NIF erróneo") << "ES"
                                                    << "07"
                                                    << "12345678A"
                                                    << "carácter de control";
        QTest::newRow("no censado fuera de España") << "FR"
                                                    << "07"
                                                    << "12345678Z"
                                                    << "solo para un NIF español";
        QTest::newRow("país que no existe") << "XX"
                                            << "03"
                                            << "1"
                                            << "no es el código de un país";
        QTest::newRow("tipo que no existe") << "US"
                                            << "08"
                                            << "1"
                                            << "no existe";
        QTest::newRow("sin número") << "US"
                                    << "03"
                                    << ""
                                    << "falta el número";
        QTest::newRow("número largo") << "US"
                                      << "03"
                                      << "123456789012345678901"
                                      << "pasa de 20 caracteres";
    }
    void aClientIsIdentifiedAsTheAgencyTakesIt()
    {
        QFETCH(QString, country);
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, reason);
        // The party is normalized before it is judged, the order a caller has to keep, since
        // kindOf and isCountry take the text as it stands.
        const TaxId::Party party = TaxId::normalized({country, type, id});
        QString why;
        QCOMPARE(TaxId::isAcceptedClient(party, &why), reason.isEmpty());
        if (!reason.isEmpty())
            QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // Codes are written as the agency does; another document keeps its characters.
    void aPartyIsStoredWrittenAsItsKindAsks()
    {
        // Without a type the number is rewritten as a NIF, losing the hyphen and gaining the
        // capital; the country is trimmed and raised too.
        const TaxId::Party nif = TaxId::normalized({" es ", "", "b-12345674"});
        QCOMPARE(nif.country, QString("ES"));
        QCOMPARE(nif.id, QString("B12345674"));
        QVERIFY(nif.bySpanishNif());
        const TaxId::Party vat = TaxId::normalized({"fr", " 02 ", "fr 123 456 789 01"});
        QCOMPARE(vat.id, QString("FR12345678901"));
        QCOMPARE(vat.idType, QString("02"));
        // A passport loses only the spaces at its ends. Its case, its hyphen and its inner space
        // may be part of the number, so they stay.
        const TaxId::Party passport = TaxId::normalized({"us", "03", "  p-123 456 "});
        QCOMPARE(passport.country, QString("US"));
        QCOMPARE(passport.id, QString("p-123 456"));
    }

    // The countries are the agency's list: two capital letters of ISO 3166.
    void countries()
    {
        for (const char *code : {"ES", "FR", "PT", "GB", "US", "MA", "XB"})
            QVERIFY2(TaxId::isCountry(QString::fromLatin1(code)), code);
        // UK and EL are not ISO codes, GB and GR are; "es" fails because isCountry compares the
        // text as given.
        for (const char *code : {"UK", "EL", "es", "E", "ESP", ""})
            QVERIFY2(!TaxId::isCountry(QString::fromLatin1(code)), code);
        QCOMPARE(TaxId::idTypes().size(), 6);
        QCOMPARE(TaxId::idTypeName("03"), QString("Pasaporte"));
        QVERIFY(TaxId::idTypeName("01").isEmpty());
    }
};

CUADRIX_CORE_TEST_MAIN(TestTaxId)
#include "tst_taxid.moc"
