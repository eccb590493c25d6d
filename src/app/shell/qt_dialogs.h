#pragma once
// Qt's standard dialogs behind ShellDialogs.
#include "app/shell/shell_dialogs.h"

class QWidget;

namespace zavru {

class QtDialogs : public ShellDialogs {
 public:
  // parent is the window the dialogs are modal to; it may be set later, or stay null.
  void setParent(QWidget* parent) { parent_ = parent; }

  std::string openFile(const std::string& title, const std::string& startName,
                       const std::vector<FileType>& types) override;
  std::string saveFile(const std::string& title, const std::string& startDirectory,
                       const std::vector<FileType>& types) override;
  bool confirmReplace(const std::string& title, const std::string& path) override;
  void showMessage(const std::string& title, const std::string& text) override;

 private:
  QWidget* parent_ = nullptr;
};

// The type list in Qt's form, "label (pattern);;label (pattern)". A label that already names
// its pattern in brackets is used as it is.
std::string qtFilterList(const std::vector<FileType>& types);

}  // namespace zavru
