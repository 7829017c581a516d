/*
 * Plays the tax agency's web service on this machine for the tests, over TLS with client
 * certificates. TestCertificates makes a short-lived authority and its certificates with openssl;
 * AgencyStandIn needs them made before start() and keeps only a pointer to them. A connection
 * passes from incomingConnection() to readFrom(), which gathers the request, and to handle(),
 * which validates it and answers as the script says through respond(). Accepted records stay in
 * m_held, against which later sendings and queries are judged, while counters and lists such as
 * m_arrivals and m_invalid record what happened.
 */
#include "agencystandin.h"
#include "agencyschemas.h"

#include "core/billing/firmcertificate.h"
#include "core/data/companycertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace cuadrix::test {
namespace {
// Namespace names, written into the answers as plain text; nothing is fetched from them. They have
// to match those of the schemas to the letter, or the answers fail their own validation.
const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString sf = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/"
                                  "internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
                                  "SuministroInformacion.xsd");
const QString sfR = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/"
                                   "internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
                                   "RespuestaSuministro.xsd");
const QString sfLRRC = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/"
                                      "internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
                                      "RespuestaConsultaLR.xsd");

// Runs openssl in `folder`, so the steps can name their files without a path. Fails when the
// program cannot be started, takes over a minute, crashes or returns an error, and `why` then
// holds the command and its output.
bool run(const QString &folder, const QStringList &arguments, QString *why)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // openssl explains its errors on the error channel; merged, they are part of what readAll()
    // returns.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // The order matters: an exit code means something only once the process has finished, and
    // finished normally.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("openssl %1: %2")
                   .arg(arguments.join(QLatin1Char(' ')),
                        QString::fromLocal8Bit(p.readAll()) + p.errorString());
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty array, which make() takes as a failure.
QByteArray read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects libxml2's messages.
void collect(void *into, xmlErrorPtr error)
{
    // libxml2 ends its messages with a line break, which is trimmed so that they can be joined on
    // one line.
    if (error && error->message)
        static_cast<QStringList *>(into)->append(
            QStringLiteral("línea %1: %2")
                .arg(error->line)
                .arg(QString::fromUtf8(error->message).trimmed()));
}

// Null when the file cannot be read as a schema. The caller owns the result and releases it with
// xmlSchemaFree; the parser context is no longer needed once the schema is built.
xmlSchemaPtr loadSchema(const QString &file)
{
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(QFile::encodeName(file).constData());
    if (!parser)
        return nullptr;
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    return schema;
}

// The first element child of `node`.
xmlNodePtr firstElement(xmlNodePtr node)
{
    // Text nodes, such as the line breaks between tags, are passed over. A null node gives null,
    // so calls can be chained without checking each one.
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// ISO date and time with its offset, as in 2027-01-02T10:00:00+01:00. Qt writes no offset for a
// plain local time, hence the conversion to an explicit one.
QString today(const QDateTime &at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate);
}
} // namespace

QString agencyDocuments()
{
    return AgencySchemas::folder();
}

// Puts the given PKCS#12 file in place as the firm's certificate, with its password answered
// without asking anyone. Both settings are global and last until forgetFirmCertificate() is
// called.
bool TestCertificates::useAsFirmCertificate(const QByteArray &pkcs12, const QString &password)
{
    // A new name on each call, empresa-1.p12, empresa-2.p12 and so on, so a certificate set
    // earlier keeps its file.
    static int serial = 0;
    QFile file(m_dir.filePath(QStringLiteral("empresa-%1.p12").arg(++serial)));
    if (!file.open(QIODevice::WriteOnly) || file.write(pkcs12) != pkcs12.size())
        return false;
    // Closed first, so that the whole content is on disk when the path is handed over.
    file.close();
    CompanyCertificate::setFile(file.fileName());
    // The password is captured by value because the function is called long after this one has
    // returned.
    FirmCertificate::setPasswordSource(
        [password](const QString &, const QString &, QString *answer) {
            *answer = password;
            return true;
        });
    return true;
}

// Undoes useAsFirmCertificate() so that the next test starts without a certificate. The file stays
// in the temporary folder.
void TestCertificates::forgetFirmCertificate()
{
    CompanyCertificate::setFile(QString());
    FirmCertificate::setPasswordSource({});
}

