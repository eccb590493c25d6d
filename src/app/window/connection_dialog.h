#pragma once
// Where "Show in Emulator" and "Send to C64" send the picture, and the small dialog that sets
// it (Export → "C64 Connection…"): the emulator to start where none listens, the address of
// VICE's binary monitor, the Ultimate's address and its network password. Remembered between
// runs in the settings file like the window's other settings, the password too when one is
// entered (as plain text, which the dialog says); without one the password comes from
// ZAVRU_ULTIMATE_PASSWORD, as on the command line.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "remote/send.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zavru {

class SettingsFile;

struct C64Connection {
  std::string emulator = "x64sc";  // a path, or a name looked up on PATH
  std::string monitor = "127.0.0.1:6502";
  std::string ultimate;  // HOST[:PORT]; empty: none set yet
  std::string password;  // empty: ZAVRU_ULTIMATE_PASSWORD, or none

  bool operator==(const C64Connection&) const = default;

  static C64Connection load(const SettingsFile& settings);
  void save(SettingsFile& settings) const;

  // The targets, or nothing and in error what is wrong with the setting.
  std::optional<remote::Emulator> emulatorTarget(std::string& error) const;
  std::optional<remote::Ultimate> ultimateTarget(std::string& error) const;
};

class ConnectionDialog : public QDialog {
 public:
  // accepted gets the settings once OK finds them good; the dialog then closes.
  using Accepted = std::function<void(const C64Connection&)>;

  ConnectionDialog(QWidget* parent, const QString& settingsPath, Accepted accepted);

  // Shows these settings in the fields, and a hint (or nothing) above the buttons.
  void showSettings(const C64Connection& connection, const QString& hint = {});
  // The settings as the fields hold them.
  C64Connection entered() const;

  QLineEdit* emulatorField() const { return emulator_; }
  QLineEdit* monitorField() const { return monitor_; }
  QLineEdit* ultimateField() const { return ultimate_; }
  QLineEdit* passwordField() const { return password_; }
  QPushButton* okButton() const { return ok_; }
  QLabel* problemLabel() const { return problem_; }

 private:
  void tryAccept();

  QLineEdit* emulator_ = nullptr;
  QLineEdit* monitor_ = nullptr;
  QLineEdit* ultimate_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* ok_ = nullptr;
  Accepted accepted_;
};

}  // namespace zavru
