/*
 * Makes TPasswordAsk callbacks, which take a table name and whether the last answer was wrong, and
 * return a password or nothing to give up. The file source holds one password and answers only the
 * first ask. The terminal source opens /dev/tty for each ask, reads a line with echo off, and
 * counts attempts in a counter shared by the copies of the callback.
 */
#include "tools/sql_shell/password_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "platform/os/text.h"

namespace kx::sqlshell {

namespace {

constexpr int kTerminalAttempts = 3;

void WriteText(int fd, const std::string& text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    // Stops on an error or when nothing is written, leaving the rest of the text unwritten.
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

// Shows the prompt and reads one line from the terminal with its echo off; nothing at its
// end. The echo goes off before the prompt shows, so that nothing typed after the prompt is
// thrown away with what was typed ahead of it.
std::optional<std::string> ReadHidden(int fd, const std::string& prompt) {
  termios saved{};
  const bool terminal = tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  WriteText(fd, prompt);
  std::string line;
  char c = 0;
  ssize_t n = 0;
  // Reads byte by byte up to LF or the end, dropping every CR.
  while ((n = read(fd, &c, 1)) == 1 && c != '\n') {
    if (c != '\r') line += c;
  }
  if (terminal) tcsetattr(fd, TCSANOW, &saved);
  WriteText(fd, "\n");
  // Nothing at all read before the end gives no answer; a bare Enter gives an empty password.
  if (n != 1 && line.empty()) return std::nullopt;
  return line;
}

}  // namespace

std::optional<TPasswordAsk> PasswordFromFile(const std::filesystem::path& file,
                                             std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // An empty file passes this check, because getline fails only at end of file, and it gives an
  // empty password.
  if (!in || (!std::getline(in, line) && !in.eof())) {
    error = "cannot read the password file: " + file.string();
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return TPasswordAsk([password = FromUtf8(line)](std::u16string_view, bool again) {
    // Answers nothing on a retry, so a wrong password from the file is never offered twice.
    return again ? std::nullopt : std::optional<std::u16string>(password);
  });
}

TPasswordAsk PasswordFromTerminal() {
  // The count is shared so every copy of the callback sees it. A first ask for a table (again
  // false) resets it to 1, so each table gets up to three tries.
  auto attempts = std::make_shared<int>(0);
  return [attempts](std::u16string_view table, bool again) -> std::optional<std::u16string> {
    *attempts = again ? *attempts + 1 : 1;
    if (*attempts > kTerminalAttempts) return std::nullopt;
    // Opened and closed on each ask; without a terminal the ask gives up.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::string> line =
        ReadHidden(fd, std::string(again ? "Wrong password. " : "") + "Password for table " +
                           ToUtf8(table) + ": ");
    close(fd);
    if (!line) return std::nullopt;
    return FromUtf8(*line);
  };
}

TPasswordAsk NoPassword() {
  return [](std::u16string_view, bool) { return std::nullopt; };
}

}  // namespace kx::sqlshell