// Fills the public members with everything a test needs: the authority, the server's certificate
// and key, the client's PKCS#12 and that of a stranger. On failure `why` says which step went
// wrong, and some members may already be set.
bool TestCertificates::make(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no hay carpeta temporal");
        return false;
    }
    const QString d = m_dir.path();
    // The password and the subject are set before the steps are listed, as the commands are built
    // from them.
    password = QStringLiteral("clave de prueba 1");
    clientFile = d + QStringLiteral("/empresa.p12");
    clientSubject = QStringLiteral("EMPRESA DE PRUEBA - B31000001");
    QFile ext(d + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0) {
        *why = QStringLiteral("no se puede escribir en la carpeta temporal");
        return false;
    }
    // openssl reads this file in the third step, so it has to be complete by then.
    ext.close();
    // -nodes leaves the keys without a passphrase: openssl does not stop to ask for one, and
    // QSslKey reads the server's key directly.
    const QStringList rsa = {QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                             QStringLiteral("-nodes")};
    // In order of need: the authority first, then the server's request and its signature, then the
    // same for the client, whose certificate and key are packed into empresa.p12. The stranger's
    // certificate is signed by itself and owes nothing to the authority. All of them last two
    // days, enough for a test run.
    const QStringList steps[] = {
        QStringList{"req", "-x509"} + rsa +
            QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                        "/CN=Autoridad de prueba de cuadrix"},
        QStringList{"req"} + rsa +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
        QStringList{"req"} + rsa +
            QStringList{"-keyout", "client.key", "-out", "client.csr", "-subj",
                        "/CN=" + clientSubject + "/serialNumber=IDCES-B31000001"},
        {"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "client.pem", "-days", "2"},
        {"pkcs12", "-export", "-in", "client.pem", "-inkey", "client.key", "-certfile", "ca.pem",
         "-out", "empresa.p12", "-passout", "pass:" + password},
        // A certificate of another authority, self-signed.
        QStringList{"req", "-x509"} + rsa +
            QStringList{"-keyout", "stranger.key", "-out", "stranger.pem", "-days", "2", "-subj",
                        "/CN=Otra empresa"},
        {"pkcs12", "-export", "-in", "stranger.pem", "-inkey", "stranger.key", "-out",
         "stranger.p12", "-passout", "pass:" + password},
    };
    // The first step that fails ends the work, with `why` already filled by run().
    for (const QStringList &step : steps)
        if (!run(d, step, why))
            return false;
    const QList<QSslCertificate> cas = QSslCertificate::fromData(read(d + "/ca.pem"));
    const QList<QSslCertificate> servers = QSslCertificate::fromData(read(d + "/server.pem"));
    serverKey = QSslKey(read(d + "/server.key"), QSsl::Rsa);
    clientPkcs12 = read(clientFile);
    strangerPkcs12 = read(d + "/stranger.p12");
    // The files are checked by their content as well, since first() below needs lists that are not
    // empty.
    if (cas.isEmpty() || servers.isEmpty() || serverKey.isNull() || clientPkcs12.isEmpty() ||
        strangerPkcs12.isEmpty()) {
        *why = QStringLiteral("openssl no ha dejado los certificados");
        return false;
    }
    ca = cas.first();
    server = servers.first();
    return true;
}

// Owns the four parsed schemas, two for what arrives and two for what is answered. They are parsed
// once in start() and used for every message.
struct AgencyStandIn::Schemas
{
    xmlSchemaPtr sending = nullptr;
    xmlSchemaPtr query = nullptr;
    xmlSchemaPtr sendingAnswer = nullptr;
    xmlSchemaPtr queryAnswer = nullptr;
    ~Schemas()
    {
        // A start() that failed halfway leaves some of them null.
        for (xmlSchemaPtr s : {sending, query, sendingAnswer, queryAnswer})
            if (s)
                xmlSchemaFree(s);
    }
};

AgencyStandIn::AgencyStandIn(QObject *parent) : QTcpServer(parent) {}

AgencyStandIn::~AgencyStandIn()
{
    delete m_schemas;
}

