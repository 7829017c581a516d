#include "changes.h"

#include "connections.h"
#include "statement.h"

Changes *Changes::instance()
{
    static Changes changes;
    return &changes;
}

bool Changes::written(Statement &write, Kind kind)
{
    if (!write.exec())
        return false;
    announce(kind);
    return true;
}

void Changes::announce(Kind kind)
{
    static const char *const keys[] = {"budgets", "elements", "thirds"};
    Transaction::afterCommit(Connections::company(), QString::fromLatin1(keys[kind]), [kind] {
        Changes *changes = instance();
        switch (kind) {
        case Budgets:
            emit changes->budgetsChanged();
            break;
        case Elements:
            emit changes->elementsChanged();
            break;
        case Thirds:
            emit changes->thirdsChanged();
            break;
        }
    });
}
