#pragma once
// Test support: dialogs that answer from a script instead of a user.
//
//   ScriptedDialogs dialogs;
//   dialogs.answers.push_back("/tmp/picture.png");  // the next file dialog returns this
//   ConverterShell shell(dialogs);                  // the window, with these dialogs
//   shell.window().triggerMenu(menu::OPEN_IMAGE);
//   EXPECT_EQ(dialogs.calls.size(), 1u);
//
// A file dialog shown with no answer left is cancelled (returns ""); the question whether to
// replace a file takes the next of replaceAnswers, "No" when none is left. Every dialog
// shown, message boxes included, is recorded in calls, so a test sees exactly what the user
// saw.
#include <deque>
#include <string>
#include <vector>

#include "app/shell/shell_dialogs.h"

namespace zavru {

class ScriptedDialogs : public ShellDialogs {
 public:
  enum class Kind { Open, Save, Replace, Message };
  struct Call {
    Kind kind;
    std::string title;
    std::string start;  // a file dialog's starting name or directory; the file to replace
    std::vector<FileType> types;
    std::string text;  // a message's text
  };

  std::string openFile(const std::string& title, const std::string& startName,
                       const std::vector<FileType>& types) override {
    calls.push_back({Kind::Open, title, startName, types, {}});
    return nextAnswer();
  }
  std::string saveFile(const std::string& title, const std::string& startDirectory,
                       const std::vector<FileType>& types) override {
    calls.push_back({Kind::Save, title, startDirectory, types, {}});
    return nextAnswer();
  }
  bool confirmReplace(const std::string& title, const std::string& path) override {
    calls.push_back({Kind::Replace, title, path, {}, {}});
    if (replaceAnswers.empty()) return false;
    const bool yes = replaceAnswers.front();
    replaceAnswers.pop_front();
    return yes;
  }
  void showMessage(const std::string& title, const std::string& text) override {
    calls.push_back({Kind::Message, title, {}, {}, text});
  }

  // The messages shown, in order.
  std::vector<Call> messages() const {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.kind == Kind::Message) found.push_back(call);
    }
    return found;
  }

  std::deque<std::string> answers;  // one path per file dialog, in order; "" cancels
  std::deque<bool> replaceAnswers;  // one per question whether to replace a file
  std::vector<Call> calls;

 private:
  std::string nextAnswer() {
    if (answers.empty()) return {};
    std::string path = answers.front();
    answers.pop_front();
    return path;
  }
};

}  // namespace zavru
