#pragma once

// Test helpers for the SQL shell: running kulinex-sql as a program with standard input a
// pipe, and a database with a table of every column type.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/calls/calls_test_support.h"
#include "dataset/calls/engine_calls.h"
#include "engine/relation/base_table.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"

namespace kx::sqlshell::testing {

// What a run of the shell gave: standard output, standard error and the exit status (-1
// when it did not end by itself within two minutes and was killed).
struct TShellRun {
  std::string Out;
  std::string Err;
  int Status = 0;
};

// Runs kulinex-sql with the arguments, the input as its standard input (a pipe, so the
// shell is not interactive) and the environment with HOME set to home (when given).
inline TShellRun RunShell(const std::vector<std::string>& args, const std::string& input = {},
                          const std::string& home = {}) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {"", "pipe", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(KX_SQL_SHELL)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(KX_SQL_SHELL, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  TShellRun run;
  size_t written = 0;
  if (input.empty()) close(in[1]);
  bool inputOpen = !input.empty();
  bool outOpen = true;
  bool errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (!outOpen) fds[0].fd = -1;
    if (!errOpen) fds[1].fd = -1;
    if (!inputOpen) fds[2].fd = -1;
    if (poll(fds, 3, 1000) <= 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
    if (inputOpen && fds[2].revents != 0) {
      const ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        close(in[1]);
        inputOpen = false;
      }
    }
  }
  if (inputOpen) close(in[1]);
  close(out[0]);
  close(err[0]);
  if (outOpen || errOpen) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status =
      outOpen || errOpen ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return run;
}

// Runs statements through a session of the test's own (the call layer), failing the test
// when one fails; the parameter :b, where a statement has it, is the blob.
inline void RunStatements(const std::filesystem::path& dir,
                          const std::vector<std::u16string>& statements,
                          const std::vector<uint8_t>& blob = {}) {
  const std::u16string location = FromUtf8(dir.string());
  const auto session = static_cast<int16_t>(vdb::VdbCreateSession(location));
  ASSERT_GT(session, 0);
  ASSERT_EQ(vdb::VdbSessOpenDb(session, location, {}, {}, 4096, 0), 0);
  for (const std::u16string& text : statements) {
    const int32_t statement = vdb::VdbSessCreateStatement(session);
    int code = 0;
    std::u16string message;
    bool done = vdb::VdbStmtSetSqlText(statement, text) == 0;
    if (text.find(u":b") != std::u16string::npos) {
      done = done && vdb::VdbStmtAddParam(statement, u"b", vdb::dtBlob, 0) == 0 &&
             vdb::VdbStmtSetParam(statement, u"b", blob) == 0;
    }
    done = done && vdb::VdbStmtPrepare(statement, 0) == 0 && vdb::VdbStmtExecute(statement) >= 0;
    vdb::VdbSessGetLastError(session, code, message);
    vdb::VdbStmtDelete(statement);
    EXPECT_TRUE(done) << ToUtf8(text) << ": " << ToUtf8(message);
  }
  vdb::VdbSessDelete(session);
}

// Makes the table Titkos (one text column A), encrypted with Blowfish under the password.
inline void CreateEncryptedTable(const std::filesystem::path& dir, std::u16string password) {
  vdb::TkvOSFileSystem fs(FromUtf8(dir.string()));
  vdb::TkvCryptor cryptor;
  cryptor.SetKey(password);
  cryptor.SetEncryptionMethod(vdb::emBlowfish);
  vdb::TVdbTableCreation creation =
      vdb::testing::Table(u"Titkos", {vdb::testing::Text(u"A", 10)}, {});
  vdb::TVdbLastError errors;
  std::unique_ptr<vdb::TVdbTableDefinition> definition;
  ASSERT_EQ(vdb::VdbDefineTable(creation, nullptr, errors, definition), 0);
  ASSERT_EQ(vdb::TVdbBaseTable(vdb::TVdbPageManager::Instance(), fs, 9, u"Titkos.vdbt")
                .Create(*definition, cryptor),
            0);
}

// Whether the engine runs what a test needs, or still refuses it as it did before the
// piece was written: a plain SELECT (a cursor on a live result set) and the definition
// statements (CREATE TABLE and CREATE INDEX). The answer is asked once of the shell itself; a test
// that needs a missing piece is skipped, and any other failure than the known refusal lets it run
// (and fail).
inline bool EngineRunsPlainSelect() {
  static const bool runs = [] {
    kx::testing::TempDir dir;
    std::vector<vdb::TVdbTableCreation> tables;
    tables.push_back(vdb::testing::Table(u"T", {vdb::testing::Column(u"A", vdb::dtInteger)}, {}));
    vdb::testing::CreateTables(dir.Dir16(), tables);
    return RunShell({dir.Path().string(), "-c", "SELECT A FROM T"}).Err !=
           "Error: Invalid access\n";
  }();
  return runs;
}

inline bool EngineRunsDefinitions() {
  static const bool runs = [] {
    kx::testing::TempDir dir;
    const std::string err =
        RunShell({dir.Path().string()}, "CREATE TABLE T (A INTEGER);\nCREATE INDEX I ON T (A);\n")
            .Err;
    return err.find("This feature is not supported: CREATE") == std::string::npos;
  }();
  return runs;
}

// Whether a memo column made by CREATE TABLE keeps text in the code page of the table's
// collation: the dialect has no COLLATE for LONGVARCHAR, and a memo without a collation of
// its own gets the engine's (code page 1252, without ő).
inline bool EngineKeepsMemosInTheTablesCodePage() {
  static const bool keeps = [] {
    kx::testing::TempDir dir;
    return RunShell({dir.Path().string()},
                    "CREATE TABLE T COLLATE Hungarian (M LONGVARCHAR);\n"
                    "INSERT INTO T VALUES ('ő');\nSELECT DISTINCT M FROM T;\n")
               .Out == "ő\n";
  }();
  return keeps;
}

// A database with the table Minden: a column of every kind a table of this program can
// have (8-bit text and a memo in the Hungarian collation's code page 1250, wide text and
// wide memo, every number kind, Boolean, date, time with milliseconds, time stamp, blob,
// GUID and enumeration), and three rows: values of every column, a row of NULLs, and the
// awkward values (a long text, a memo with line breaks, a tab, quotes and a comma, negative
// and fractional numbers, milliseconds).
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    using namespace vdb;
    using vdb::testing::Column;
    TVdbColumnRequest ansi = Column(u"NEV", dtString);
    ansi.MaxLength = 30;
    ansi.CollationName = u"Hungarian";
    TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
    memo.CollationName = u"Hungarian";
    TVdbColumnRequest time = Column(u"IDO", dtTime);
    time.Precision = 4;
    TVdbColumnRequest kind = Column(u"FAJTA", dtEnum);
    kind.EnumNames = {u"leves", u"főétel", u"desszert"};
    std::vector<TVdbTableCreation> tables;
    tables.push_back(vdb::testing::Table(
        u"Minden",
        {Column(u"SORSZAM", dtInteger), ansi, vdb::testing::Text(u"SZELES", 60),
         Column(u"KICSI", dtSmallInt), Column(u"BAJT", dtByte), Column(u"NAGY", dtLargeInt),
         Column(u"VALOS", dtFloat), Column(u"LOGIKAI", dtBoolean), Column(u"DATUM", dtDate), time,
         Column(u"PILLANAT", dtDateTime), memo, Column(u"SZMEMO", dtWideMemo),
         Column(u"ADAT", dtBlob), Column(u"AZON", dtGuid), kind},
        {{u"SORSZAM", u"SORSZAM", true}}));
    vdb::testing::CreateTables(FDir.Dir16(), tables);
    RunStatements(
        Db(),
        {
            u"INSERT INTO Minden VALUES (1, 'Őszibarack ünnep', 'Tűzdelt fácán', 12, 200, "
            u"9000000000, 2.5, TRUE, DATE '2026-12-14', TIME '14:30:00', "
            u"TIMESTAMP '2026-12-14 14:30:00', 'Első sor', 'Ő', :b, "
            u"'{01234567-89AB-CDEF-0123-456789ABCDEF}', 'főétel')",
            u"INSERT INTO Minden (SORSZAM) VALUES (2)",
            u"INSERT INTO Minden VALUES (3, 'Idézet \"így\", vessző', "
            u"'Nagyon hosszú szöveg, ami szélesebb minden oszlopnál', -7, 0, -1, 0.1, FALSE, "
            u"DATE '0999-01-02', TIME '00:00:00.250', TIMESTAMP '2026-01-02 03:04:05.006', "
            u"'Első sor\r\nmásodik\tsor', 'a\\b', NULL, NULL, 'leves')",
        },
        {0x00, 0xAB, 0x10});
  }

  std::filesystem::path Db() const { return FDir.Path(); }
  std::string DbArg() const { return FDir.Path().string(); }

  kx::testing::TempDir FDir;
};

}  // namespace kx::sqlshell::testing
