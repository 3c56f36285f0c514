#pragma once

#include <QString>

namespace kx {

// Whether the register can start in dir: it holds a recipe database, that is, any of the
// database's files (a database with files missing is opened, and its errors are shown, as
// the main window's start says). When it holds none, shows one message ("Hiba történt:")
// that names the directory and tells how to make a database there (kulinex-newdb), and
// answers false: the program then ends.
bool DatabaseDirectoryUsable(const QString& dir);

// The message of a directory without a recipe database.
QString NoDatabaseMessage(const QString& dir);

}  // namespace kx
