#include "Title.h"

#include <QRegularExpression>

namespace sonafex {

QString applicationTitle(const QString& executablePath) {
  // Backslashes too, so a Windows path reads the same on every platform.
  QString name = executablePath.mid(executablePath.lastIndexOf(QRegularExpression(QStringLiteral("[/\\\\]"))) + 1);
  name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace sonafex
