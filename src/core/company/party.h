#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The firm or a client as a document names it (a printed budget, a certification, an invoice,
// a registration record): its name, tax code, address and how to reach it.
struct Party
{
    QString name;
    QString taxCode;
    QString city;        // where the firm signs
    QStringList address; // street; postcode and city; province; the blank ones left out
    QString phone;
    QString email;
    QByteArray logo; // any format QImage reads; empty without a logo
    // A client without a Spanish NIF: the kind of its identification ("02" to "07"; empty
    // for a NIF) and the country that issued it; the number is taxCode.
    QString idType = {};
    QString country = {};
    bool publicBody = false; // the client is marked a public administration

    // The lines an address is printed in: the street; the postcode and the city; the province
    // when it is not the city. Blank ones are left out.
    static QStringList addressLines(const QString &street, const QString &postcode,
                                    const QString &city, const QString &province);
};
