// sonafex-collection: every patch of a collection of libraries in one window,
// to search, sort, chart, rename, recategorise and gather into new libraries.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <optional>
#include <string_view>

#include "CollectionWindow.h"
#include "Measurement.h"

// Q_INIT_RESOURCE must be used outside any namespace; the icon lives in the
// forms' static library, whose initialiser nothing else here would keep.
static void initPictures() {
  Q_INIT_RESOURCE(sonafex);
}

namespace {

void describe(QCommandLineParser& parser, const QCommandLineOption& names, const QCommandLineOption& charset) {
  parser.setApplicationDescription(
      QStringLiteral("Shows every patch of the given libraries and folders in one window."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(names);
  parser.addOption(charset);
  parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Libraries and folders to open."),
                               QStringLiteral("[PATH...]"));
}

void nameProgram() {
  QCoreApplication::setApplicationName(QStringLiteral("sonafex-collection"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SONAFEX_VERSION));
}

}  // namespace

int main(int argc, char** argv) {
  sonafex::noteProgramStart();
  const QCommandLineOption names(QStringLiteral("names"),
                                 QStringLiteral("The category names (default: d20sem.hru in the first opened "
                                                "folder, else in the working directory)."),
                                 QStringLiteral("FILE"));
  const QCommandLineOption charset(QStringLiteral("charset"),
                                   QStringLiteral("How name bytes are shown and typed in this run: atari-st or "
                                                  "windows-1252 (default: as last chosen in View > Character Set, "
                                                  "at first atari-st)."),
                                   QStringLiteral("CHARSET"));
  // --help and --version are answered before the toolkit starts, so that
  // they need no display. Only they: the toolkit's own options (-platform)
  // are known to QApplication alone.
  bool asksForWords = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    asksForWords = asksForWords || argument == "-h" || argument == "--help" || argument == "-?" ||
                   argument == "--help-all" || argument == "-v" || argument == "--version";
  }
  if (asksForWords) {
    QCoreApplication terminal(argc, argv);
    nameProgram();
    QCommandLineParser parser;
    describe(parser, names, charset);
    parser.process(terminal);
  }
  QApplication application(argc, argv);
  initPictures();
  nameProgram();
  QGuiApplication::setDesktopFileName(QStringLiteral("sonafex-collection"));
  application.setWindowIcon(QIcon(QStringLiteral(":/sonafex.svg")));

  QCommandLineParser parser;
  describe(parser, names, charset);
  parser.process(application);

  std::optional<sonafex::Charset> chosenCharset;
  if (parser.isSet(charset)) {
    chosenCharset = sonafex::charsetNamed(parser.value(charset).toStdString());
    if (!chosenCharset) {
      std::fprintf(stderr, "sonafex-collection: unknown charset \"%s\" (windows-1252 or atari-st)\n",
                   qPrintable(parser.value(charset)));
      return 2;
    }
  }
  sonafex::CollectionWindow window(chosenCharset, parser.value(names));
  window.show();
  sonafex::startMeasurementIfAsked(window);
  window.openPaths(parser.positionalArguments());
  return QApplication::exec();
}
