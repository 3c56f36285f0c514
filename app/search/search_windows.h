#pragma once

namespace kx {

class TDataModule2;
class TForm144;

// Sets up the search window (TForm145), the filter window (TForm146) and the print
// preview of the current recipe for the main window: fills its Actions Search ("K"),
// Filter ("S") and PrintPreview ("N"), each showing its window modally over the main
// window. The two windows are made here, owned by the main window, and kept between
// showings, so that they keep what the user left in them. Both arguments are borrowed;
// the data module must outlive the main window.
void ConnectSearchWindows(TForm144& mainWindow, TDataModule2& dataModule);

}  // namespace kx
