#include "app/shell/qt_dialogs.h"

#include <QFileInfo>

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace zavru {

std::string qtFilterList(const std::vector<FileType>& types) {
  std::string list;
  for (const FileType& type : types) {
    if (!list.empty()) list += ";;";
    const std::string named = "(" + type.pattern + ")";
    const bool labelNamesPattern =
        type.label.size() >= named.size() &&
        type.label.compare(type.label.size() - named.size(), named.size(), named) == 0;
    list += labelNamesPattern ? type.label : type.label + " " + named;
  }
  return list;
}

std::string QtDialogs::openFile(const std::string& title, const std::string& startName,
                                const std::vector<FileType>& types) {
  const QString filters = QString::fromStdString(qtFilterList(types));
  QString selected = filters.section(QStringLiteral(";;"), 0, 0);
  const QString path =
      QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                   QString::fromStdString(startName), filters, &selected);
  return path.toStdString();
}

std::string QtDialogs::saveFile(const std::string& title, const std::string& startDirectory,
                                const std::vector<FileType>& types) {
  const QString filters = QString::fromStdString(qtFilterList(types));
  QString selected = filters.section(QStringLiteral(";;"), 0, 0);
  // The name the user types is a base: the writers append their own suffixes, so Qt must
  // neither add one nor ask about replacing a file of the typed name.
  const QString path = QFileDialog::getSaveFileName(
      parent_, QString::fromStdString(title), QString::fromStdString(startDirectory), filters,
      &selected, QFileDialog::DontConfirmOverwrite);
  return path.toStdString();
}

bool QtDialogs::confirmReplace(const std::string& title, const std::string& path) {
  // The question Qt's own save dialog asks, in its words.
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  return QMessageBox::warning(parent_, QString::fromStdString(title),
                              QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                  .arg(name),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::showMessage(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok, parent_);
  box.exec();
}

}  // namespace zavru
