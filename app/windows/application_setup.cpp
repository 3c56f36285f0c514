#include "app/windows/application_setup.h"

#include <QApplication>
#include <QFont>

namespace kx {

void SetUpApplication(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("Kulinex"));
  QApplication::setApplicationDisplayName(QStringLiteral("Kulinex"));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(9);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  application.setStyle(QStringLiteral("Fusion"));
}

}  // namespace kx
