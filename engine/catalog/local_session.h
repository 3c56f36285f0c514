#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/catalog/session.h"

namespace vdb {

class TVdbPageManager;

// A session on a directory database of this machine: its services and its catalog.
// Operations answer 0 or the negated engine error code (message in Services()).
class TVdbLocalSession final : public TVdbSession {
 public:
  explicit TVdbLocalSession(TVdbPageManager& pageManager);
  ~TVdbLocalSession() override;

  // Takes the handle and makes the connection id the station number.
  void Initialize(int16_t handle) override;
  void Uninitialize() override;

  int OpenDb(std::u16string_view location, const TVdbOpenDbOptions& options);
  void CloseDb();
  bool GetIsOpen() const { return FCatalog.IsOpen(); }
  // Makes a new directory database: the directory (with missing parents) and its control
  // file. 72 when the directory exists, 141 when it cannot be made.
  int CreateDatabase(std::u16string_view location);
  // Deletes the tables of a directory database that no session of this one has open,
  // its control file and the directory when nothing else is left in it. 37 when it does
  // not exist, 175 while this session has it open.
  int DeleteDatabase(std::u16string_view location);
  // Closes the database and turns the log off.
  void CloseServices();

  int16_t Handle() const { return FHandle; }
  TVdbServices& Services() { return FServices; }
  TVdbCatalog& Catalog() { return FCatalog; }

 private:
  TVdbPageManager& FPageManager;
  int16_t FHandle = 0;
  TVdbServices FServices;
  TVdbCatalog FCatalog;
};

}  // namespace vdb
