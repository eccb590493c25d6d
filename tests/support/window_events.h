#pragma once
// Driving the real window from a test: letting its event loop run, and dragging with the mouse.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPoint>
#include <QThread>
#include <QWidget>
#include <functional>

namespace zavru::testing {

// Lets the window's event loop run until done() holds; false if it does not within a minute
// (the limit only ends a hang).
inline bool runUntil(const std::function<bool()>& done) {
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
  }
  return true;
}

// A drag with the left button held, from `from` to `to` in view's coordinates: press, one move,
// release, as the mouse sends them.
inline void dragWithMouse(QWidget* view, QPoint from, QPoint to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
}

}  // namespace zavru::testing
