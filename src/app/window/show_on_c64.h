#pragma once
// The Export menu's way to a C64: "Show in Emulator" (VICE: the emulator that listens on its
// binary monitor, or one started with the picture), "Send to C64" (an Ultimate 64 or 1541
// Ultimate by its REST interface) and "C64 Connection…" (where they send it). The two are
// enabled once a result has been shown; like the saves they wait for the conversion asked for
// last, and what they send is exactly the .prg "Save Data" writes now. The sending itself
// runs beside the window (c64_sender.h): the window goes on answering, and the preview
// window's status says where the picture went or why not (for the newest picture asked for on
// each of the two); a failure is also named in a message. Nothing is sent before the C64 Connection has the address it needs: its dialog
// opens instead.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "app/window/c64_sender.h"
#include "app/window/connection_dialog.h"
#include "app/window/main_window.h"

class QAction;
class QMenu;

namespace zavru {

inline constexpr const char* SHOW_IN_EMULATOR_TEXT = "Show in Emulator";
inline constexpr const char* SEND_TO_C64_TEXT = "Send to C64";
inline constexpr const char* C64_CONNECTION_TEXT = "C64 Connection…";

class ShowOnC64 : public QObject {
 public:
  // Adds the three items to menu and reads the remembered connection.
  ShowOnC64(MainWindow& window, WindowParts parts, QMenu* menu);
  ~ShowOnC64() override;  // stops what is on its way and waits for it

  QAction* showInEmulatorItem() const { return emulator_; }
  QAction* sendToC64Item() const { return ultimate_; }
  QAction* connectionItem() const { return settings_; }
  const C64Connection& connection() const { return connection_; }
  // The dialog of "C64 Connection…", once it has been opened.
  ConnectionDialog* connectionDialog() const { return dialog_.data(); }

  // A result is shown: the two items can send it.
  void resultShown();
  // The window closes: whatever is on its way stops at its next wait.
  void stop();
  // How long a send may wait (tests); for the sends asked for from now on.
  void setLimits(const remote::Limits& limits) { limits_ = limits; }

 private:
  void send(C64Sender::Lane lane);
  void openConnection(const QString& hint);
  void delivered(const C64Sender::Done& done);

  MainWindow& window_;
  WindowParts parts_;
  QAction* emulator_ = nullptr;
  QAction* ultimate_ = nullptr;
  QAction* settings_ = nullptr;
  C64Connection connection_;
  remote::Limits limits_;
  // The programs asked for on each destination so far: only the newest one's outcome is told,
  // an older one's would say less than its "on its way".
  std::uint64_t asked_[2] = {0, 0};
  QPointer<ConnectionDialog> dialog_;
  bool stopped_ = false;  // the window closes: nothing more is told
  std::unique_ptr<C64Sender> sender_;  // last: its threads report to the members above
};

}  // namespace zavru
