#pragma once
// The window's remembered settings: Convert Automatically, the Picture menu, the recent
// pictures. They live in ~/.config/zavru-fli/zavru-fli.conf (under $XDG_CONFIG_HOME when that
// is set), in the form QSettings gives an INI file.
//
// The file is read once, when the window starts, and only if it is a regular file of at most
// MAX_BYTES: a pipe, a device or a huge file in its place is left alone, the window starts at
// once with the defaults and keeps its settings in memory for the session. Changes are written
// on a thread of their own, the safe way (platform::writeFileSafely), so the window never waits
// for the disk, and a burst of them (a slider moving) once it pauses; a thread that cannot be
// made writes them at once instead.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zavru {

class SettingsFile {
 public:
  static constexpr qint64 MAX_BYTES = 64 * 1024;

  // The user's own file.
  SettingsFile();
  // A file elsewhere (tests).
  explicit SettingsFile(QString path);
  ~SettingsFile();  // writes what is still to be written
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  static QString userPath();

  QVariant value(const QString& key, const QVariant& fallback = {}) const;
  void setValue(const QString& key, const QVariant& value);
  // Forgets every setting (and writes that).
  void clear();
  // Returns once every change so far is on disk (or could not be written).
  void flush();

  const QString& path() const { return path_; }
  // Whether the file was read (false: absent, or not one to be read, see above).
  bool wasRead() const { return read_; }
  // Whether changes go to the file (false when something else than a regular file was found
  // there: it is never replaced).
  bool writable() const { return writable_; }

 private:
  void load();
  void schedule();
  void writeLoop();
  static void write(const QString& path, const QVariantMap& values);

  QString path_;
  QVariantMap values_;
  bool read_ = false;
  bool writable_ = true;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  QVariantMap pending_;
  bool dirty_ = false;
  bool writing_ = false;
  bool flushing_ = false;
  bool ending_ = false;
  std::thread writer_;
};

}  // namespace zavru
