#include "companycopy.h"

namespace CompanyCopy {
namespace {
Result notYet()
{
    Result result;
    result.ok = false;
    result.message = QStringLiteral("Todavía no disponible.");
    return result;
}
} // namespace

Result toServer(const QString &, const ServerDetails &, const QString &, const Progress &)
{
    return notYet();
}

Result toFile(const QString &, const Progress &)
{
    return notYet();
}

} // namespace CompanyCopy
