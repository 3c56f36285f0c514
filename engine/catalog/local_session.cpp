/*
 * Runs a session on a directory database of this machine. The session owns its services and a
 * catalog bound to them and to a shared page manager, and hands opening and closing to that
 * catalog. CreateDatabase makes the directory and writes the control file. DeleteDatabase opens
 * the directory exclusively in a catalog of its own, deletes every table through it, then removes
 * the control file and, when nothing else is left, the directory. Errors are set in the services
 * with the codes below.
 */
#include "engine/catalog/local_session.h"

#include "platform/os/file.h"
#include "platform/os/paths.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

constexpr int kFileExists = 72;
constexpr int kFileNotFound = 37;
constexpr int kCannotCreate = 141;
constexpr int kStillInUse = 175;

}  // namespace

TVdbLocalSession::TVdbLocalSession(TVdbPageManager& pageManager)
    : FPageManager(pageManager), FCatalog(FServices, pageManager) {
  FServices.SetStation(FConnectionId);
}

TVdbLocalSession::~TVdbLocalSession() {
  CloseServices();
}

void TVdbLocalSession::Initialize(int16_t handle) {
  FHandle = handle;
  FServices.SetSessionHdl(handle);
}

void TVdbLocalSession::Uninitialize() {
  CloseServices();
}

int TVdbLocalSession::OpenDb(std::u16string_view location, const TVdbOpenDbOptions& options) {
  const int result = FCatalog.OpenDb(location, options);
  // Closing after a failure leaves GetIsOpen false, so the session is never left half open.
  if (result < 0) FCatalog.Close();
  return result;
}

void TVdbLocalSession::CloseDb() {
  FCatalog.Close();
}

void TVdbLocalSession::CloseServices() {
  CloseDb();
  FServices.SetLogLevel(0);
}

int TVdbLocalSession::CreateDatabase(std::u16string_view location) {
  FServices.ClearLastError();
  TkvOSFileSystem& fs = FServices.OSFileSystem();
  // Expanded and stripped of a trailing delimiter, so "dir" and "dir/" name the same database.
  const std::u16string dir = kx::ExcludeTrailingDelimiter(kx::os::ExpandFileName(location));
  // An empty location, or one that already is a file or a directory, is refused with code 72.
  if (location.empty() || fs.FileExists(dir) || fs.DirectoryExists(dir)) {
    return FServices.SetLastError(kFileExists, {location});
  }
  if (!kx::os::ForceDirectories(dir)) return FServices.SetLastError(kCannotCreate, {dir});
  // The control file inside the new directory receives kControlFileText from offset 0.
  const TkvHandle handle = fs.CreateFile(TVdbCatalog::ControlFileName(dir));
  if (!TkvFileSystem::IsValidHandle(handle)) {
    return FServices.SetLastError(kCannotCreate, {TVdbCatalog::ControlFileName(dir)});
  }
  const std::string_view text = TVdbCatalog::kControlFileText;
  fs.FileWrite(handle, 0, text.data(), static_cast<int32_t>(text.size()));
  fs.CloseFile(handle);
  return 0;
}

int TVdbLocalSession::DeleteDatabase(std::u16string_view location) {
  FServices.ClearLastError();
  const std::u16string dir = kx::ExcludeTrailingDelimiter(kx::os::ExpandFileName(location));
  // The session's own open database is refused with code 175, matched on the expanded location.
  if (FCatalog.IsOpen() && FCatalog.Location() == dir) {
    return FServices.SetLastError(kStillInUse, {location});
  }
  if (location.empty() || !FServices.OSFileSystem().DirectoryExists(dir)) {
    return FServices.SetLastError(kFileNotFound, {location});
  }
  // A catalog of its own deletes the tables, so that every file of a table goes; it has
  // its own services, since this session's belong to its open database.
  TVdbServices services;
  services.SetStation(FServices.Station());
  // It uses the session's page manager; opening exclusively takes no lock files.
  TVdbCatalog catalog(services, FPageManager);
  TVdbOpenDbOptions options;
  options.Exclusive = true;
  int result = catalog.OpenDb(dir, options);
  std::vector<std::u16string> names;
  if (result >= 0) result = catalog.GetTableNames(names);
  // Stops at the first table that cannot be deleted; the control file and the directory then stay.
  for (size_t i = 0; result >= 0 && i < names.size(); ++i) {
    result = catalog.DeleteTable(names[i]);
  }
  catalog.Close();
  // The error from the private services is copied to this session's services.
  if (result < 0) return FServices.SetLastError(services.CreateLastErrorExc());
  FServices.OSFileSystem().DeleteFile(TVdbCatalog::ControlFileName(dir));
  // Files that are no table's stay, and so does the directory then.
  FServices.OSFileSystem().RemoveDir(dir);
  return 0;
}

}  // namespace vdb
