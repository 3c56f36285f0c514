#pragma once

#include <QString>
#include <vector>

namespace kx {

// The update request: the file through which the register hands over to the separate
// updater program, and the start of that program.

inline const QString kUpdateRequestFileName = QStringLiteral("update.nfo");
inline const QString kUpdaterProgramName = QStringLiteral("kulinex-update");

// One entry of the request: a key and its value.
struct TUpdateEntry {
  QString key;
  QString value;
};

// The eleven entries in the order the file holds them.
const std::vector<TUpdateEntry>& UpdateRequestEntries();

// The plain text of an entry: the key padded with spaces to 16 characters, ": " and the
// value ("PROGRAM NAME    : Kulinex").
QString UpdateRequestText(const TUpdateEntry& entry);

// Writes "update.nfo" into directory: every entry's text UU-encoded as one line, each
// line followed by CR LF. An existing file is replaced; the file appears whole or not at
// all. Raises kx::EInOutError with the file and the system's reason when it cannot be
// written.
void WriteUpdateRequest(const QString& directory);

// Starts the updater "kulinex-update" of programDirectory there, with the single argument
// "update.nfo", through the shell service and without waiting for it. Answers whether it
// could be started.
bool StartUpdater(const QString& programDirectory);

}  // namespace kx