// Loads the schemas and then listens, so no connection is accepted before its messages can be
// validated. `certificates` is kept by address and must outlive this object.
bool AgencyStandIn::start(const TestCertificates &certificates, QString *why)
{
    const QString docs = agencyDocuments();
    if (docs.isEmpty()) {
        *why = QStringLiteral("no están los esquemas de la AEAT");
        return false;
    }
    // A second start() replaces the schemas of the first.
    delete m_schemas;
    m_schemas = new Schemas;
    m_schemas->sending = loadSchema(docs + QStringLiteral("/SuministroLR.xsd"));
    m_schemas->query = loadSchema(docs + QStringLiteral("/ConsultaLR.xsd"));
    m_schemas->sendingAnswer = loadSchema(docs + QStringLiteral("/RespuestaSuministro.xsd"));
    m_schemas->queryAnswer = loadSchema(docs + QStringLiteral("/RespuestaConsultaLR.xsd"));
    if (!m_schemas->sending || !m_schemas->query || !m_schemas->sendingAnswer ||
        !m_schemas->queryAnswer) {
        *why = QStringLiteral("los esquemas de la AEAT no se pueden leer en %1").arg(docs);
        return false;
    }
    m_certificates = &certificates;
    // Port 0 lets the system choose a free one, so several tests can run at once; url() tells
    // which it was.
    if (!listen(QHostAddress::LocalHost, 0)) {
        *why = errorString();
        return false;
    }
    return true;
}

// Has its port only after a successful start(). The host is written as the address that the
// server's certificate names.
QUrl AgencyStandIn::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/"
                               "VerifactuSOAP")
                    .arg(serverPort()));
}

// Sets the verdict for an invoice number, replacing an earlier one for the same number. The number
// "*" applies to the invoices that have no rule of their own, and a code of 0 leaves the error
// fields out of the answer.
void AgencyStandIn::answerNumber(const QString &number, const QString &state, int code,
                                 const QString &text)
{
    m_byNumber.insert(number, Rule{state, code, text});
}

// Takes the place of QTcpServer's own version, which would make a plain socket. The configuration
// has to be complete before startServerEncryption() begins the handshake.
void AgencyStandIn::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    // Deleted directly, as nothing is connected to the socket yet.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration c = socket->sslConfiguration();
    c.setLocalCertificate(m_certificates->server);
    c.setPrivateKey(m_certificates->serverKey);
    c.setCaCertificates({m_certificates->ca});
    // On the server's side Qt does not insist on a client certificate by default; VerifyPeer
    // demands one and checks it against the authority set above.
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(c);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The buffers are kept by socket address; removed here, one cannot pass its leftover bytes to
    // a later socket at the same address.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    // A client whose certificate is not of its authority gets nothing.
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
            [socket](const QList<QSslError> &) { socket->abort(); });
    socket->startServerEncryption();
}

