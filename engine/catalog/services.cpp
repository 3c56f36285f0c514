/*
 * Keeps one session's last error and its rotating engine log. Both SetLastError overloads and
 * SetLastCompilerError end in StoreError, which resets the error location, logs the error at level
 * 1 unless it is code 19, and answers the negated code. SetLogLevel opens the log the first time a
 * nonzero level is set, and closes it at 0. Opening first shifts the older generations up by one.
 * LogMessage filters by level, and WriteLogLine appends at an offset it tracks itself.
 */
#include "engine/catalog/services.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"

namespace vdb {
namespace {

// StoreError skips code 19 when logging, and SetLogLevel records code 3 with the log file's name
// when the file cannot be created.
constexpr int kRecordNotFound = 19;
constexpr int kLogWriteError = 3;

std::u16string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds since the epoch, taken modulo 1000, give the part of the current second; for
  // example 1234 ms gives .234.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  // localtime_r fills the caller's own tm rather than a shared buffer.
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon counts from 0, hence the two offsets.
  return kx::Format(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                    {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, static_cast<int>(millis)});
}

}  // namespace

// The OS file system exists from construction on, so OSFileSystem() and the log can always
// dereference it.
TVdbServices::TVdbServices() : FOSFileSystem(std::make_unique<TkvOSFileSystem>()) {}

TVdbServices::~TVdbServices() {
  CloseLog();
}

void TVdbServices::SetFileSystems(TkvFileSystem* data, std::unique_ptr<TkvFileSystem> lock) {
  FDataFileSystem = data;
  FLockFileSystem = std::move(lock);
}

void TVdbServices::ReleaseFileSystems() {
  FDataFileSystem = nullptr;
  FLockFileSystem.reset();
}

int TVdbServices::SetLastError(int code, std::initializer_list<kx::FormatArg> args) {
  // 9999 answers -9999 and leaves the recorded code, message and location untouched.
  if (code == kVdbErrorAlreadyRecorded) return -code;
  std::u16string message;
  try {
    message = VdbEngineMessage(code, args);
  } catch (const std::exception&) {
    // Formatting may throw; the fallback still records the code, with the unformatted text.
    message = u"Invalid error message: " + VdbEngineMessageFormat(code);
  }
  return StoreError(code, std::move(message));
}

int TVdbServices::SetLastError(const EVdbEngine& error) {
  if (error.Code() == kVdbErrorAlreadyRecorded) return -error.Code();
  return StoreError(error.Code(), error.Message());
}

int TVdbServices::SetLastCompilerError(int code, std::initializer_list<kx::FormatArg> args,
                                       std::u16string unitName, std::u16string line, int16_t lineNo,
                                       int16_t pos) {
  // This must run first, because StoreError clears the location fields; setting them afterwards
  // keeps them.
  const int result = SetLastError(code, args);
  if (code != kVdbErrorAlreadyRecorded) {
    FLastErrorUnitName = std::move(unitName);
    FLastErrorLine = std::move(line);
    FLastErrorLineNo = lineNo;
    FLastErrorPos = pos;
  }
  return result;
}

int TVdbServices::StoreError(int code, std::u16string message) {
  FLastErrorCode = code;
  FLastErrorMsg = std::move(message);
  // The location is cleared so that a plain error never shows an earlier compiler error's
  // position.
  FLastErrorUnitName.clear();
  FLastErrorLine.clear();
  FLastErrorLineNo = 0;
  FLastErrorPos = 0;
  // A search that finds nothing is a normal outcome, not worth a log line.
  if (code != kRecordNotFound) {
    // Every nonzero log level includes level 1, so an open log records each error except code 19.
    LogMessage(1, u"Services", kx::Format(u"Error %d: %s", {code, FLastErrorMsg}));
  }
  return -code;
}

void TVdbServices::ClearLastError() {
  FLastErrorCode = 0;
  FLastErrorMsg.clear();
  FLastErrorUnitName.clear();
  FLastErrorLine.clear();
  FLastErrorLineNo = 0;
  FLastErrorPos = 0;
}

EVdbEngine TVdbServices::CreateLastErrorExc() const {
  return EVdbEngine(FLastErrorCode, FLastErrorMsg);
}

std::u16string TVdbServices::LogFileName(int generation) const {
  std::u16string dir =
      FPrivateDir.empty() ? std::u16string() : kx::IncludeTrailingDelimiter(FPrivateDir);
  return dir + kx::Format(u"VdbLog%d_%.2d.txt", {FStation, generation});
}

int TVdbServices::SetLogLevel(int value) {
  // For example, 9 becomes 4, and -1 becomes 0 and closes the log.
  const int level = std::clamp(value, 0, kMaxLogLevel);
  if (level == 0) {
    CloseLog();
    FLogLevel = 0;
    return 0;
  }
  // Only the first nonzero level opens a file; moving between 1 and 4 keeps the same file and
  // position.
  if (FLogFile == kInvalidFileHandle) {
    OpenLog();
    if (FLogFile == kInvalidFileHandle) {
      // The level is set back to 0 so that LogMessage stays silent; the error below is not logged
      // either, because no file is open.
      FLogLevel = 0;
      return SetLastError(kLogWriteError, {LogFileName(1)});
    }
  }
  FLogLevel = level;
  return 0;
}

void TVdbServices::OpenLog() {
  TkvOSFileSystem& fs = *FOSFileSystem;
  // The rotation deletes 05, then renames 04 to 05 and so on down to 01 to 02, skipping missing
  // files, so that 01 is free to be created.
  fs.DeleteFile(LogFileName(kLogGenerations));
  for (int generation = kLogGenerations - 1; generation >= 1; --generation) {
    const std::u16string name = LogFileName(generation);
    if (fs.FileExists(name)) fs.RenameFile(name, LogFileName(generation + 1));
  }
  const TkvHandle handle = fs.CreateFile(LogFileName(1));
  if (!TkvFileSystem::IsValidHandle(handle)) return;
  FLogFile = handle;
  FLogPosition = 0;
  // WriteLogLine is called directly because FLogLevel may still be 0 while opening.
  WriteLogLine(u"Services", u"Velmora log file opened");
}

void TVdbServices::CloseLog() {
  if (FLogFile == kInvalidFileHandle) return;
  // The closing line is written while the handle is still open.
  WriteLogLine(u"Services", u"Velmora log file closed");
  FOSFileSystem->CloseFile(FLogFile);
  FLogFile = kInvalidFileHandle;
}

void TVdbServices::LogMessage(int level, std::u16string_view source, std::u16string_view text) {
  if (FLogFile == kInvalidFileHandle || level < 1 || level > FLogLevel) return;
  WriteLogLine(source, text);
}

void TVdbServices::WriteLogLine(std::u16string_view source, std::u16string_view text) {
  const std::string line = kx::ToUtf8(kx::Format(u"%s [%s] %s\n", {TimeStamp(), source, text}));
  const auto written = FOSFileSystem->FileWrite(FLogFile, FLogPosition, line.data(),
                                                static_cast<int32_t>(line.size()));
  // The position advances by the bytes written, so the next line appends after this one.
  FLogPosition += written;
}

}  // namespace vdb
