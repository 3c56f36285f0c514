#pragma once

#include <QString>

namespace kx {

// The user manual, "Leírás.pdf", opened in the user's PDF viewer.

inline const QString kManualFileName = QStringLiteral("Leírás.pdf");
inline const QString kManualErrorCaption = QStringLiteral("Hiba történt:");
inline const QString kManualErrorText = QStringLiteral(
    "Leírás.pdf állomány nem található vagy nincs telepítve Acrobat olvasó program !!!");

// The manual to open: the one in the working directory when it is there, else the one
// installed beside the program in programDirectory; when neither exists, the name in the
// working directory, which the shell then reports missing.
QString ManualPath(const QString& workingDirectory, const QString& programDirectory);

// Asks the shell service to open the manual (ManualPath) and, when it reports failure,
// shows the error message through the message-box service.
void OpenManual(const QString& workingDirectory, const QString& programDirectory);

}  // namespace kx
