#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <QPair>
#include <QVector>

#include <optional>

class QSqlQueryModel;

// Writes a failure as "<label> <error text>" to the debug log.
void logFailure(const QString &label, const QString &errorText);

// Text for a NOT NULL column: an empty text rather than a null one (which binds as NULL).
inline QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The label the application and the forms log a failed statement with.
inline constexpr char queryErrorLabel[] = "Error ejecutando el query: ";

// One prepared statement on a connection: opens the connection when it is closed, prepares
// the text, binds values by placeholder name, executes, and logs "<label> <driver error>"
// on failure. The connection is closed again when the statement goes out of scope, but
// only if this statement opened it: a caller holding it open (a Transaction) keeps it open.
class Statement
{
public:
    Statement(QSqlDatabase db, const QString &sql, QString failureLabel);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(const QString &placeholder, const QVariant &value);
    bool exec();

    // Reading rows after a successful exec.
    bool next();
    QVariant value(int column) const;
    QSqlQuery &query();

    QString errorText() const { return m_error; }
    QVariant lastInsertId() const;

private:
    void fail(const QString &errorText);

    QSqlDatabase m_db;
    QString m_label;
    QString m_error;
    std::optional<QSqlQuery> m_own;
    QSqlQuery *m_query = nullptr; // m_own, or a prepared query kept by a Transaction
    bool m_opened = false;
    bool m_ready = false;
};

// Holds a connection open around several statements: all of them or none. Not committed
// when it goes out of scope, it rolls back; it closes the connection only if it opened it.
// While it lives, statements of the same text on its connection are prepared once.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    // False when the transaction could not start or the commit failed (then rolled back).
    bool commit();
    void rollback();

private:
    void forgetPrepared();

    QSqlDatabase m_db;
    bool m_opened = false;
    bool m_active = false;
    bool m_keepsPrepared = false;
};

// Runs a query into a model and reads every row before the connection is closed again (only
// when this call opened it), so all rows stay reachable. Values are bound by placeholder.
// False when the query failed; the model then holds no rows.
bool fillModel(QSqlQueryModel *model, QSqlDatabase db, const QString &sql,
               const QVector<QPair<QString, QVariant>> &values = {});
