#include "platform/widgets/enter_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

namespace kx::widgets {

namespace {

bool IsEnter(const QKeyEvent& key) {
  return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
         (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
}

// The control a focus widget stands for: an editor inside a combo box or a spin box
// stands for its owner, which lends it the focus.
QWidget* OwnerOfFocus(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (w->focusProxy() == widget) return w;
  }
  return widget;
}

bool KeepsItsOwnEnter(QWidget* control) {
  for (QWidget* w = control; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (qobject_cast<QTextEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr) {
      return true;
    }
  }
  auto* const button = qobject_cast<QAbstractButton*>(control);
  return button != nullptr && qobject_cast<QCheckBox*>(control) == nullptr &&
         qobject_cast<QRadioButton*>(control) == nullptr;
}

// Application-wide filter that acts on the key events sent to the controls of one window.
// A key event a control does not accept travels on to its parents; the filter sees it
// again there and stops it, so that the window does not act on the same Enter.
class TEnterMovesFocus : public QObject {
 public:
  explicit TEnterMovesFocus(QWidget& window) : QObject(&window), FWindow(&window) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) FMoved = nullptr;  // that Enter is over
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* const widget = static_cast<QWidget*>(watched);
    if (widget->window() != FWindow) return false;
    auto* const key = static_cast<QKeyEvent*>(event);
    if (!IsEnter(*key)) return false;

    if (FMoved == event && FMovedFrom != nullptr && widget->isAncestorOf(FMovedFrom)) {
      return true;  // the same Enter travelling on to a parent
    }
    FMoved = nullptr;
    if (KeepsItsOwnEnter(OwnerOfFocus(widget))) return false;
    if (QWidget* next = NextInTabOrder(*FWindow)) next->setFocus(Qt::TabFocusReason);
    FMoved = event;
    FMovedFrom = widget;
    return false;
  }

 private:
  QWidget* const FWindow;
  // The last Enter that moved the focus and the control it was sent to; only compared,
  // never followed.
  const QEvent* FMoved = nullptr;
  QPointer<QWidget> FMovedFrom;
};

bool TakesTabFocus(QWidget& window, QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
         w->isEnabled() && w->isVisibleTo(&window) && window.isAncestorOf(w);
}

}  // namespace

QWidget* NextInTabOrder(QWidget& window) {
  QWidget* const from = window.focusWidget() != nullptr ? window.focusWidget() : &window;
  for (QWidget* w = from->nextInFocusChain(); w != nullptr && w != from;
       w = w->nextInFocusChain()) {
    if (TakesTabFocus(window, w)) return w;
  }
  return nullptr;
}

void InstallEnterMovesFocus(QWidget& window) {
  new TEnterMovesFocus(window);
}

}  // namespace kx::widgets
