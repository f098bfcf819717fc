#pragma once

#include <QString>

namespace sonafex {

/// The application's title from its executable's path (the rule of
/// TitleRule.h, with Qt's lower case): "C:/X/NAME.EXE" gives "Name".
QString applicationTitle(const QString& executablePath);

}  // namespace sonafex
