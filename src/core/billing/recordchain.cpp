#include "recordchain.h"

#include <QCoreApplication>

namespace RecordChain {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordChain", sourceText);
}

QString shortDay(const QString &moment)
{
    const QDateTime at = QDateTime::fromString(moment, Qt::ISODate);
    return at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : moment;
}

// A finding about `row` (or about no row at all).
Finding about(Chain chain, const QString &issuer, int position, const Link *row,
              const char *anomaly, const QString &kind, int keyPosition, const QString &fault)
{
    Finding f;
    f.chain = chain;
    f.issuer = issuer;
    f.position = position;
    f.anomaly = QLatin1String(anomaly);
    f.key = QStringLiteral("%1:%2:%3:%4")
                .arg(chain == Chain::Records ? QLatin1Char('R') : QLatin1Char('E'))
                .arg(issuer, kind)
                .arg(keyPosition);
    f.fault = fault;
    if (row) {
        f.hasRow = true;
        f.number = row->number;
        f.date = row->date;
        f.eventType = row->eventType;
        f.moment = row->moment;
        f.hash = row->hash;
        f.invoiceId = row->invoiceId;
    }
    return f;
}

QString missing(int first, int last)
{
    return first == last ? text("falta el registro %1").arg(first)
                         : text("faltan los registros %1 a %2").arg(first).arg(last);
}

// The rows missing from `first` to the position the key ends with: the same rows missing, the
// same key, whether they are found missing at the end or, once the chain went on, before a row.
QString gapKind(int first)
{
    return QStringLiteral("gap:%1").arg(first);
}

// A row that does not follow on from the one before it (`before`, the highest position under
// its own; none when there is none): a row missing between them, or a fingerprint that is not
// the one it holds as the previous.
void link(Chain chain, const QString &issuer, const Link &row, const Link *before,
          QVector<Finding> &found)
{
    const int expected = before ? before->position + 1 : 1;
    if (row.position > expected) {
        // Anomaly 04: a row that is not the first, whose previous one is not there.
        found.append(about(chain, issuer, row.position, &row, "04", gapKind(expected),
                           row.position - 1, missing(expected, row.position - 1)));
    } else if (!before && !row.previous.isEmpty()) {
        found.append(about(chain, issuer, row.position, &row, "06", QStringLiteral("first"),
                           row.position,
                           text("es el primero de la cadena y dice ir detrás de otro")));
    } else if (before && row.previous != before->hash) {
        // Anomaly 08: the previous fingerprint it holds is not the previous row's. The row
        // before it changed, or this one: the key is the link's, the same whichever is seen.
        found.append(about(chain, issuer, row.position, &row, "08", QStringLiteral("link"),
                           row.position, text("no enlaza con la huella del anterior")));
    }
}

void integrity(Chain chain, const QString &issuer, const Link &row, QVector<Finding> &found)
{
    if (!row.hashMatches)
        found.append(about(chain, issuer, row.position, &row, "01", QStringLiteral("fields"),
                           row.position, text("su huella no corresponde a sus datos")));
}

// A row made before the one before it (anomaly 11) or after `now` (13), past the tolerance.
void dates(Chain chain, const QString &issuer, const Link &row, const Link *before,
           const QDateTime &now, QVector<Finding> &found)
{
    const QDateTime at = QDateTime::fromString(row.moment, Qt::ISODate);
    if (!at.isValid()) {
        found.append(
            about(chain, issuer, row.position, &row, "14", QStringLiteral("moment"), row.position,
                  text("su fecha y hora de generación («%1») no se entiende").arg(row.moment)));
        return;
    }
    if (before && before->position == row.position - 1) {
        const QDateTime earlier = QDateTime::fromString(before->moment, Qt::ISODate);
        if (earlier.isValid() && at.secsTo(earlier) > toleranceSeconds)
            found.append(about(chain, issuer, row.position, &row, "11", QStringLiteral("order"),
                               row.position,
                               text("se generó el %1, antes que el anterior (%2)")
                                   .arg(shortDay(row.moment), shortDay(before->moment))));
    }
    if (now.isValid() && now.secsTo(at) > toleranceSeconds)
        found.append(about(
            chain, issuer, row.position, &row, "13", QStringLiteral("future"), row.position,
            text("se generó el %1, después de la hora de este equipo (%2): "
                 "compruebe el reloj")
                .arg(shortDay(row.moment), now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))));
}

