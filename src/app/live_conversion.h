#pragma once
// "Process" in the background, and "Convert Automatically": the window's side of the
// conversion worker.
//
// process() converts the picture as it stands now; the progress bar, the colour lists and the
// three result views follow the worker as they would follow a conversion on the window's own
// thread, and at its end the converted state (result grids, memory image, colours) becomes
// the window's. With automatic conversion on, every change that affects the result converts
// again: at once when no conversion runs, otherwise once the changes pause for PAUSE_MS, so
// that running through a list with the arrow keys does not start a conversion per step. The
// change abandons (and stops) a conversion still running, so nothing of an older picture or
// older settings is shown after it. finish() is for the saves: it waits for the conversion the user asked for
// and takes its result, so a save never writes an older one.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "app/conversion_worker.h"
#include "app/converter_state.h"

namespace zavru {

class MainWindow;

class LiveConversion : public QObject {
 public:
  static constexpr int PAUSE_MS = 100;

  LiveConversion(MainWindow& window, ConverterState& state);
  ~LiveConversion() override;

  // Starts converting the picture and the settings as they are (the picture must be loaded).
  void process();
  // A setting that affects the result changed: with automatic conversion on, convert again.
  void settingChanged();
  // Another picture was opened: as settingChanged, and the result now belongs to an older one.
  void pictureChanged(const std::string& path);
  // Waits for the conversion that runs or is due, and shows its result.
  void finish();
  // A conversion runs, is due, or has a result not shown yet.
  bool busy() const;

  bool automatic() const { return automatic_; }
  void setAutomatic(bool on);

  // Called on the window's thread after a conversion's result became the window's.
  void onFinished(std::function<void()> callback) { finishedCallback_ = std::move(callback); }
  // Number of conversions whose result was taken over.
  std::uint64_t resultsTaken() const { return resultsTaken_; }
  // The picture the shown result was converted from, and its error (the sum of the RGB
  // distances between its working picture and the result).
  const std::string& resultPicture() const { return resultPicture_; }
  std::int32_t resultError() const { return resultError_; }
  // The result shows the picture and the settings as they are now.
  bool resultIsCurrent() const { return resultChanges_ == changes_ && resultPicture_ == picture_; }

 protected:
  // The worker's news has come: apply() collects it.
  void customEvent(QEvent* event) override;

 private:
  void startNow();
  void apply();
  void pauseEnded();
  void resetProgress();

  MainWindow& window_;
  ConverterState& state_;
  ConversionWorker worker_;
  QTimer pause_;
  bool automatic_ = false;
  bool due_ = false;  // a change came during the pause
  int progressShown_ = 0;  // the bar's value as the conversions set it
  std::function<void()> finishedCallback_;
  std::uint64_t resultsTaken_ = 0;
  std::string picture_;          // the picture opened last
  std::uint64_t changes_ = 0;    // changes that affect the result so far
  std::string startedPicture_;   // ... when the conversion started last began
  std::uint64_t startedChanges_ = 0;
  std::string resultPicture_;    // ... when the conversion shown now began
  std::uint64_t resultChanges_ = 0;
  std::int32_t resultError_ = 0;
};

}  // namespace zavru
