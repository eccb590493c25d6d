#include "app/window/settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_output.h"

namespace zavru {
namespace {

constexpr auto WRITE_DELAY = std::chrono::milliseconds(300);

// The file's bytes, if it is a regular file of at most `limit` bytes. Nothing else is opened,
// and the file is opened without waiting, so a pipe or a device in its place costs nothing.
bool readSmallRegularFile(const QString& path, qint64 limit, QByteArray& bytes, bool& present) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  present = ::lstat(name.constData(), &info) == 0;
  if (!present || ::stat(name.constData(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || info.st_size > limit) return false;
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // It may have been replaced since: what is open now counts.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
  if (ok) {
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype at = 0;
    while (at < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + at, static_cast<std::size_t>(bytes.size() - at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += got;
    }
    // A file that grew meanwhile beyond what was measured is not read either.
    char more = 0;
    ok = at == bytes.size() && ::read(fd, &more, 1) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

QString SettingsFile::userPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/zavru-fli/zavru-fli.conf");
}

SettingsFile::SettingsFile() : SettingsFile(userPath()) {}

SettingsFile::SettingsFile(QString path) : path_(std::move(path)) {
  load();
  try {
    writer_ = std::thread([this] { writeLoop(); });
  } catch (const std::system_error&) {
    // Written at once, on the window's thread.
  }
}

SettingsFile::~SettingsFile() {
  flush();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void SettingsFile::load() {
  QByteArray bytes;
  bool present = false;
  read_ = readSmallRegularFile(path_, MAX_BYTES, bytes, present);
  // Never replace what is not a regular file of ours; a regular file too large to read is
  // left as it is too.
  writable_ = !present || read_;
  if (!read_) return;
  // QSettings reads its INI form from a file: a copy in a folder of our own.
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  const QString copy = folder.filePath(QStringLiteral("settings.conf"));
  QFile file(copy);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
  file.close();
  QSettings settings(copy, QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) values_.insert(key, settings.value(key));
}

QVariant SettingsFile::value(const QString& key, const QVariant& fallback) const {
  return values_.value(key, fallback);
}

void SettingsFile::setValue(const QString& key, const QVariant& value) {
  if (values_.value(key) == value && values_.contains(key)) return;
  values_.insert(key, value);
  schedule();
}

void SettingsFile::clear() {
  values_.clear();
  schedule();
}

void SettingsFile::schedule() {
  if (!writable_) return;
  if (!writer_.joinable()) {
    write(path_, values_);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = values_;
    dirty_ = true;
  }
  wake_.notify_one();
}

void SettingsFile::flush() {
  std::unique_lock lock(mutex_);
  flushing_ = true;
  wake_.notify_all();
  written_.wait(lock, [this] { return !dirty_ && !writing_; });
  flushing_ = false;
}

void SettingsFile::writeLoop() {
  for (;;) {
    QVariantMap values;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || dirty_; });
      if (!dirty_) return;
      // A burst of changes (a slider that moves) is written once, when it pauses.
      wake_.wait_for(lock, WRITE_DELAY, [this] { return ending_ || flushing_; });
      values = std::move(pending_);
      dirty_ = false;
      writing_ = true;
    }
    write(path_, values);
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    written_.notify_all();
  }
}

void SettingsFile::write(const QString& path, const QVariantMap& values) {
  // QSettings writes its INI form into a folder of our own; the bytes then go into place the
  // safe way, which never writes onto anything but a regular file.
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  const QString copy = folder.filePath(QStringLiteral("settings.conf"));
  {
    QSettings settings(copy, QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    settings.sync();
  }
  QFile file(copy);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  platform::writeFileSafely(QFile::encodeName(path).toStdString(),
                            std::span<const std::uint8_t>(data, static_cast<std::size_t>(bytes.size())));
}

}  // namespace zavru
