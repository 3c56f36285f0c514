#pragma once

#include <QString>
#include <QStringList>

#include "platform/os/exceptions.h"

namespace kx {

// The user manual as a PDF document: Markdown text laid out on A4 pages with 2 cm
// margins and page numbers, in Liberation Sans.

class EManualError : public Exception {
 public:
  using Exception::Exception;
};

struct TManualSource {
  QString markdown;
  // Where images named in the text are looked for, in order; the first that holds the
  // file wins. An image found in none of them is left out without a word, so that the
  // text can name screenshots before they are made.
  QStringList imageDirectories;
  QString title;  // the PDF's document title
};

// Writes the manual as a PDF file at path. Images wider than the text are scaled down to
// its width. The file appears whole or not at all. Raises EManualError when it cannot be
// written.
void WriteManualPdf(const TManualSource& source, const QString& path);

// The command line of the tool: kulinex-manual INPUT.md OUTPUT.pdf [--images DIR]...
// Images are looked for in each DIR given and then beside INPUT. Answers the exit code;
// errors go to standard error. Needs a QGuiApplication.
int RunManualTool(const QStringList& arguments);

}  // namespace kx
