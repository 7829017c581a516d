#pragma once

#include <QString>

// Numbers written out in Spanish, as a budget's total and its price tables give them in words:
// "CIENTO VEINTITRÉS MIL CUATROCIENTOS CINCUENTA Y SEIS EUROS CON SETENTA Y OCHO CÉNTIMOS",
// always in capitals, one cent "CON UN CÉNTIMO".
namespace NumberWords {

// How "1" is said: before a masculine noun ("un euro", "veintiún mil"), on its own ("uno",
// "ciento uno") or before a feminine noun ("una", "doscientas una").
enum class Form { BeforeNoun, Alone, Feminine };

// A whole number from 0 to 999 999 999 999 in capitals ("CERO", "CIENTO UNO",
// "DOS MILLONES"); an empty text outside that range.
QString cardinal(qint64 n, Form form = Form::Alone);

// An amount in euros, rounded to the cent: "UN EURO", "VEINTIÚN MIL EUROS", "UN MILLÓN DE
// EUROS", "CERO EUROS CON CINCO CÉNTIMOS", "MENOS ..." below zero. Beyond 999 999 999 999,99
// the figures themselves.
QString euros(double amount);

} // namespace NumberWords
