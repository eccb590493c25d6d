// Export's way to a C64: "Show in Emulator" and "Send to C64" against the tests' stand-ins for
// VICE's binary monitor and the Ultimate's web server, and "C64 Connection…". They wait for a
// result, send beside the window (which goes on answering while a peer is slow), say in the
// preview's status where the picture went or why not, and remember where to send it.
#include <stdlib.h>

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/converter_shell.h"
#include "app/window/export_menu.h"
#include "app/window/preview_window.h"
#include "app/window/show_on_c64.h"
#include "app/window/window_extras.h"
#include "support/remote/fake_http.h"
#include "support/remote/fake_monitor.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"
#include "support/window_events.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;
using remote::testing::FakeHttp;
using remote::testing::FakeMonitor;

const std::string CAT = std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png";
const std::string ASTRONAUT = std::string(ZAVRU_TESTDATA_DIR) + "/astronaut-272x160.png";

using zavru::testing::runUntil;

std::string local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

class ShowOnC64Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.made() && temp.made());
    fs::remove(SettingsFile::userPath().toStdString());
    // A started emulator's program file would land in a folder of the test's own.
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    ::unsetenv("ZAVRU_ULTIMATE_PASSWORD");
    start();
  }
  void TearDown() override {
    shell.reset();
    ::unsetenv("TMPDIR");
    ::unsetenv("ZAVRU_ULTIMATE_PASSWORD");
    fs::remove(SettingsFile::userPath().toStdString());
  }
  void start() {
    shell.reset();
    shell = std::make_unique<ConverterShell>(dialogs);
    window().extras().previewItem()->trigger();
  }

  MainWindow& window() { return shell->window(); }
  ShowOnC64& c64() { return window().exportMenu()->showOnC64(); }
  QString status() { return window().extras().previewWindow()->statusLabel()->text(); }
  bool statusHas(const std::string& text) {
    return status().contains(QString::fromStdString(text));
  }

  // Opens the picture and converts it with the colour lists as they stand: one pass.
  void convert(const std::string& picture) {
    dialogs.answers = {picture};
    window().triggerMenu(menu::OPEN_IMAGE);
    if (!shell->state().settings.conversion.manualMode) {
      window().control<QCheckBox>(control::MANUAL_MODE_CHECK)->click();
    }
    window().control<QPushButton>(control::PROCESS_BUTTON)->click();
    shell->settle();
    ASSERT_EQ(shell->state().conversionDone, 1);
  }
  // What "C64 Connection…" is given, and OK.
  void enter(const std::string& emulator, const std::string& monitor, const std::string& ultimate,
             const std::string& password) {
    c64().connectionItem()->trigger();
    ConnectionDialog* dialog = c64().connectionDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->emulatorField()->setText(QString::fromStdString(emulator));
    dialog->monitorField()->setText(QString::fromStdString(monitor));
    dialog->ultimateField()->setText(QString::fromStdString(ultimate));
    dialog->passwordField()->setText(QString::fromStdString(password));
    dialog->okButton()->click();
  }

  zavru::testing::ScratchFolder scratch{"zavru-c64"};
  zavru::testing::ScratchFolder temp{"zavru-c64-temp"};
  ScriptedDialogs dialogs;
  std::unique_ptr<ConverterShell> shell;
};

TEST_F(ShowOnC64Test, TheItemsWaitForAResultAndTheConnectionIsRememberedOnceGood) {
  EXPECT_FALSE(c64().showInEmulatorItem()->isEnabled());
  EXPECT_FALSE(c64().sendToC64Item()->isEnabled());
  EXPECT_TRUE(c64().connectionItem()->isEnabled());
  convert(CAT);
  EXPECT_TRUE(c64().showInEmulatorItem()->isEnabled());
  EXPECT_TRUE(c64().sendToC64Item()->isEnabled());

  // Without the Ultimate's address nothing is sent: the dialog asks for it.
  c64().sendToC64Item()->trigger();
  ConnectionDialog* dialog = c64().connectionDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->problemLabel()->text().contains("no address of the Ultimate is set"));
  EXPECT_FALSE(statusHas("Sending"));
  // It says where a password is kept, and how.
  QString texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts += label->text() + "\n";
  EXPECT_TRUE(texts.contains("kept in the settings file (" + SettingsFile::userPath() +
                             ") as plain text"))
      << texts.toStdString();
  EXPECT_TRUE(texts.contains("ZAVRU_ULTIMATE_PASSWORD"));

  // A bad address is refused, and nothing of it kept.
  enter("/opt/vice/x64sc", "127.0.0.1:99999", "u64.local", "");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->problemLabel()->text().startsWith("Not saved: the monitor address"))
      << dialog->problemLabel()->text().toStdString();
  EXPECT_EQ(c64().connection(), C64Connection());

  enter("/opt/vice/x64sc", "[::1]:6510", "u64.local:8080", "sesame");
  EXPECT_FALSE(dialog->isVisible());
  const C64Connection entered{"/opt/vice/x64sc", "[::1]:6510", "u64.local:8080", "sesame"};
  EXPECT_EQ(c64().connection(), entered);
  shell->settings().flush();
  start();
  EXPECT_EQ(c64().connection(), entered);
}

