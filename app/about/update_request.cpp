#include "app/about/update_request.h"

#include <QDir>
#include <QSaveFile>

#include "platform/codec/uu.h"
#include "platform/os/exceptions.h"
#include "platform/os/format.h"
#include "platform/widgets/shell.h"

namespace kx {

namespace {

constexpr int kKeyWidth = 16;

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
  return entry.key.leftJustified(kKeyWidth, u' ') + QStringLiteral(": ") + entry.value;
}

void WriteUpdateRequest(const QString& directory) {
  const QString path = QDir(directory).filePath(kUpdateRequestFileName);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) RaiseWriteError(path, file.errorString());
  for (const TUpdateEntry& entry : UpdateRequestEntries()) {
    const QByteArray text = UpdateRequestText(entry).toUtf8();
    const std::string line = codec::UUEncodeLine(text.toStdString()) + "\r\n";
    if (file.write(line.data(), static_cast<qint64>(line.size())) !=
        static_cast<qint64>(line.size())) {
      RaiseWriteError(path, file.errorString());
    }
  }
  if (!file.commit()) RaiseWriteError(path, file.errorString());
}

bool StartUpdater(const QString& programDirectory) {
  const QDir dir(programDirectory);
  return widgets::Shell().StartProgram(dir.filePath(kUpdaterProgramName), {kUpdateRequestFileName},
                                       dir.path());
}

}  // namespace kx
