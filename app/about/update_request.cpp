/*
 * Writes, reads and parses the update request the updater is started with. Each entry becomes a
 * key padded to 16 characters, ": " and the value, UU-encoded on its own line and ended with CRLF.
 * ReadUpdateRequest reverses this line by line and skips blank lines. Writing goes through
 * QSaveFile, and every failure is raised as EInOutError naming the native path.
 */
#include "app/about/update_request.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/codec/uu.h"
#include "platform/os/exceptions.h"
#include "platform/os/format.h"
#include "platform/widgets/shell.h"

namespace kx {

namespace {

constexpr int kKeyWidth = 16;

// Copies the UTF-16 code units as they are, since Format takes std::u16string arguments.
std::u16string Utf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

[[noreturn]] void RaiseWriteError(const QString& path, const QString& reason) {
  const std::u16string file = Utf16(QDir::toNativeSeparators(path));
  const std::u16string why = Utf16(reason);
  throw EInOutError(Format(u"Cannot create file %s: %s.", {file, why}));
}

}  // namespace

const std::vector<TUpdateEntry>& UpdateRequestEntries() {
  // Built on the first call and shared afterwards; the order of this list is the order of the
  // lines in the file.
  static const std::vector<TUpdateEntry> entries = {
      {QStringLiteral("PROGRAM NAME"), QStringLiteral("Kulinex")},
      {QStringLiteral("PROGRAM VERSION"), QStringLiteral("2.0.0.0")},
      {QStringLiteral("SERVER DIR"), QStringLiteral("/pelda/kulinex/frissites/")},
      {QStringLiteral("SERVER INF FILE"), QStringLiteral("kulinex_frissites.inf")},
      {QStringLiteral("AFTER RUN"), QStringLiteral("kulinex")},
      {QStringLiteral("PROXY USING"), QStringLiteral("0")},
      {QStringLiteral("PROXY HOST"), QStringLiteral("Nil")},
      {QStringLiteral("PROXY USER"), QStringLiteral("Nil")},
      {QStringLiteral("PROXY PASSWORD"), QStringLiteral("Nil")},
      {QStringLiteral("PROXY PORT"), QStringLiteral("Nil")},
      {QStringLiteral("PROXY TYPE"), QStringLiteral("Nil")},
  };
  return entries;
}

QString UpdateRequestText(const TUpdateEntry& entry) {
  // leftJustified pads but does not truncate: "PROXY USING" (11 characters) gets 5 spaces, and a
  // key longer than 16 keeps its full length.
  return entry.key.leftJustified(kKeyWidth, u' ') + QStringLiteral(": ") + entry.value;
}

void WriteUpdateRequest(const QString& directory) {
  const QString path = QDir(directory).filePath(kUpdateRequestFileName);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) RaiseWriteError(path, file.errorString());
  for (const TUpdateEntry& entry : UpdateRequestEntries()) {
    const QByteArray text = UpdateRequestText(entry).toUtf8();
    // Each line is encoded separately, so the reader can decode one line at a time.
    const std::string line = codec::UUEncodeLine(text.toStdString()) + "\r\n";
    if (file.write(line.data(), static_cast<qint64>(line.size())) !=
        static_cast<qint64>(line.size())) {
      RaiseWriteError(path, file.errorString());
    }
  }
  // Only commit replaces the target; after an earlier throw, the uncommitted QSaveFile is
  // destroyed and any previous file is left in place.
  if (!file.commit()) RaiseWriteError(path, file.errorString());
}

std::optional<TUpdateEntry> ParseUpdateEntry(const QString& text) {
  // The text is split at the first colon, so a value may itself contain colons.
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return std::nullopt;
  // Only the key is trimmed. The value keeps its spacing except for the one space dropped below,
  // so "AFTER RUN" padded plus ": kulinex" gives the value "kulinex".
  TUpdateEntry entry{text.left(colon).trimmed(), text.mid(colon + 1)};
  if (entry.key.isEmpty()) return std::nullopt;
  if (entry.value.startsWith(u' ')) entry.value.remove(0, 1);
  return entry;
}

std::vector<TUpdateEntry> ReadUpdateRequest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EInOutError(Format(u"Cannot open file %s: %s.",
                             {Utf16(QDir::toNativeSeparators(path)), Utf16(file.errorString())}));
  }
  std::vector<TUpdateEntry> entries;
  int number = 0;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine(1024);
    // Blank lines are counted too, so the number in the error matches the line's place in the
    // file.
    ++number;
    if (line.trimmed().isEmpty()) continue;
    std::optional<TUpdateEntry> entry;
    try {
      // A line that fails to decode and one with no colon or no key end the same way: entry stays
      // empty and the error below names the line.
      entry = ParseUpdateEntry(QString::fromUtf8(codec::UUDecodeLine(line.toStdString())));
    } catch (const codec::EUUDecodeError&) {
    }
    if (!entry) throw Exception(Format(u"Line %d of %s is not an entry.", {number, Utf16(path)}));
    entries.push_back(*entry);
  }
  return entries;
}

// Returns the first match; an absent key gives an empty string, the same as an empty value.
QString UpdateEntryValue(const std::vector<TUpdateEntry>& entries, const QString& key) {
  for (const TUpdateEntry& entry : entries) {
    if (entry.key == key) return entry.value;
  }
  return {};
}

bool StartUpdater(const QString& updaterDirectory, const QString& requestDirectory) {
  // The updater receives only the request's file name and starts in the request directory, where
  // it finds the file.
  return widgets::Shell().StartProgram(QDir(updaterDirectory).filePath(kUpdaterProgramName),
                                       {kUpdateRequestFileName}, requestDirectory);
}

}  // namespace kx
