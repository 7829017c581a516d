#pragma once

#include <QObject>

// Tells the lists when records of the open company changed, so they refresh themselves.
class Changes : public QObject
{
    Q_OBJECT
public:
    static Changes *instance();

signals:
    void budgetsChanged();
    void elementsChanged();
    void thirdsChanged();

private:
    Changes() = default;
};
