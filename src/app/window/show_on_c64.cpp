#include "app/window/show_on_c64.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>

#include "app/live/live_conversion.h"
#include "app/shell/shell_dialogs.h"
#include "app/window/settings_file.h"
#include "c64/prg.h"
#include "remote/endpoint.h"

namespace zavru {
namespace {

std::string fileNameOf(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

// "in the emulator at 127.0.0.1:6502", "to the Ultimate at 192.168.1.64:80"
std::string destination(const remote::Target& target) {
  if (const auto* emulator = std::get_if<remote::Emulator>(&target)) {
    return "in the emulator at " + remote::toString(emulator->monitor);
  }
  return "to the Ultimate at " + remote::toString(std::get<remote::Ultimate>(target).device);
}

const char* titleOf(C64Sender::Lane lane) {
  return lane == C64Sender::EMULATOR ? SHOW_IN_EMULATOR_TEXT : SEND_TO_C64_TEXT;
}

C64Destination destinationOf(C64Sender::Lane lane) {
  return lane == C64Sender::EMULATOR ? C64Destination::Emulator : C64Destination::Ultimate;
}

}  // namespace

ShowOnC64::ShowOnC64(MainWindow& window, WindowParts parts, QMenu* menu)
    : QObject(&window), window_(window), parts_(parts) {
  connection_ = C64Connection::load(parts_.settings);
  emulator_ = menu->addAction(QString::fromUtf8(SHOW_IN_EMULATOR_TEXT));
  ultimate_ = menu->addAction(QString::fromUtf8(SEND_TO_C64_TEXT));
  settings_ = menu->addAction(QString::fromUtf8(C64_CONNECTION_TEXT));
  for (QAction* item : {emulator_, ultimate_}) item->setEnabled(false);
  connect(emulator_, &QAction::triggered, this, [this] { send(C64Sender::EMULATOR); });
  connect(ultimate_, &QAction::triggered, this, [this] { send(C64Sender::ULTIMATE); });
  connect(settings_, &QAction::triggered, this, [this] { openConnection({}); });
  // The reports come back to the window's thread; once this object is gone, they are dropped.
  sender_ = std::make_unique<C64Sender>([this](C64Sender::Done done) {
    QMetaObject::invokeMethod(
        this, [this, done = std::move(done)] { delivered(done); }, Qt::QueuedConnection);
  });
}

ShowOnC64::~ShowOnC64() {
  sender_.reset();
  delete dialog_.data();
}

void ShowOnC64::resultShown() {
  for (QAction* item : {emulator_, ultimate_}) item->setEnabled(true);
}

void ShowOnC64::stop() {
  stopped_ = true;
  sender_->stop();
}

void ShowOnC64::openConnection(const QString& hint) {
  if (!dialog_) {
    dialog_ = new ConnectionDialog(&window_, parts_.settings.path(),
                                   [this](const C64Connection& connection) {
                                     connection_ = connection;
                                     connection_.save(parts_.settings);
                                   });
  }
  dialog_->showSettings(connection_, hint);
  dialog_->show();
  dialog_->raise();
}

void ShowOnC64::send(C64Sender::Lane lane) {
  // Where to is known before the result is waited for: without it, the dialog asks.
  std::string problem;
  remote::Target target;
  if (lane == C64Sender::EMULATOR) {
    const auto emulator = connection_.emulatorTarget(problem);
    if (emulator) target = *emulator;
  } else {
    const auto ultimate = connection_.ultimateTarget(problem);
    if (ultimate) target = *ultimate;
  }
  if (!problem.empty()) {
    openConnection(QString::fromStdString(std::string(titleOf(lane)) + ": " + problem + "."));
    return;
  }
  // A conversion still running is what the user means to send.
  const live::Result result = parts_.live.finishedResult();
  if (!result) return;
  c64::ViewerBuffer viewer{};
  C64Sender::Job job{c64::buildPrgImage(result->conversion.memory, result->conversion.colours, viewer),
                     target, result, limits_, ++asked_[lane]};
  const std::string picture = fileNameOf(result->source.picture);
  const std::string going = lane == C64Sender::EMULATOR ? "Showing " + picture + " "
                                                        : "Sending " + picture + " ";
  window_.commands().reportSent(destinationOf(lane), going + destination(target) + "…", *result);
  sender_->send(lane, std::move(job));
}

void ShowOnC64::delivered(const C64Sender::Done& done) {
  if (stopped_) return;
  const live::FinishedResult& result = *done.job.result;
  const std::string picture = fileNameOf(result.source.picture);
  const C64Sender::Lane lane = std::holds_alternative<remote::Emulator>(done.job.target)
                                   ? C64Sender::EMULATOR
                                   : C64Sender::ULTIMATE;
  if (done.job.number != asked_[lane]) return;
  if (done.outcome) {
    window_.commands().reportSent(destinationOf(lane), picture + ": " + done.outcome.message,
                                  result);
    return;
  }
  const std::string text = (lane == C64Sender::EMULATOR
                                ? "Cannot show " + picture + " in the emulator: "
                                : "Cannot send " + picture + " to the Ultimate: ") +
                           done.outcome.message;
  window_.commands().reportSent(destinationOf(lane), text, result);
  parts_.dialogs.showMessage(titleOf(lane), text);
}

}  // namespace zavru
