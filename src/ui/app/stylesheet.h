#pragma once

#include <QString>

// The text of a style sheet resource: its bytes as UTF-8 up to the first zero byte; empty
// when the resource is missing or unreadable.
QString readStyleSheet(const QString &resourcePath);

inline constexpr char defaultStyleSheet[] = ":/resources/styles/ribbon_blue.qss";
