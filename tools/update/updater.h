#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/about/update_request.h"

namespace kx {

// kulinex-update: the updater the register starts from "Frissítés" (in the directory of the
// request, with the argument "update.nfo") after writing the request and before it ends.
// It reads the request, looks for a newer version of the program in the update folder its
// settings name, says in a small window what it found, and starts the program again as the
// request's "AFTER RUN" says. It installs nothing: a newer version found is only named,
// with the folder it is in.
//
// The settings are an INI file (UpdaterSettingsFile()) whose key "UpdateFolder" names the
// update folder, a directory that stands for the request's "SERVER DIR"; none is set by
// default. The folder holds the update information file the request names ("SERVER INF
// FILE"), plain text lines "KEY : value" as the request's entries read, among them
// "PROGRAM VERSION".

// The settings file: kulinex-update.conf in the user's configuration directory for Kulinex
// (~/.config/Kulinex/kulinex-update.conf).
QString UpdaterSettingsFile();

// The update folder the settings file names; empty when none (or no file).
QString ConfiguredUpdateFolder(const QString& settingsFile);

// Compares two versions "2.0.0.0" part by part as numbers (a missing part counts as 0):
// below 0, 0 or above 0 as a is older than, as old as or newer than b.
int CompareVersions(const QString& a, const QString& b);

// What the updater found: the text it shows.
QString UpdateFinding(const std::vector<TUpdateEntry>& request, const QString& updateFolder,
                      const QString& settingsFile);

// The whole run: arguments are the command line's (the request's file name), the program
// is looked for in programDirectory (the updater's own), the request and the program's
// working directory are the current directory. Shows its texts through the message-box
// service (caption "Programfrissítés:") and starts the program through the shell service.
// Answers the exit code: 0 when all went as the request says (the program started again),
// 1 when the request could not be read or the program not started, 2 for wrong arguments.
int RunUpdater(const QStringList& arguments, const QString& programDirectory,
               const QString& settingsFile);

}  // namespace kx