// Called each time bytes arrive, and returns without answering until the request is whole. The
// peer is checked on every call, before anything it sent is read.
void AgencyStandIn::readFrom(QSslSocket *socket)
{
    const QSslCertificate peer = socket->peerCertificate();
    // (QSslCertificate::verify would take the authority as an intermediate, not as trusted.)
    if (peer.isNull() || !socket->sslHandshakeErrors().isEmpty() || peer == m_certificates->ca ||
        peer.issuerInfo(QSslCertificate::CommonName) !=
            m_certificates->ca.subjectInfo(QSslCertificate::CommonName)) {
        socket->abort();
        return;
    }
    // A request may come in several pieces, which are joined here for each connection.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // The blank line that ends the headers; until it arrives there is nothing to interpret.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Stays at -1 without a Content-Length header, and the request is then left waiting. The name
    // with its colon is 15 characters long, and trimmed() removes the space and the carriage
    // return: "Content-Length: 420" gives 420.
    int length = -1;
    for (const QByteArray &line : buffer.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    // With the headers ending at byte 200 and a length of 420, the request is whole at 200 + 4 +
    // 420 = 624 bytes.
    if (length < 0 || buffer.size() < end + 4 + length)
        return;
    const QByteArray head = buffer.left(end);
    const QByteArray body = buffer.mid(end + 4, length);
    // Emptied before answering, so the same request is not handled twice if more bytes arrive.
    buffer.clear();
    if (!head.startsWith("POST ")) {
        respond(socket, 405, QByteArray());
        return;
    }
    const QSslCertificate client = socket->peerCertificate();
    // Keeps the common name of each client that posted a request, in order, so a test can see
    // which certificate was used.
    m_clients.append(client.isNull() ? QString()
                                     : client.subjectInfo(QSslCertificate::CommonName).join(','));
    handle(socket, body);
}

// Checks the message carried inside the SOAP envelope, not the envelope itself. Used for the
// requests and also for the answers written here. A name that is none of the first three means the
// schema for answers to queries. `why` is written only on failure.
bool AgencyStandIn::validate(const QByteArray &document, const char *schemaName, QString *why)
{
    xmlSchemaPtr schema = nullptr;
    // Wrapped so that == compares the text and not the pointers.
    const QByteArray name(schemaName);
    if (name == "sending")
        schema = m_schemas->sending;
    else if (name == "query")
        schema = m_schemas->query;
    else if (name == "sendingAnswer")
        schema = m_schemas->sendingAnswer;
    else
        schema = m_schemas->queryAnswer;
    QStringList errors;
    xmlDocPtr doc = xmlReadMemory(document.constData(), document.size(), "mensaje.xml", "UTF-8",
                                  XML_PARSE_NONET);
    if (!doc) {
        *why = QStringLiteral("no es XML bien formado");
        return false;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr body = nullptr;
    // Found by its local name, so any prefix will do for the envelope.
    for (xmlNodePtr c = firstElement(root); c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "Body"))
            body = c;
    xmlNodePtr content = firstElement(body);
    bool valid = false;
    if (!content) {
        errors << QStringLiteral("el sobre SOAP no lleva nada en su cuerpo");
    } else {
        // The message is validated as an element on its own, which is why the schemas need to know
        // nothing of SOAP. The errors still carry the line within the whole document.
        xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidStructuredErrors(v, collect, &errors);
        valid = xmlSchemaValidateOneElement(v, content) == 0;
        xmlSchemaFreeValidCtxt(v);
    }
    // Released after the validation, because `content` points into it.
    xmlFreeDoc(doc);
    if (!valid)
        *why = errors.join(QStringLiteral("; "));
    return valid;
}

// Queries and sendings share one address and are told apart by the name of the query's element in
// the text. Each request is counted and announced before it is validated, so invalid ones are
// counted too.
void AgencyStandIn::handle(QSslSocket *socket, const QByteArray &body)
{
    if (body.contains("ConsultaFactuSistemaFacturacion")) {
        ++m_queries;
        emit queryArrived();
        QString why;
        if (!validate(body, "query", &why)) {
            // Kept for the test to look at, as the client itself sees only a fault.
            m_invalid << QStringLiteral("consulta: ") + why;
            respond(socket, 500,
                    QByteArrayLiteral("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/"
                                      "envelope/\"><env:Body><env:Fault><faultcode>env:Client"
                                      "</faultcode><faultstring>Codigo[4102].El XML no cumple el "
                                      "esquema.</faultstring></env:Fault></env:Body>"
                                      "</env:Envelope>"));
            return;
        }
        if (m_failQueries) {
            respond(socket, 500,
                    QByteArrayLiteral("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/"
                                      "envelope/\"><env:Body><env:Fault><faultcode>env:Server"
                                      "</faultcode><faultstring>Servicio no disponible"
                                      "</faultstring></env:Fault></env:Body></env:Envelope>"));
            return;
        }
        const QByteArray answer = answerQuery(body);
        if (!validate(answer, "queryAnswer", &why))
            m_invalid << QStringLiteral("respuesta a una consulta: ") + why;
        respond(socket, 200, answer);
        return;
    }
    ++m_sendings;
    m_sendingTimes.append(QDateTime::currentDateTimeUtc());
    m_lastSending = body;
    // Every sending uses up one step, even if it then proves invalid; with the script empty,
    // m_normal applies. With Drop and Hold in the script, the first sending is cut off, the second
    // held back and the third answered as usual. The step is taken before the signal, so a slot
    // that changes the script affects the next sending.
    const Step step = m_script.isEmpty() ? m_normal : m_script.takeFirst();
    emit sendingArrived();
    QString why;
    if (!validate(body, "sending", &why)) {
        m_invalid << QStringLiteral("envío %1: %2").arg(m_sendings).arg(why);
        respond(socket, 500,
                QStringLiteral("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/"
                               "envelope/\"><env:Body><env:Fault><faultcode>env:Client"
                               "</faultcode><faultstring>Codigo[4102].El XML no cumple el "
                               "esquema. %1</faultstring></env:Fault></env:Body></env:Envelope>")
                    .arg(why.toHtmlEscaped())
                    .toUtf8());
        return;
    }
    switch (step.reply) {
    // Cut off before the records are looked at: nothing is held, and the same records can come
    // again as new ones.
    case Reply::Drop:
        socket->abort();
        return;
    // Left without an answer, and its records are not held either. The empty answer tells
    // release() to cut the connection.
    case Reply::Stall:
        m_holding = socket;
        m_heldAnswer.clear();
        emit nowHolding();
        return;
    // The faults too come before any record is held, so the sending leaves no trace in m_held.
    case Reply::ServerFault:
    case Reply::ClientFault:
        respond(socket, 500,
                QStringLiteral("<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/"
                               "envelope/\"><env:Body><env:Fault><faultcode>env:%1</faultcode>"
                               "<faultstring>%2</faultstring><detail><callstack>prueba"
                               "</callstack></detail></env:Fault></env:Body></env:Envelope>")
                    .arg(step.reply == Reply::ServerFault ? "Server" : "Client",
                         step.reply == Reply::ServerFault
                             ? "Error interno del servicio"
                             : "Codigo[4104].El NIF del titular en la cabecera no está "
                               "identificado.")
                    .toUtf8());
        return;
    default:
        break;
    }
    bool ok = true;
    // From here on the accepted records are held, whatever happens to the answer.
    const QByteArray answer = answerSending(body, step, &ok);
    if (!validate(answer, "sendingAnswer", &why))
        m_invalid << QStringLiteral("respuesta al envío %1: %2").arg(m_sendings).arg(why);
    // The opposite of Drop: the records are held but the client never learns it. Sent again
    // unchanged, they come back as duplicates.
    if (step.reply == Reply::Lose) {
        socket->abort();
        return;
    }
    // The records are held and the answer waits for release(). There is room for one connection
    // only, so a second one held would take the place of the first.
    if (step.reply == Reply::Hold) {
        m_holding = socket;
        m_heldAnswer = answer;
        emit nowHolding();
        return;
    }
    respond(socket, 200, answer);
}

// Ends a wait begun in handle(): a held answer is sent, a stalled connection is cut. With nothing
// waiting it does nothing.
void AgencyStandIn::release()
{
    if (m_holding && !m_heldAnswer.isEmpty())
        respond(m_holding, 200, m_heldAnswer);
    else if (m_holding)
        m_holding->abort();
    m_holding = nullptr;
    m_heldAnswer.clear();
}

// Writes the whole answer and closes, one request to a connection. The length is counted on the
// encoded bytes and not on characters, as accents take two in UTF-8.
void AgencyStandIn::respond(QSslSocket *socket, int status, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) +
                     (status == 200 ? " OK" : " Internal Server Error") +
                     "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(out);
    // Closes only once the pending bytes are written, unlike abort(), which would throw them away.
    socket->disconnectFromHost();
}

