// The interactive shell on a pseudo-terminal: the prompts, Ctrl-C, Ctrl-D, the password
// asked without echo, and the history.
#include <gtest/gtest.h>
#include <pty.h>

#include <fstream>
#include <sstream>

#include "tools/sql_shell/shell_test_support.h"

namespace kx::sqlshell::testing {
namespace {

// The master side of a pseudo-terminal with the shell on its other side.
class TTerminal {
 public:
  explicit TTerminal(int master) : FMaster(master) {}
  ~TTerminal() { close(FMaster); }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until the screen's text since the last call holds `text` (false after 30 s);
  // that text is Screen() afterwards.
  bool ReadUntil(const std::string& text) {
    FScreen.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FScreen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd{FMaster, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(FMaster, buffer, sizeof buffer);
      if (n <= 0) return false;
      FScreen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& Screen() const { return FScreen; }

 private:
  const int FMaster;
  std::string FScreen;
};

TEST_F(ShellTest, OnATerminalPromptsContinuesAndDropsAStatementOnCtrlC) {
  CreateEncryptedTable(Db(), u"titok");
  const kx::testing::TempDir home;
  const std::string db = DbArg();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("HOME", home.Path().c_str(), 1);
    setenv("TERM", "xterm", 1);
    execl(KX_SQL_SHELL, KX_SQL_SHELL, db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  TTerminal terminal(master);
  ASSERT_TRUE(terminal.ReadUntil("kulinex> ")) << terminal.Screen();

  // A statement over two lines, dropped by Ctrl-C while its second line is typed.
  terminal.Type("SELECT DISTINCT SORSZAM\r");
  ASSERT_TRUE(terminal.ReadUntil("   ...> ")) << terminal.Screen();
  terminal.Type("FROM Nincs");
  ASSERT_TRUE(terminal.ReadUntil("FROM Nincs")) << terminal.Screen();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.ReadUntil("^C\r\nkulinex> ")) << terminal.Screen();

  terminal.Type("SELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 3;\r");
  ASSERT_TRUE(terminal.ReadUntil("(1 row)\r\nkulinex> ")) << terminal.Screen();
  EXPECT_NE(terminal.Screen().find("|       3 |"), std::string::npos) << terminal.Screen();

  // The password of an encrypted table, typed without echo.
  terminal.Type("SELECT COUNT(*) FROM Titkos;\r");
  ASSERT_TRUE(terminal.ReadUntil("Password for table Titkos: ")) << terminal.Screen();
  terminal.Type("titok\r");
  ASSERT_TRUE(terminal.ReadUntil("(1 row)\r\nkulinex> ")) << terminal.Screen();
  EXPECT_EQ(terminal.Screen().find("titok"), std::string::npos) << terminal.Screen();

  // Ctrl-D ends the shell; nothing failed, as the dropped statement never ran.
  terminal.Type("\x04");
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream history(home.Path() / ".kulinex_sql_history");
  std::stringstream lines;
  lines << history.rdbuf();
  // libedit's history file writes a blank as \040.
  std::string text = lines.str();
  for (size_t at = text.find("\\040"); at != std::string::npos; at = text.find("\\040", at)) {
    text.replace(at, 4, " ");
  }
  EXPECT_NE(text.find("\nSELECT DISTINCT SORSZAM FROM Minden WHERE SORSZAM = 3;\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kx::sqlshell::testing
