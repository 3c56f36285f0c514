/*
 * Decides at start-up whether a directory holds a recipe database, and builds and shows the
 * Hungarian message that tells how to create one when it does not.
 */
#include "app/windows/database_directory.h"

#include <filesystem>

#include "app/schema/recipe_database.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;

QString NoDatabaseMessage(const QString& dir) {
  // arg replaces every %1, so the directory appears in all three places.
  return u"A(z) %1 könyvtárban nincs receptadatbázis, a program nem indítható !!!\n\n"
         u"Új adatbázist a kulinex-newdb paranccsal készíthet:\n"
         u"kulinex-newdb \"%1\" --sample   (a mintareceptekkel)\n"
         u"kulinex-newdb \"%1\"   (üres adatbázis)\n\n"
         u"A programot az adatbázis könyvtárából indítsa el."_s.arg(dir);
}

bool DatabaseDirectoryUsable(const QString& dir) {
  // One existing database file is enough.
  if (!ExistingRecipeDatabaseFiles(std::filesystem::path(dir.toStdString())).empty()) return true;
  widgets::MessageBoxes().Show(u"Hiba történt:"_s, NoDatabaseMessage(dir));
  return false;
}

}  // namespace kx
