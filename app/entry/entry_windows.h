#pragma once

namespace kx {

class TDataModule2;
class TForm144;

// Makes the main window's "Felvétel", "Módosítás" and "Törlés" open the recipe entry
// (TForm148), modification (TForm149) and deletion (TForm150) windows modally over it. Both
// are borrowed and must outlive the main window's use of its actions.
void ConnectEntryWindows(TForm144& mainWindow, TDataModule2& data);

}  // namespace kx
