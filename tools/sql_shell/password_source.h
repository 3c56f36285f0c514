#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/sql_shell/shell_database.h"

namespace kx::sqlshell {

// The password of encrypted tables from a file: its first line (without the line break).
// It is offered once per table; when the engine finds it wrong, none is offered again and
// the engine reports the wrong password. Nothing, with the reason, when the file cannot be
// read.
std::optional<TPasswordAsk> PasswordFromFile(const std::filesystem::path& file, std::string& error);

// Asks for the password on the terminal (/dev/tty) without echo, up to three times for a
// table; none when there is no terminal.
TPasswordAsk PasswordFromTerminal();

// No password: the engine reports that it needs one.
TPasswordAsk NoPassword();

}  // namespace kx::sqlshell