// How the chain's last row (none when it is empty) stands against its head.
void end(Chain chain, const QString &issuer, const Link *last, const Head &head,
         QVector<Finding> &found)
{
    if (!head.known) {
        if (last)
            found.append(about(chain, issuer, last->position, last, "06", QStringLiteral("head"), 0,
                               text("no consta dónde termina la cadena: falta la anotación de "
                                    "su último registro")));
        return;
    }
    const int lastPosition = last ? last->position : 0;
    if (head.position > lastPosition) {
        // Anomaly 05: the last row there is was not the last one written.
        found.append(about(chain, issuer, lastPosition + 1, last, "05", gapKind(lastPosition + 1),
                           head.position,
                           missing(lastPosition + 1, head.position) +
                               text(" (la cadena llegaba al %1)").arg(head.position)));
    } else if (head.position == lastPosition && last && head.hash != last->hash) {
        // Anomaly 07: the last row is not the one written there, whose fingerprint the head
        // kept. The break is the link to the next row (which chains to the head), so it keeps
        // the key it will have once that row is there.
        found.append(about(chain, issuer, lastPosition, last, "07", QStringLiteral("link"),
                           lastPosition + 1,
                           text("no es el que se escribió: su huella era %1").arg(head.hash)));
    } else if (head.position < lastPosition) {
        found.append(about(chain, issuer, head.position + 1, last, "06", QStringLiteral("beyond"),
                           head.position + 1,
                           text("la cadena terminaba en el registro %1: los siguientes se "
                                "añadieron por otra vía")
                               .arg(head.position)));
    }
}
} // namespace

Link linkOf(const Records::Record &r)
{
    Link l;
    l.position = r.position;
    l.previous = r.previous;
    l.hash = r.hash;
    l.moment = r.moment;
    l.hashMatches = Records::fingerprintOf(r) == r.hash;
    l.number = r.number;
    l.date = r.date;
    l.invoiceId = r.invoiceId;
    return l;
}

Link linkOf(const Records::Event &e)
{
    Link l;
    l.position = e.position;
    l.previous = e.previous;
    l.hash = e.hash;
    l.moment = e.moment;
    l.hashMatches = Records::fingerprintOf(e) == e.hash;
    l.eventType = e.type;
    return l;
}

QString Finding::chainName() const
{
    return chain == Chain::Events ? QStringLiteral("eventos") : QStringLiteral("registros");
}

QString Finding::text() const
{
    const QString of = chain == Chain::Events ? RecordChain::text("registros de eventos")
                                              : RecordChain::text("registros de facturación");
    if (position <= 0)
        return RecordChain::text("Los %1 del NIF «%2» no están completos: %3.")
            .arg(of, issuer, fault);
    return RecordChain::text("Los %1 del NIF «%2» están rotos en el registro %3: %4.")
        .arg(of, issuer)
        .arg(position)
        .arg(fault);
}

QVector<Finding> walk(Chain chain, const QString &issuer, const QVector<Link> &rows,
                      const Head &head, const QDateTime &now)
{
    QVector<Finding> found;
    const Link *before = nullptr;
    for (const Link &row : rows) {
        link(chain, issuer, row, before, found);
        integrity(chain, issuer, row, found);
        dates(chain, issuer, row, before, now, found);
        before = &row;
    }
    end(chain, issuer, before, head, found);
    return found;
}

QVector<Finding> tail(Chain chain, const QString &issuer, const Link *last, const Link *beforeLast,
                      const Head &head, const QDateTime &now)
{
    QVector<Finding> found;
    end(chain, issuer, last, head, found);
    if (last) {
        link(chain, issuer, *last, beforeLast, found);
        integrity(chain, issuer, *last, found);
        dates(chain, issuer, *last, beforeLast, now, found);
    }
    return found;
}

Next next(const Link *last, const Head &head)
{
    Next n;
    if (head.known && (!last || head.position >= last->position)) {
        n.position = head.position + 1;
        n.previous = head.hash;
    } else if (last) {
        n.position = last->position + 1;
        n.previous = last->hash;
    }
    return n;
}

} // namespace RecordChain
