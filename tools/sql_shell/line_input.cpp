/*
 * Supplies the shell's input lines either from a stream with getline or from the terminal through
 * libedit's callback interface. For the terminal, Read installs a handler with the prompt, waits
 * on standard input with poll, and feeds each ready character to libedit until OnLine stores the
 * finished line in gTyped. A SIGINT handler, installed without SA_RESTART, sets gInterrupted, so
 * poll returns and Read drops the line. The file-level globals are shared by the signal handler,
 * the line handler and Read.
 */
#include "tools/sql_shell/line_input.h"

#include <editline/readline.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kx::sqlshell {

namespace {

constexpr char kPrompt[] = "kulinex> ";
constexpr char kContinuationPrompt[] = "   ...> ";
constexpr int kHistoryLines = 1000;

volatile sig_atomic_t gInterrupted = 0;
struct sigaction gPreviousInterruptAction {};

// What the line handler of libedit's callback interface was given.
struct TTypedLine {
  bool Done = false;
  std::optional<std::string> Line;  // none: end of input
};
TTypedLine gTyped;

void OnInterrupt(int) {
  gInterrupted = 1;
}

// A null line means end of input, and gTyped.Line stays empty. A given line is copied and then
// freed with free. Removing the handler keeps the prompt from showing again until the next Read.
void OnLine(char* line) {
  gTyped.Done = true;
  if (line != nullptr) {
    gTyped.Line = line;
    free(line);
  }
  rl_callback_handler_remove();
}

}  // namespace

TLineResult TStreamLineSource::Read(std::string& line, bool) {
  if (!std::getline(FIn, line)) return lrEnd;
  return lrLine;
}

TEditLineSource::TEditLineSource(std::ostream& out, std::filesystem::path historyFile)
    : FOut(out), FHistoryFile(std::move(historyFile)) {
  rl_readline_name = const_cast<char*>("kulinex-sql");
  using_history();
  stifle_history(kHistoryLines);
  if (!FHistoryFile.empty()) read_history(FHistoryFile.c_str());
  // A handler of our own (without SA_RESTART) wakes the wait for input on Ctrl-C.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gPreviousInterruptAction);
}

TEditLineSource::~TEditLineSource() {
  if (!FHistoryFile.empty()) write_history(FHistoryFile.c_str());
  sigaction(SIGINT, &gPreviousInterruptAction, nullptr);
}

TLineResult TEditLineSource::Read(std::string& line, bool continuation) {
  FOut.flush();
  std::fflush(stdout);
  // Reset on each call so a line or end from the previous read is not seen again.
  gTyped = TTypedLine{};
  gInterrupted = 0;  // a Ctrl-C while a statement ran is not one for the line to come
  rl_callback_handler_install(continuation ? kContinuationPrompt : kPrompt, OnLine);
  while (!gTyped.Done) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Waits with no timeout until input arrives, poll fails, or a signal interrupts it.
    const int ready = poll(&input, 1, -1);
    if (gInterrupted != 0) {
      rl_callback_handler_remove();
      FOut << "^C\n";
      FOut.flush();
      return lrInterrupted;
    }
    // Interrupted by some other signal: keep waiting.
    if (ready < 0 && errno == EINTR) continue;
    // A poll failure, or a wake-up without readable data such as a hang-up, counts as end of
    // input.
    if (ready < 0 || (input.revents & POLLIN) == 0) {
      rl_callback_handler_remove();
      gTyped.Done = true;
      break;
    }
    rl_callback_read_char();
  }
  if (!gTyped.Line) {
    FOut << "\n";
    return lrEnd;
  }
  line = *gTyped.Line;
  // Empty lines do not go into the history.
  if (!line.empty()) add_history(line.c_str());
  return lrLine;
}

std::filesystem::path DefaultHistoryFile() {
  const char* home = std::getenv("HOME");
  // An empty path means no history file: the edit source then neither reads nor writes one.
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".kulinex_sql_history";
}

}  // namespace kx::sqlshell
