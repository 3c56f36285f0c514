#include "app/windows/application_setup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace kx {

namespace {

// Qt's own texts (the file and print dialogs, the print preview's buttons, the standard
// buttons) in Hungarian, from Qt's translations where they are installed; without them
// those texts stay in English and nothing else changes.
void InstallQtTranslations(QApplication& application) {
  auto* const translator = new QTranslator(&application);
  if (translator->load(QStringLiteral("qtbase_hu"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace

void SetUpApplication(QApplication& application) {
  // Only the name: a display name would be added to every window's title by the window
  // system ("Figyelem: — Kulinex"), and the titles are exactly the windows' own.
  QApplication::setApplicationName(QStringLiteral("Kulinex"));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(9);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  application.setStyle(QStringLiteral("Fusion"));
  InstallQtTranslations(application);
}

}  // namespace kx
