#pragma once

#include <QObject>

class Statement;

// Tells the lists when records of the open company changed, so they refresh themselves. The
// data-access classes announce their writes here; a write inside a transaction is announced
// once the outermost one commits, and not at all when it is rolled back.
class Changes : public QObject
{
    Q_OBJECT
public:
    enum Kind { Budgets, Elements, Thirds };

    static Changes *instance();

    // Runs the write and, when it succeeds, announces that records of `kind` changed. Its result.
    static bool written(Statement &write, Kind kind);
    // Announces that records of `kind` changed, once the outermost transaction commits.
    static void announce(Kind kind);

signals:
    void budgetsChanged();
    void elementsChanged();
    void thirdsChanged();

private:
    Changes() = default;
};
