// zavru-fli: the converter's window.
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/converter_shell.h"
#include "app/shell/qt_dialogs.h"

namespace {

// While the toolkit starts, a fatal message from Qt means that no display could be opened
// (Qt would abort); the user gets one plain line and an exit code instead.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    // Qt's own fatal text suggests reinstalling, which would not help; its warnings before
    // it have said what failed.
    std::fputs(
        "zavru-fli: cannot open a display for the window; start it on a desktop, or set "
        "DISPLAY to a running X server\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

const char* const USAGE =
    "Usage: zavru-fli [PICTURE]\n"
    "Opens the converter's window; a PICTURE (BMP, JPEG or PNG) is opened at once.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Asking for help or the version needs no display.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "-h" || argument == "--help") {
      std::fputs(USAGE, stdout);
      return EXIT_SUCCESS;
    }
    if (argument == "--version") {
      std::puts("zavru-fli " ZAVRU_VERSION);
      return EXIT_SUCCESS;
    }
  }
  const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);

  // zavru-fli [PICTURE]: the picture is opened at start, as "Open Image" would open it.
  // (Qt has taken its own options out of the list.)
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  std::optional<std::string> picture;
  bool optionsEnd = false;
  for (const QString& argument : arguments) {
    if (!optionsEnd && argument == QStringLiteral("--")) {
      optionsEnd = true;
    } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      std::fprintf(stderr, "zavru-fli: unknown option %s\n%s", argument.toLocal8Bit().constData(), USAGE);
      return EXIT_FAILURE;
    } else if (picture) {
      std::fputs("zavru-fli: opens one picture; the others are ignored\n", stderr);
      break;
    } else {
      picture = QFile::encodeName(argument).toStdString();  // the name's own bytes
    }
  }

  zavru::QtDialogs dialogs;
  zavru::ConverterShell shell(dialogs);
  dialogs.setParent(&shell.window());
  if (picture) shell.window().openPicture(*picture);
  return shell.run();
}
