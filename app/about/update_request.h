#pragma once

#include <QString>
#include <optional>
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

// The entries of a request file as WriteUpdateRequest writes it: every line UU-decoded and
// split into its key (the padding dropped) and its value. Raises kx::EInOutError naming the
// file when it cannot be read, and kx::Exception (saying which line) when a line is not an
// entry.
std::vector<TUpdateEntry> ReadUpdateRequest(const QString& path);

// The entry of a plain text "KEY  : value" (the key padded or not); nothing when the text
// has no colon or no key.
std::optional<TUpdateEntry> ParseUpdateEntry(const QString& text);

// The value of an entry of entries; empty when there is none.
QString UpdateEntryValue(const std::vector<TUpdateEntry>& entries, const QString& key);

// Starts the updater "kulinex-update", installed beside the program in updaterDirectory, in
// requestDirectory (where "update.nfo" lies) with the single argument "update.nfo", through
// the shell service and without waiting for it. Answers whether it could be started.
bool StartUpdater(const QString& updaterDirectory, const QString& requestDirectory);

}  // namespace kx
