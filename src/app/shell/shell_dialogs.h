#pragma once
// The standard dialogs the commands use: open a file, save a file, ask before replacing a
// file, tell the user something. The window gets Qt's dialogs (QtDialogs); tests hand it
// ScriptedDialogs (tests/support), which answers from a script queued beforehand and records
// every dialog it was asked to show.
#include <string>
#include <vector>

namespace zavru {

// One entry of a file dialog's type list: the label the user sees and the pattern it filters by.
struct FileType {
  std::string label;
  std::string pattern;
  bool operator==(const FileType&) const = default;
};

class ShellDialogs {
 public:
  virtual ~ShellDialogs() = default;
  // Both return the chosen path, or an empty text when the user cancelled. The first type of
  // the list is the one selected when the dialog opens.
  virtual std::string openFile(const std::string& title, const std::string& startName,
                               const std::vector<FileType>& types) = 0;
  virtual std::string saveFile(const std::string& title, const std::string& startDirectory,
                               const std::vector<FileType>& types) = 0;
  // The platform's question whether to replace the existing file at path, with the answers
  // Yes and No (the default); true for Yes.
  virtual bool confirmReplace(const std::string& title, const std::string& path) = 0;
  // A message box with one OK button; returns when the user has closed it.
  virtual void showMessage(const std::string& title, const std::string& text) = 0;
};

}  // namespace zavru
