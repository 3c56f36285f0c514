/*
 * Maps call-layer status codes to their English messages, and engine error codes to call-layer
 * status codes. The message table is a hash map built on the first call of VdbStatusMessage and
 * only read after that; a code without an entry falls back to the entry of code 1.
 * VdbStatusOfEngineError groups engine codes into the nearest status and otherwise returns the
 * caller's fallback.
 */
#include "dataset/calls/status.h"

#include <unordered_map>

namespace vdb {
namespace {

using TMessageTable = std::unordered_map<int, std::u16string>;

// The keys follow the TVdbStatus values. The entry for 1 must stay, because VdbStatusMessage
// reaches it through at(), which throws std::out_of_range if it is missing. The -59 text carries
// two %d placeholders and is stored and returned unformatted.
TMessageTable MakeMessageTable() {
  return {
      {1, u"Unknown error"},
      {0, u"No error"},
      {-1, u"Cannot open table"},
      {-2, u"Out of memory"},
      {-3, u"Cannot open module"},
      {-5, u"Record is invalid"},
      {-7, u"Invalid expression"},
      {-10, u"Unknown table column"},
      {-11, u"The record does not exist"},
      {-12, u"Wrong password"},
      {-14, u"Could not create table"},
      {-15, u"Invalid access"},
      {-16, u"The index does not exist"},
      {-17, u"Invalid relation handle"},
      {-18, u"Invalid index definition"},
      {-19, u"Function can not be called in this context"},
      {-20, u"Cannot delete record"},
      {-21, u"Restructuring of table failed"},
      {-22, u"Relation does not have a record id column"},
      {-23, u"Column has not the correct data type"},
      {-25, u"Could not write record to table"},
      {-26, u"Record violates unique constraint"},
      {-27, u"The index is still in use"},
      {-30, u"The database table is read-only"},
      {-31, u"Table access not possible at this time"},
      {-32, u"Index is not available"},
      {-33, u"Record is null"},
      {-38, u"Record is unchanged"},
      {-40, u"The procedure does not exist"},
      {-41, u"The module does not exist"},
      {-42, u"The procedure already exists"},
      {-43, u"The identifier is not a valid Velmora identifier"},
      {-44, u"Search-condition is invalid"},
      {-45, u"The relation is already open"},
      {-46, u"Error while executing SQL command"},
      {-47, u"The database table is locked"},
      {-48, u"Cannot delete index"},
      {-49, u"Could not close relation"},
      {-50, u"Invalid equate join"},
      {-51, u"Could not delete table"},
      {-52, u"Relation table (*.rel) not found"},
      {-53, u"Could not create session"},
      {-54, u"File already exists, directory not found or no write access"},
      {-55, u"There is already a blob/memo transfer active"},
      {-56, u"There is no active blob/memo transfer"},
      {-57, u"Record is not in edit mode"},
      {-58, u"Database not found"},
      {-59, u"The SQL command has an error at row %d, column %d"},
      {-60, u"Cannot execute SQL command"},
      {-61, u"Compiler error"},
      {-62, u"Error while executing program"},
      {-63, u"Cannot begin or end the transaction"},
      {-64, u"SQL command could not be prepared"},
      {-100, u"Error in Velmora Engine"},
      {-101, u"The table handle is invalid"},
      {-102,
       u"An error occured in the database engine. Please save your work and re-start the "
       u"application"},
      {-103, u"The passed buffer is too small for the data."},
      {-104, u"The statement handle is invalid"},
      {-105, u"The session handle is invalid"},
      {-106,
       u"A timeout occured during the server communication. Check whether the server is "
       u"available and the timeout setting is correct"},
      {-107, u"This function is not supported by the remote server"},
      {-108, u"A communication error with the remote server has been detected"},
      {-201, u"Error while reading from table"},
      {-202, u"The program versions of Velmora server and client are not compatible"},
      {-203, u"Unspecified error"},
      {-204, u"Export failed"},
      {-205, u"Import failed"},
  };
}

}  // namespace

// Answers a reference into the static table, valid for the life of the program. For example, -104
// gives "The statement handle is invalid", and -9, which has no entry, gives "Unknown error".
const std::u16string& VdbStatusMessage(int code) {
  // A static local is initialised once, and the language makes that initialisation thread-safe.
  // Afterwards only find and at are called, so the map is never written again.
  static const TMessageTable table = MakeMessageTable();
  const auto found = table.find(code);
  return found != table.end() ? found->second : table.at(vsUnknownError);
}

int VdbStatusOfEngineError(int engineCode, int fallback) {
  // Several engine codes can share one status. For example, both 30 and 167 answer -26, and both
  // 103 and 170 answer -47.
  switch (engineCode) {
    case 14:  // not a data field
    case 83:  // data field not found
      return vsUnknownColumn;
    case 16:   // tables of different databases
    case 146:  // incompatible field pair
    case 151:  // not one table on each side
      return vsInvalidEquateJoin;
    case 19:  // record not found
      return vsRecordDoesNotExist;
    case 30:   // unique key
    case 167:  // constraint
      return vsUniqueViolation;
    case 34:   // permission not granted
    case 115:  // no write access
    case 160:  // write permission missing
      return vsTableReadOnly;
    case 36:  // index not found
      return vsIndexDoesNotExist;
    case 38:   // wrong credentials
    case 186:  // invalid password
      return vsWrongPassword;
    case 87:  // invalid access
      return vsInvalidAccess;
    case 94:  // too many tables
    case 99:  // not enough memory
      return vsOutOfMemory;
    case 103:  // table still in use
    case 104:  // locked by another session
    case 170:  // locks on table
      return vsTableLocked;
    case 105:  // record edited by another user
    case 110:  // locking error
      return vsTableAccessNotPossible;
    case 181:  // not in edit mode
      return vsRecordNotInEditMode;
    case 182:  // not on a valid record
      return vsRecordInvalid;
    case 187:  // feature not supported
      return vsWrongContext;
    default:
      // Any engine code not listed, 37 for example, answers the caller's own status for the failed
      // call.
      return fallback;
  }
}

}  // namespace vdb
