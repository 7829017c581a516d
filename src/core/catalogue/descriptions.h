#pragma once

#include <QString>

// Descriptions are stored as the user typed them. Some were stored as rich text (HTML) by
// earlier versions, or come so from outside; what is shown, printed, exported or searched is
// their text.
namespace Descriptions {

// The text of a description: rich text as the words it shows, with its line ends as "\n", no
// blank lines at either end and at most one between paragraphs.
QString plain(const QString &description);

} // namespace Descriptions