// The password: the one entered, otherwise the environment's.
TEST_F(ShowOnC64Test, SendsThePasswordEnteredOrElseTheEnvironmentsOne) {
  FakeHttp server;
  ASSERT_TRUE(server.listening());
  ::setenv("ZAVRU_ULTIMATE_PASSWORD", "from-environment", 1);
  convert(CAT);
  struct Case {
    const char* entered;
    const char* sent;
  };
  int sent = 0;
  for (const Case& c : {Case{"", "from-environment"}, Case{"entered", "entered"}}) {
    SCOPED_TRACE(c.entered);
    enter("x64sc", "127.0.0.1:6502", local(server.port()), c.entered);
    c64().sendToC64Item()->trigger();
    ++sent;
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == static_cast<std::size_t>(sent) &&
                                      statusHas("sent to the Ultimate"); }));
    EXPECT_EQ(server.requests().back().headers.at("x-password"), c.sent);
    EXPECT_TRUE(statusHas("chelsea-272x160.png: sent to the Ultimate at " + local(server.port())))
        << status().toStdString();
  }
}

// Why it did not go, in the status and in a message; the window goes on.
TEST_F(ShowOnC64Test, AFailureIsNamedInTheStatusAndInAMessage) {
  convert(CAT);
  const std::string nowhere = local(remote::testing::closedPort());
  const std::string missing = (scratch.path() / "no-such-x64sc").string();
  enter(missing, nowhere, nowhere, "");
  struct Case {
    QAction* item;
    const char* title;
    std::string text;
  };
  for (const Case& c :
       {Case{c64().showInEmulatorItem(), "Show in Emulator",
             "Cannot show chelsea-272x160.png in the emulator: cannot start the emulator '" +
                 missing + "'"},
        Case{c64().sendToC64Item(), "Send to C64",
             "Cannot send chelsea-272x160.png to the Ultimate: the Ultimate at " + nowhere +
                 " refused the connection"}}) {
    SCOPED_TRACE(c.title);
    dialogs.calls.clear();
    c.item->trigger();
    ASSERT_TRUE(runUntil([&] { return !dialogs.messages().empty(); }));
    EXPECT_EQ(dialogs.messages()[0].title, c.title);
    EXPECT_EQ(dialogs.messages()[0].text.substr(0, c.text.size()), c.text)
        << dialogs.messages()[0].text;
    EXPECT_TRUE(statusHas(c.text)) << status().toStdString();
  }
}

// An Ultimate that takes the program and never answers: the window opens, converts and shows
// another picture meanwhile, the emulator gets it at once beside it, and closing the window
// stops the send that still waits.
TEST_F(ShowOnC64Test, TheWindowGoesOnWhileAPeerTakesItsTime) {
  FakeHttp silent(FakeHttp::Reply{200, "", true});
  FakeMonitor monitor;
  ASSERT_TRUE(silent.listening() && monitor.listening());
  remote::Limits patient;
  patient.answer = std::chrono::minutes(10);
  c64().setLimits(patient);
  enter("x64sc", local(monitor.port()), local(silent.port()), "");
  convert(CAT);
  c64().sendToC64Item()->trigger();
  EXPECT_TRUE(statusHas("Sending chelsea-272x160.png to the Ultimate at " + local(silent.port())))
      << status().toStdString();
  // The program has arrived; the answer will not.
  ASSERT_TRUE(runUntil([&] { return silent.requests().size() == 1; }));
  EXPECT_EQ(silent.requests()[0].body.size(), 32322u);

  convert(ASTRONAUT);
  EXPECT_TRUE(shell->state().result->source.picture == ASTRONAUT);
  c64().showInEmulatorItem()->trigger();
  ASSERT_TRUE(runUntil([&] { return statusHas("shown in the emulator"); }));
  EXPECT_TRUE(statusHas("astronaut-272x160.png: shown in the emulator at " + local(monitor.port())));
  EXPECT_TRUE(statusHas("Sending chelsea-272x160.png to the Ultimate at " + local(silent.port())))
      << status().toStdString();
  EXPECT_TRUE(dialogs.messages().empty());

  window().close();
  shell.reset();  // returns: the stop reaches the send that waits
}

}  // namespace
}  // namespace zavru
