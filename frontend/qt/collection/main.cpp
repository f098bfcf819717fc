// sonafex-collection: every patch of a collection of libraries in one window,
// to search, sort, chart, rename, recategorise and gather into new libraries.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>

#include "CollectionWindow.h"
#include "Measurement.h"

// Q_INIT_RESOURCE must be used outside any namespace; the icon lives in the
// forms' static library, whose initialiser nothing else here would keep.
static void initPictures() {
  Q_INIT_RESOURCE(sonafex);
}

int main(int argc, char** argv) {
  sonafex::noteProgramStart();
  QApplication application(argc, argv);
  initPictures();
  QCoreApplication::setApplicationName(QStringLiteral("sonafex-collection"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SONAFEX_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("sonafex-collection"));
  application.setWindowIcon(QIcon(QStringLiteral(":/sonafex.svg")));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Shows every patch of the given libraries and folders in one window."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption names(QStringLiteral("names"),
                                 QStringLiteral("The category names (default: d20sem.hru in the first opened "
                                                "folder, else in the working directory)."),
                                 QStringLiteral("FILE"));
  const QCommandLineOption charset(QStringLiteral("charset"),
                                   QStringLiteral("How name bytes are shown and typed: windows-1252 (default) "
                                                  "or atari-st."),
                                   QStringLiteral("CHARSET"), QStringLiteral("windows-1252"));
  parser.addOption(names);
  parser.addOption(charset);
  parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Libraries and folders to open."),
                               QStringLiteral("[PATH...]"));
  parser.process(application);

  const auto chosenCharset = sonafex::charsetNamed(parser.value(charset).toStdString());
  if (!chosenCharset) {
    std::fprintf(stderr, "sonafex-collection: unknown charset \"%s\" (windows-1252 or atari-st)\n",
                 qPrintable(parser.value(charset)));
    return 2;
  }
  sonafex::CollectionWindow window(*chosenCharset, parser.value(names));
  window.show();
  sonafex::startMeasurementIfAsked(window);
  window.openPaths(parser.positionalArguments());
  return QApplication::exec();
}
