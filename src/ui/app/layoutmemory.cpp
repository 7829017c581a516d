#include "layoutmemory.h"

#include "mapplication.h"

#include <QHeaderView>
#include <QSettings>
#include <QTimer>

namespace LayoutMemory {

QSettings *settings()
{
    MApplication *app = MApplication::instance();
    return app ? app->settings() : nullptr;
}

void keepColumns(QHeaderView *header, const QString &key)
{
    QSettings *s = settings();
    if (!s || !header)
        return;
    // Kept by the number of columns too: a state saved for another set is not restored.
    const QString name = QStringLiteral("columns/%1-%2").arg(key).arg(header->count());
    const QByteArray kept = s->value(name).toByteArray();
    if (!kept.isEmpty())
        header->restoreState(kept);
    // Kept once the change is done: a section hidden is marked so only after it was resized
    // to nothing, and a header with a stretched section hides and resizes later still.
    auto save = [header, name] {
        if (header->property("cuadrixSavePending").toBool())
            return;
        header->setProperty("cuadrixSavePending", true);
        QTimer::singleShot(0, header, [header, name] {
            header->setProperty("cuadrixSavePending", false);
            if (QSettings *s = settings())
                s->setValue(name, header->saveState());
        });
    };
    QObject::connect(header, &QHeaderView::sectionResized, header, save);
    QObject::connect(header, &QHeaderView::sectionMoved, header, save);
    QObject::connect(header, &QHeaderView::geometriesChanged, header, save);
}

} // namespace LayoutMemory
