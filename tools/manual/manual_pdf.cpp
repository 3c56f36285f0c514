/*
 * Turns a Markdown manual into an A4 PDF through Qt's text document. WriteManualPdf parses the
 * Markdown, ResolveImages points each image at a file found in the search directories or drops it,
 * SetTableLayout restyles the tables, and the document is then printed to a PDF writer. The PDF
 * goes first to a ".part" file beside the target and is renamed over it only when it is non-empty,
 * so a failed run leaves no half-written manual. RunManualTool parses the command line, reads the
 * input as UTF-8, adds the input's own directory as the last image directory, and turns
 * EManualError into exit code 1; a wrong argument count gives 2.
 */
#include "tools/manual/manual_pdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

namespace {

// The widest an image may be, in the document's units (pixels at 96 dpi): the width of
// an A4 page less the 2 cm margins on both sides.
constexpr double kTextWidth = (210.0 - 40.0) / 25.4 * 96.0;

// Copies the QString's UTF-16 code units as they are; the size counts units, so surrogate pairs
// stay whole.
std::u16string Utf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

// A file: URL becomes a local path. An absolute path is used only if a file exists there, and no
// directory is searched for it; a relative name is tried in each directory in order and the first
// existing file wins.
std::optional<QString> FindImage(const QString& name, const QStringList& directories) {
  const QString local = QUrl(name).isLocalFile() ? QUrl(name).toLocalFile() : name;
  if (QFileInfo(local).isAbsolute()) {
    if (QFileInfo(local).isFile()) return local;
    return std::nullopt;
  }
  for (const QString& directory : directories) {
    const QString path = QDir(directory).filePath(local);
    if (QFileInfo(path).isFile()) return path;
  }
  return std::nullopt;
}

// Points every image of the document at its file, scaled to the text width where it is
// wider, and removes those that cannot be found or read.
void ResolveImages(QTextDocument& document, const QStringList& directories) {
  // Changes wait for a second pass, so the walk over the fragments never runs on a document that
  // is being edited; each entry keeps the character range to replace or delete.
  struct TImage {
    int position;
    int length;
    std::optional<QTextImageFormat> format;  // none: the image is left out
  };
  std::vector<TImage> images;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) continue;
      TImage found{fragment.position(), fragment.length(), std::nullopt};
      QTextImageFormat image = fragment.charFormat().toImageFormat();
      const std::optional<QString> path = FindImage(image.name(), directories);
      // An image that is missing or cannot be read gives an invalid size, keeps an empty format
      // and is removed below.
      const QSize size = path ? QImageReader(*path).size() : QSize();
      if (size.isValid()) {
        // The name becomes an absolute file URL, so the image loads whatever the working directory
        // is when the document is printed.
        image.setName(QUrl::fromLocalFile(QFileInfo(*path).absoluteFilePath()).toString());
        // kTextWidth is about 642.5: an image 1285 by 800 gets scale 0.5 and becomes 642.5 by 400,
        // while a 300-wide image keeps scale 1 and its own size.
        const double scale = std::min(1.0, kTextWidth / size.width());
        image.setWidth(size.width() * scale);
        image.setHeight(size.height() * scale);
        found.format = image;
      }
      images.push_back(found);
    }
  }
  // From the end, so that removing one does not move the others.
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    QTextCursor cursor(&document);
    cursor.setPosition(it->position);
    cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
    if (it->format) {
      cursor.setCharFormat(*it->format);
    } else {
      cursor.removeSelectedText();
    }
  }
}

// Gives the tables room around their text and thin ruled borders.
void SetTableLayout(QTextDocument& document) {
  // Only the root frame's direct children are visited, so a table nested inside another frame
  // keeps its own format.
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* const table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    QTextTableFormat format = table->format();
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderBrush(Qt::gray);
    // With zero spacing and collapsed borders, neighbouring cells share a single 0.5 line instead
    // of drawing two.
    format.setBorderCollapse(true);
    table->setFormat(format);
  }
}

// Every error leaves through EManualError, which RunManualTool catches and reports.
[[noreturn]] void Raise(const QString& message) {
  throw EManualError(Utf16(message));
}

}  // namespace

void WriteManualPdf(const TManualSource& source, const QString& path) {
  QTextDocument document;
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSizeF(10.5);
  document.setDefaultFont(font);
  document.setMarkdown(source.markdown);
  ResolveImages(document, source.imageDirectories);
  SetTableLayout(document);

  // Written beside its place and renamed there when complete.
  const QString partial = path + QStringLiteral(".part");
  {
    // The writer is scoped so that the PDF is finished and closed before its size is checked.
    QPdfWriter writer(partial);
    writer.setTitle(source.title);
    writer.setCreator(QStringLiteral("Kulinex"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Millimeter));
    document.print(&writer);
  }
  // An empty part file means the writer produced nothing; it is removed so no stray ".part" file
  // is left behind.
  if (QFileInfo(partial).size() == 0) {
    QFile::remove(partial);
    Raise(QStringLiteral("Cannot write the manual %1.").arg(QDir::toNativeSeparators(path)));
  }
  // QFile::rename does not overwrite an existing file, so the old manual is removed first.
  QFile::remove(path);
  if (!QFile::rename(partial, path)) {
    QFile::remove(partial);
    Raise(QStringLiteral("Cannot write the manual %1.").arg(QDir::toNativeSeparators(path)));
  }
}

int RunManualTool(const QStringList& arguments) {
  QTextStream err(stderr);
  QStringList positional;
  QStringList imageDirectories;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // "--images" consumes the next argument; every other argument is positional, in any order
    // relative to the options.
    if (arguments[i] == QStringLiteral("--images") && i + 1 < arguments.size()) {
      imageDirectories << arguments[++i];
    } else {
      positional << arguments[i];
    }
  }
  if (positional.size() != 2) {
    err << "usage: kulinex-manual INPUT.md OUTPUT.pdf [--images DIR]...\n";
    return 2;
  }
  QFile input(positional[0]);
  if (!input.open(QIODevice::ReadOnly)) {
    err << "kulinex-manual: cannot read " << positional[0] << ": " << input.errorString() << '\n';
    return 1;
  }
  TManualSource source;
  source.markdown = QString::fromUtf8(input.readAll());
  source.imageDirectories = imageDirectories;
  // Added after the --images directories, so those are searched before the input's own directory.
  source.imageDirectories << QFileInfo(positional[0]).absolutePath();
  source.title = QStringLiteral("Kulinex - Leírás");
  try {
    WriteManualPdf(source, positional[1]);
  } catch (const EManualError& error) {
    err << "kulinex-manual: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace kx