// Works in three passes: reads the header and the records, judges each record against the rules
// and m_held, and writes the answer with one line for each record in the order they came. It
// changes m_held and m_arrivals, so calling it twice for one sending gives different answers.
QByteArray AgencyStandIn::answerSending(const QByteArray &body, const Step &step, bool *ok)
{
    // The header and the records as they came.
    QString holderName;
    QString holderNif;
    QVector<Arrival> records;
    QXmlStreamReader r(body);
    // The local names of the open elements, outermost first. Every start tag adds one, and each
    // has to be taken off again or the paths of all later elements are wrong.
    QStringList path;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            path << r.name().toString();
            const QString p = path.join('/');
            if (r.name() == QLatin1String("RegistroAlta") ||
                r.name() == QLatin1String("RegistroAnulacion")) {
                // A new record begins; the fields that follow go into the last of the list. Its
                // name stays on the path until the end tag.
                Arrival a;
                a.request = m_sendings;
                a.at = QDateTime::currentDateTimeUtc();
                a.operation = r.name() == QLatin1String("RegistroAlta")
                                  ? QStringLiteral("Alta")
                                  : QStringLiteral("Anulacion");
                records.append(a);
                continue;
            }
            const bool leaf = !p.endsWith("IDFactura") && !p.endsWith("Encadenamiento") &&
                              !p.endsWith("RegistroAnterior") && !p.endsWith("ObligadoEmision");
            if (!leaf)
                continue;
            if (p.endsWith("Cabecera/ObligadoEmision/NombreRazon")) {
                holderName = r.readElementText();
                // readElementText() has already consumed the end tag, so the branch below that
                // shortens the path will not see it and the name is taken off here.
                path.removeLast();
                continue;
            }
            if (p.endsWith("Cabecera/ObligadoEmision/NIF")) {
                holderNif = r.readElementText();
                path.removeLast();
                continue;
            }
            // Other elements before the first record belong to the header and are not needed.
            if (records.isEmpty())
                continue;
            Arrival &a = records.last();
            // What follows the record's own name in the path, for example
            // IDFactura/NumSerieFactura. The full inner path is needed because names repeat:
            // Huella alone is the record's own hash, and Encadenamiento/RegistroAnterior/Huella
            // that of the one before.
            const QString in = p.section(QStringLiteral("Registro") + a.operation + '/', 1);
            const QString name = r.name().toString();
            auto take = [&](QString *into) {
                *into = r.readElementText().trimmed();
                // Keeps the path in step, as for the header's fields above.
                path.removeLast();
            };
            if (in == "IDFactura/NumSerieFactura" || in == "IDFactura/NumSerieFacturaAnulada")
                take(&a.number);
            else if (in == "IDFactura/FechaExpedicionFactura" ||
                     in == "IDFactura/FechaExpedicionFacturaAnulada")
                take(&a.date);
            else if (in == "Encadenamiento/RegistroAnterior/Huella")
                take(&a.previous);
            else if (in == "Huella")
                take(&a.hash);
            else if (in == "Subsanacion")
                take(&a.amends);
            else if (in == "RechazoPrevio")
                take(&a.afterRejection);
            else
                Q_UNUSED(name);
        } else if (r.isEndElement() && !path.isEmpty()) {
            path.removeLast();
        }
    }
    *ok = !r.hasError();

    // Each record against what is held (the operations the validations document admits).
    const QString csv = QStringLiteral("A-PRUEBA%1").arg(++m_csv, 8, 10, QLatin1Char('0'));
    // Counts the records that end up held. It decides below on the CSV and on the state of the
    // whole sending.
    int accepted = 0;
    // The verdict on one record. The list of these runs parallel to the records, with the same
    // index in both.
    struct Said
    {
        QString state;
        int code = 0;
        QString text;
        Held duplicate;
        bool isDuplicate = false;
    };
    QVector<Said> said;
    // In order, with m_held updated along the way, so a record sees those before it in the same
    // sending.
    for (Arrival &a : records) {
        // An invoice is known by issuer, number and date together; the same number on another date
        // is another invoice.
        const QString key = holderNif + '|' + a.number + '|' + a.date;
        Said s;
        // A rule for the number itself goes before the general one.
        auto rule = m_byNumber.constFind(a.number);
        if (rule == m_byNumber.constEnd())
            rule = m_byNumber.constFind(QStringLiteral("*"));
        const bool heldAlready = m_held.contains(key);
        // A rule that rejects goes before all else, and the record is not held. A rule with any
        // other state still lets the checks below refuse the record.
        if (rule != m_byNumber.constEnd() && rule->state == QLatin1String("Incorrecto")) {
            s.state = rule->state;
            s.code = rule->code;
            s.text = rule->text;
        } else if (a.operation == QLatin1String("Alta") && heldAlready &&
                   (a.amends != QLatin1String("S") || a.afterRejection == QLatin1String("X"))) {
            // A registration of an invoice already held is refused unless it amends it:
            // Subsanacion S without RechazoPrevio X. Sent twice unchanged, an invoice is accepted
            // and then gets 3000, with the state of the one held.
            s.state = QStringLiteral("Incorrecto");
            s.code = 3000;
            s.text = QStringLiteral("Registro de facturación duplicado.");
            s.isDuplicate = true;
            s.duplicate = m_held.value(key);
        } else if (!heldAlready &&
                   ((a.operation == QLatin1String("Alta") && a.amends == QLatin1String("S") &&
                     a.afterRejection != QLatin1String("X")) ||
                    a.operation == QLatin1String("Anulacion"))) {
            // Amending or cancelling needs something held. Only an amendment marked RechazoPrevio
            // X may come for an invoice that is not, as its earlier record was rejected and never
            // held.
            s.state = QStringLiteral("Incorrecto");
            s.code = 3002;
            s.text = QStringLiteral("No existe el registro de facturación.");
        } else {
            s.state = rule != m_byNumber.constEnd() ? rule->state : QStringLiteral("Correcto");
            s.code = rule != m_byNumber.constEnd() ? rule->code : 0;
            s.text = rule != m_byNumber.constEnd() ? rule->text : QString();
            // Replaces what was held under the same key, so an amendment or a cancellation leaves
            // its own hash and state. A cancelled invoice stays held, and registering it afresh
            // counts as a duplicate.
            Held h;
            h.hash = a.hash;
            h.number = a.number;
            h.date = a.date;
            h.issuer = holderNif;
            // What is held speaks of the invoice and not of the record, with other words:
            // AceptadoConErrores in the answer becomes AceptadaConErrores here.
            h.state = a.operation == QLatin1String("Anulacion")
                          ? QStringLiteral("Anulada")
                          : (s.state == QLatin1String("AceptadoConErrores")
                                 ? QStringLiteral("AceptadaConErrores")
                                 : QStringLiteral("Correcta"));
            m_held.insert(key, h);
            ++accepted;
        }
        a.answered = s.state;
        said.append(s);
        // Refused records are logged too, each with its verdict.
        m_arrivals.append(a);
    }
    const bool allRight = std::all_of(said.cbegin(), said.cend(), [](const Said &s) {
        return s.state == QLatin1String("Correcto");
    });

    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    // Declared before the first element, the namespaces are written on the envelope, and the
    // elements below use these prefixes.
    x.writeNamespace(soap, QStringLiteral("env"));
    x.writeNamespace(sfR, QStringLiteral("tikR"));
    x.writeNamespace(sf, QStringLiteral("tik"));
    x.writeStartElement(soap, QStringLiteral("Envelope"));
    x.writeEmptyElement(soap, QStringLiteral("Header"));
    x.writeStartElement(soap, QStringLiteral("Body"));
    x.writeStartElement(sfR, QStringLiteral("RespuestaRegFactuSistemaFacturacion"));
    // The receipt code and the presentation data are given only if at least one record was
    // accepted.
    if (accepted > 0) {
        x.writeTextElement(sfR, QStringLiteral("CSV"), csv);
        x.writeStartElement(sfR, QStringLiteral("DatosPresentacion"));
        x.writeTextElement(sf, QStringLiteral("NIFPresentador"), holderNif);
        x.writeTextElement(sf, QStringLiteral("TimestampPresentacion"),
                           today(QDateTime::currentDateTime()));
        x.writeEndElement();
    }
    x.writeStartElement(sfR, QStringLiteral("Cabecera"));
    x.writeStartElement(sf, QStringLiteral("ObligadoEmision"));
    x.writeTextElement(sf, QStringLiteral("NombreRazon"), holderName);
    x.writeTextElement(sf, QStringLiteral("NIF"), holderNif);
    x.writeEndElement();
    x.writeEndElement();
    // The seconds the client is told to wait: those of the step when it is a Wait, and otherwise
    // those of m_normal.
    x.writeTextElement(sfR, QStringLiteral("TiempoEsperaEnvio"),
                       QString::number(step.reply == Reply::Wait ? step.wait : m_normal.wait));
    // One record accepted and one refused give ParcialmenteCorrecto, and so does a sending whose
    // records were all accepted but one of them with errors. Incorrecto needs all of them refused.
    x.writeTextElement(sfR, QStringLiteral("EstadoEnvio"),
                       allRight ? QStringLiteral("Correcto")
                                : (accepted > 0 ? QStringLiteral("ParcialmenteCorrecto")
                                                : QStringLiteral("Incorrecto")));
    for (int i = 0; i < records.size(); ++i) {
        const Arrival &a = records.at(i);
        const Said &s = said.at(i);
        x.writeStartElement(sfR, QStringLiteral("RespuestaLinea"));
        x.writeStartElement(sfR, QStringLiteral("IDFactura"));
        x.writeTextElement(sf, QStringLiteral("IDEmisorFactura"), holderNif);
        x.writeTextElement(sf, QStringLiteral("NumSerieFactura"), a.number);
        x.writeTextElement(sf, QStringLiteral("FechaExpedicionFactura"), a.date);
        x.writeEndElement();
        x.writeStartElement(sfR, QStringLiteral("Operacion"));
        x.writeTextElement(sf, QStringLiteral("TipoOperacion"), a.operation);
        // Echoed only when the record brought them.
        if (!a.amends.isEmpty())
            x.writeTextElement(sf, QStringLiteral("Subsanacion"), a.amends);
        if (!a.afterRejection.isEmpty())
            x.writeTextElement(sf, QStringLiteral("RechazoPrevio"), a.afterRejection);
        x.writeEndElement();
        x.writeTextElement(sfR, QStringLiteral("EstadoRegistro"), s.state);
        // A code of 0 means there is no error to describe.
        if (s.code > 0) {
            x.writeTextElement(sfR, QStringLiteral("CodigoErrorRegistro"), QString::number(s.code));
            x.writeTextElement(sfR, QStringLiteral("DescripcionErrorRegistro"), s.text);
        }
        if (s.isDuplicate) {
            x.writeStartElement(sfR, QStringLiteral("RegistroDuplicado"));
            x.writeTextElement(sf, QStringLiteral("IdPeticionRegistroDuplicado"),
                               QStringLiteral("20270102000000000001"));
            // The state the invoice already had, not the verdict on this record.
            x.writeTextElement(sf, QStringLiteral("EstadoRegistroDuplicado"), s.duplicate.state);
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Answers from m_held with the invoices of one issuer in one month, and of one number if the query
// gives it. It changes nothing.
QByteArray AgencyStandIn::answerQuery(const QByteArray &body)
{
    QString nif;
    QString name;
    QString number;
    QString year;
    QString month;
    QXmlStreamReader r(body);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // Refers to the reader's own text, so it is not used again once readElementText() has
        // moved on.
        const QStringRef n = r.name();
        // The first NIF and name found are kept, so later ones in the query do not replace them.
        if (n == QLatin1String("NIF") && nif.isEmpty())
            nif = r.readElementText();
        else if (n == QLatin1String("NombreRazon") && name.isEmpty())
            name = r.readElementText();
        else if (n == QLatin1String("NumSerieFactura"))
            number = r.readElementText();
        else if (n == QLatin1String("Ejercicio"))
            year = r.readElementText();
        else if (n == QLatin1String("Periodo"))
            month = r.readElementText();
    }
    QVector<Held> found;
    // Dates are held as day-month-year: 02-01-2027 has its month at position 3 and its year in the
    // last four characters, and matches the period 01 of 2027. The month is compared as text, so
    // it needs its two digits. Cancelled invoices are found as well.
    for (const Held &h : m_held)
        if (h.issuer == nif && (number.isEmpty() || h.number == number) &&
            h.date.mid(3, 2) == month && h.date.right(4) == year)
            found.append(h);

    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeNamespace(soap, QStringLiteral("env"));
    x.writeNamespace(sfLRRC, QStringLiteral("tikLRRC"));
    x.writeNamespace(sf, QStringLiteral("tik"));
    x.writeStartElement(soap, QStringLiteral("Envelope"));
    x.writeStartElement(soap, QStringLiteral("Body"));
    x.writeStartElement(sfLRRC, QStringLiteral("RespuestaConsultaFactuSistemaFacturacion"));
    x.writeStartElement(sfLRRC, QStringLiteral("Cabecera"));
    x.writeTextElement(sf, QStringLiteral("IDVersion"), QStringLiteral("1.0"));
    x.writeStartElement(sf, QStringLiteral("ObligadoEmision"));
    x.writeTextElement(sf, QStringLiteral("NombreRazon"), name);
    x.writeTextElement(sf, QStringLiteral("NIF"), nif);
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(sfLRRC, QStringLiteral("PeriodoImputacion"));
    x.writeTextElement(sfLRRC, QStringLiteral("Ejercicio"), year);
    x.writeTextElement(sfLRRC, QStringLiteral("Periodo"), month);
    x.writeEndElement();
    // Everything found goes in a single answer, so there is no further page to ask for.
    x.writeTextElement(sfLRRC, QStringLiteral("IndicadorPaginacion"), QStringLiteral("N"));
    // With nothing found the answer is still complete, and just has no records after this.
    x.writeTextElement(sfLRRC, QStringLiteral("ResultadoConsulta"),
                       found.isEmpty() ? QStringLiteral("SinDatos") : QStringLiteral("ConDatos"));
    for (const Held &h : found) {
        x.writeStartElement(sfLRRC,
                            QStringLiteral("RegistroRespuestaConsultaFactuSistemaFacturacion"));
        x.writeStartElement(sfLRRC, QStringLiteral("IDFactura"));
        x.writeTextElement(sf, QStringLiteral("IDEmisorFactura"), h.issuer);
        x.writeTextElement(sf, QStringLiteral("NumSerieFactura"), h.number);
        x.writeTextElement(sf, QStringLiteral("FechaExpedicionFactura"), h.date);
        x.writeEndElement();
        x.writeStartElement(sfLRRC, QStringLiteral("DatosRegistroFacturacion"));
        x.writeTextElement(sfLRRC, QStringLiteral("TipoHuella"), QStringLiteral("01"));
        // The hash of the last record accepted for the invoice, which a client can compare with
        // its own.
        x.writeTextElement(sfLRRC, QStringLiteral("Huella"), h.hash);
        x.writeEndElement();
        x.writeStartElement(sfLRRC, QStringLiteral("EstadoRegistro"));
        x.writeTextElement(sfLRRC, QStringLiteral("TimestampUltimaModificacion"),
                           today(QDateTime::currentDateTime()));
        x.writeTextElement(sfLRRC, QStringLiteral("EstadoRegistro"), h.state);
        x.writeEndElement();
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

} // namespace cuadrix::test
