/*
 * Splits a "short|long" hint into tooltip and status tip, and lets a window other than a main
 * window show status tips in its bar. ShowStatusTipsIn installs a forwarder whose QObject parent
 * is the window, so the window deletes it.
 */
#include "platform/widgets/hint.h"

#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWidget>

namespace kx::widgets {

namespace {

// Catches the status tips that reach a window and shows them in its bar.
class TStatusTipForwarder : public QObject {
 public:
  TStatusTipForwarder(QWidget& window, QStatusBar& bar) : QObject(&window), FBar(&bar) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // QPointer turns null once the bar is destroyed, and later tips take the default handling;
    // returning true stops the tip here.
    if (event->type() == QEvent::StatusTip && FBar != nullptr) {
      FBar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QStatusBar> FBar;
};

}  // namespace

QString ShortHint(const QString& hint) {
  // Only the first bar splits: "a|b|c" gives "a" here and "b|c" in LongHint.
  const auto bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
  const auto bar = hint.indexOf(u'|');
  return bar < 0 ? hint : hint.mid(bar + 1);
}

void ApplyHint(QWidget& widget, const QString& hint) {
  widget.setToolTip(ShortHint(hint));
  widget.setStatusTip(LongHint(hint));
}

void ApplyHint(QAction& action, const QString& hint) {
  action.setToolTip(ShortHint(hint));
  action.setStatusTip(LongHint(hint));
}

void ShowStatusTipsIn(QWidget& window, QStatusBar& bar) {
  window.installEventFilter(new TStatusTipForwarder(window, bar));
}

}  // namespace kx::widgets
