#pragma once

#include <QString>

namespace sonafex {

/// The application's title from its executable's path: the file name without
/// its directory, cut before its first ".", every character after the first
/// in lower case ("C:/X/NAME.EXE" gives "Name").
QString applicationTitle(const QString& executablePath);

}  // namespace sonafex
