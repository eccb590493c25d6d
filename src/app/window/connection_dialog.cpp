#include "app/window/connection_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/window/settings_file.h"
#include "remote/endpoint.h"

namespace zavru {
namespace {

const char* const EMULATOR_KEY = "c64/emulator";
const char* const MONITOR_KEY = "c64/monitor";
const char* const ULTIMATE_KEY = "c64/ultimate";
const char* const PASSWORD_KEY = "c64/password";

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

C64Connection C64Connection::load(const SettingsFile& settings) {
  C64Connection connection;
  const auto read = [&settings](const char* key, std::string& into) {
    const QVariant value = settings.value(QString::fromUtf8(key));
    if (value.isValid()) into = value.toString().toStdString();
  };
  read(EMULATOR_KEY, connection.emulator);
  read(MONITOR_KEY, connection.monitor);
  read(ULTIMATE_KEY, connection.ultimate);
  read(PASSWORD_KEY, connection.password);
  // An emptied emulator (an edited file) is the default one.
  if (connection.emulator.empty()) connection.emulator = C64Connection().emulator;
  return connection;
}

void C64Connection::save(SettingsFile& settings) const {
  settings.setValue(QString::fromUtf8(EMULATOR_KEY), QString::fromStdString(emulator));
  settings.setValue(QString::fromUtf8(MONITOR_KEY), QString::fromStdString(monitor));
  settings.setValue(QString::fromUtf8(ULTIMATE_KEY), QString::fromStdString(ultimate));
  settings.setValue(QString::fromUtf8(PASSWORD_KEY), QString::fromStdString(password));
}

std::optional<remote::Emulator> C64Connection::emulatorTarget(std::string& error) const {
  std::string why;
  const auto endpoint = remote::parseEndpoint(monitor, remote::DEFAULT_MONITOR_PORT, why);
  if (!endpoint) {
    error = "the monitor address '" + monitor + "' is not one: " + why;
    return std::nullopt;
  }
  if (emulator.empty()) {
    error = "no emulator is set";
    return std::nullopt;
  }
  return remote::Emulator{*endpoint, emulator};
}

std::optional<remote::Ultimate> C64Connection::ultimateTarget(std::string& error) const {
  if (ultimate.empty()) {
    error = "no address of the Ultimate is set";
    return std::nullopt;
  }
  std::string why;
  const auto endpoint = remote::parseEndpoint(ultimate, remote::DEFAULT_HTTP_PORT, why);
  if (!endpoint) {
    error = "the Ultimate's address '" + ultimate + "' is not one: " + why;
    return std::nullopt;
  }
  std::string secret = password;
  if (secret.empty()) {
    const char* fromEnvironment = std::getenv("ZAVRU_ULTIMATE_PASSWORD");
    if (fromEnvironment != nullptr) secret = fromEnvironment;
  }
  return remote::Ultimate{*endpoint, secret};
}

ConnectionDialog::ConnectionDialog(QWidget* parent, const QString& settingsPath, Accepted accepted)
    : QDialog(parent), accepted_(std::move(accepted)) {
  setWindowTitle(QStringLiteral("C64 Connection"));
  setModal(false);
  emulator_ = new QLineEdit(this);
  monitor_ = new QLineEdit(this);
  monitor_->setPlaceholderText(QStringLiteral("127.0.0.1:6502"));
  ultimate_ = new QLineEdit(this);
  ultimate_->setPlaceholderText(QStringLiteral("192.168.1.64"));
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  for (QLineEdit* field : {emulator_, monitor_, ultimate_, password_}) field->setMinimumWidth(260);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Emulator to start:"), emulator_);
  form->addRow(QStringLiteral("VICE binary monitor:"), monitor_);
  form->addRow(QStringLiteral("Ultimate's address:"), ultimate_);
  form->addRow(QStringLiteral("Ultimate's password:"), password_);

  auto* about = new QLabel(
      QStringLiteral(
          "Show in Emulator writes the picture into the VICE that listens on its binary "
          "monitor (start it with -binarymonitor), or starts the emulator with it when none "
          "listens there. Send to C64 runs it on an Ultimate 64 or 1541 Ultimate by its REST "
          "interface.\n\nA password entered here is kept in the settings file (%1) as plain "
          "text, readable by anyone who can read that file. Leave it empty to take it from "
          "ZAVRU_ULTIMATE_PASSWORD in the environment instead.")
          .arg(settingsPath),
      this);
  about->setWordWrap(true);
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  problem_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { tryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(about);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

void ConnectionDialog::showSettings(const C64Connection& connection, const QString& hint) {
  emulator_->setText(QString::fromStdString(connection.emulator));
  monitor_->setText(QString::fromStdString(connection.monitor));
  ultimate_->setText(QString::fromStdString(connection.ultimate));
  password_->setText(QString::fromStdString(connection.password));
  problem_->setText(hint);
  problem_->setVisible(!hint.isEmpty());
}

C64Connection ConnectionDialog::entered() const {
  C64Connection connection;
  connection.emulator = trimmed(emulator_->text());
  connection.monitor = trimmed(monitor_->text());
  connection.ultimate = trimmed(ultimate_->text());
  // A password is taken as typed: its spaces may be part of it.
  connection.password = password_->text().toStdString();
  return connection;
}

void ConnectionDialog::tryAccept() {
  C64Connection connection = entered();
  if (connection.monitor.empty()) connection.monitor = C64Connection().monitor;
  std::string problem;
  bool good = connection.emulatorTarget(problem).has_value();
  if (good && !connection.ultimate.empty()) good = connection.ultimateTarget(problem).has_value();
  if (!good) {
    problem_->setText(QString::fromStdString("Not saved: " + problem + "."));
    problem_->show();
    return;
  }
  problem_->hide();
  if (accepted_) accepted_(connection);
  accept();
}

}  // namespace zavru
