#pragma once

namespace kx {

class TForm144;

// Makes the main window's "Információ" menu work: "Névjegy" shows the about box (TForm136)
// modally over it, "Segítség" opens the user manual (OpenManual, the working directory's
// before the one installed beside the program), and "Frissítés" writes "update.nfo" into
// the program directory recorded in Config, starts the updater there and ends the program
// without asking (with no "PRDIR" in Config: "Program könyvtár nem állítható be !!!",
// "Hiba történt:", and nothing else). The main window is borrowed and must outlive its
// use of the actions.
void ConnectAboutWindows(TForm144& mainWindow);

}  // namespace kx
