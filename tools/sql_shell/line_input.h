#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace kx::sqlshell {

enum TLineResult : uint8_t {
  lrLine,
  lrEnd,
  lrInterrupted,  // Ctrl-C: the statement being typed is dropped
};

// Where the shell's input lines come from.
class TLineSource {
 public:
  virtual ~TLineSource() = default;
  // The next line without its line break; continuation: a statement is being typed.
  virtual TLineResult Read(std::string& line, bool continuation) = 0;
};

// The lines of a stream (a file, -c text, standard input when it is not a terminal).
class TStreamLineSource final : public TLineSource {
 public:
  explicit TStreamLineSource(std::istream& in) : FIn(in) {}
  TLineResult Read(std::string& line, bool continuation) override;

 private:
  std::istream& FIn;
};

// The lines typed on the terminal, with line editing and history through libedit: the
// prompt "kulinex> ", "   ...> " while a statement goes on. Ctrl-C drops the line being
// typed (and the shell the statement); Ctrl-D on an empty line ends the input. The
// history is read from the history file when the source is made and written back when it
// goes. While it exists, Ctrl-C does not end the program.
class TEditLineSource final : public TLineSource {
 public:
  TEditLineSource(std::ostream& out, std::filesystem::path historyFile);
  ~TEditLineSource() override;
  TEditLineSource(const TEditLineSource&) = delete;
  TEditLineSource& operator=(const TEditLineSource&) = delete;

  TLineResult Read(std::string& line, bool continuation) override;

 private:
  std::ostream& FOut;
  const std::filesystem::path FHistoryFile;
};

// The history file of the interactive shell: ~/.kulinex_sql_history (none without HOME).
std::filesystem::path DefaultHistoryFile();

}  // namespace kx::sqlshell
