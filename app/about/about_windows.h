#pragma once

#include <QString>

namespace kx {

class TForm144;

// Makes the main window's "Információ" menu work: "Névjegy" shows the about box (TForm136)
// modally over it, "Segítség" opens the user manual (OpenManual, the working directory's
// before the one installed beside the program), and "Frissítés" writes "update.nfo" into
// the program directory recorded in Config, starts the updater installed beside the program
// there and ends the program without asking (with no "PRDIR" in Config: "Program könyvtár
// nem állítható be !!!", "Hiba történt:", and nothing else). When the updater cannot be
// started, the program says so (UpdaterNotStartedMessage, "Hiba történt:") and keeps
// running. The main window is borrowed and must outlive its use of the actions.
void ConnectAboutWindows(TForm144& mainWindow);

// What the program says when the updater cannot be started.
QString UpdaterNotStartedMessage();

}  // namespace kx
