/*
 * Looks for a newer program version in an update folder, reports what it found in a message box
 * and can start the program again. RunUpdater reads the request and passes it to UpdateFinding.
 * UpdateFinding takes the folder from ConfiguredUpdateFolder and the information file name from
 * "SERVER INF FILE", then compares the two "PROGRAM VERSION" values. RunUpdater then adds a
 * restart note and starts the "AFTER RUN" program. Each outcome of the search is a text to show,
 * not a failure. Only an unreadable request or a program that cannot be started gives exit code 1.
 */
#include "tools/update/updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

#include "platform/os/exceptions.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/shell.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

const QString kCaption = u"Programfrissítés:"_s;

// The entries of the update information file: plain lines "KEY : value"; nothing when it
// cannot be read.
std::optional<std::vector<TUpdateEntry>> ReadUpdateInformation(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  std::vector<TUpdateEntry> entries;
  while (!file.atEnd()) {
    if (std::optional<TUpdateEntry> entry =
            ParseUpdateEntry(QString::fromUtf8(file.readLine(1024)).trimmed())) {
      entries.push_back(*entry);
    }
  }
  return entries;
}

}  // namespace

QString UpdaterSettingsFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(u"Kulinex/kulinex-update.conf"_s);
}

QString ConfiguredUpdateFolder(const QString& settingsFile) {
  // A missing file gives an empty folder without a QSettings being opened. A missing key also
  // reads as an empty string.
  if (!QFileInfo::exists(settingsFile)) return {};
  const QSettings settings(settingsFile, QSettings::IniFormat);
  return settings.value(u"UpdateFolder"_s).toString().trimmed();
}

// toInt gives 0 for a part that is not a number. For "2.10" against "2.9", the second parts
// compare 10 > 9, so the result is 1.
int CompareVersions(const QString& a, const QString& b) {
  const QStringList left = a.trimmed().split(u'.');
  const QStringList right = b.trimmed().split(u'.');
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int x = i < left.size() ? left[i].toInt() : 0;
    const int y = i < right.size() ? right[i].toInt() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

QString UpdateFinding(const std::vector<TUpdateEntry>& request, const QString& updateFolder,
                      const QString& settingsFile) {
  const QString installed = UpdateEntryValue(request, u"PROGRAM VERSION"_s);
  if (updateFolder.isEmpty()) {
    return u"Nincs megadva frissítési mappa, ezért újabb programváltozat nem kereshető.\n"
           u"A mappát a %1 állomány UpdateFolder= sorában adhatja meg."_s.arg(settingsFile);
  }
  const QString informationFile = UpdateEntryValue(request, u"SERVER INF FILE"_s);
  const QString path = QDir(updateFolder).filePath(informationFile);
  // An empty file name counts as unreadable, so the folder itself is never opened as the file.
  const std::optional<std::vector<TUpdateEntry>> information =
      informationFile.isEmpty() ? std::nullopt : ReadUpdateInformation(path);
  if (!information) {
    return u"A frissítési mappában (%1) nincs meg a(z) %2 állomány, újabb programváltozat nem "
           u"található."_s.arg(updateFolder, informationFile);
  }
  const QString offered = UpdateEntryValue(*information, u"PROGRAM VERSION"_s);
  const QString name = UpdateEntryValue(*information, u"PROGRAM NAME"_s);
  // The offer needs a version. A name is checked only when the information file gives one, so a
  // file without "PROGRAM NAME" is accepted.
  if (offered.isEmpty() ||
      (!name.isEmpty() && name != UpdateEntryValue(request, u"PROGRAM NAME"_s))) {
    return u"A(z) %1 állomány nem ennek a programnak a változatát írja le."_s.arg(path);
  }
  // Only a strictly newer offer is announced. The same or an older version falls through to the
  // "latest in use" text.
  if (CompareVersions(offered, installed) > 0) {
    return u"Újabb programváltozat érhető el: V%1 (a használt változat: V%2).\nHelye: %3\n"
           u"A telepítés nem automatikus: az új változatot kézzel telepítse."_s.arg(
               offered, installed, updateFolder);
  }
  return u"A program legfrissebb változata (V%1) van használatban."_s.arg(installed);
}

int RunUpdater(const QStringList& arguments, const QString& programDirectory,
               const QString& settingsFile) {
  if (arguments.size() != 1) {
    widgets::MessageBoxes().Show(kCaption, u"Használat: kulinex-update update.nfo"_s);
    return 2;
  }
  std::vector<TUpdateEntry> request;
  try {
    // The file name is taken relative to the current directory. An unreadable request arrives as a
    // thrown Exception.
    request = ReadUpdateRequest(QDir::current().filePath(arguments[0]));
  } catch (const Exception& error) {
    widgets::MessageBoxes().Show(
        kCaption,
        u"A frissítési kérés nem olvasható, a frissítés elmarad !!!\n%1\n"
        u"Indítsa el újra a programot."_s.arg(widgets::ToQString(error.Message())));
    return 1;
  }
  const QString afterRun = UpdateEntryValue(request, u"AFTER RUN"_s);
  QString finding = UpdateFinding(request, ConfiguredUpdateFolder(settingsFile), settingsFile);
  // The restart note is added before showing, so a single box tells both things.
  if (!afterRun.isEmpty()) finding += u"\n\nA program újraindul."_s;
  widgets::MessageBoxes().Show(kCaption, finding);
  if (afterRun.isEmpty()) return 0;
  // A bare name is the program installed beside the updater.
  const QString program =
      afterRun.contains(u'/') ? afterRun : QDir(programDirectory).filePath(afterRun);
  // The program gets no arguments. On failure, a second box follows the finding.
  if (!widgets::Shell().StartProgram(program, {}, QDir::currentPath())) {
    widgets::MessageBoxes().Show(kCaption, u"A(z) %1 program nem indítható el !!!"_s.arg(program));
    return 1;
  }
  return 0;
}

}  // namespace kx
