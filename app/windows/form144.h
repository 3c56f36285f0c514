#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>

#include "app/data_module/data_module2.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace kx::widgets {
class TDBEdit;
class TDBGrid;
class TDBMemo;
class TDBNavigator;
class TDBText;
}  // namespace kx::widgets

namespace kx {

// What the main window's buttons and menu items open: the windows of the register that
// the program sets up beside the main window, each family by its Connect… function. An
// action left empty does nothing. Each is called when the user asks for it and returns
// when its window has closed; an error it raises is shown in the default error box.
struct TMainWindowActions {
  std::function<void()> Search;                    // "K"
  std::function<void()> Filter;                    // "S"
  std::function<void()> PrintPreview;              // "N"
  std::function<void()> Entry;                     // "Felvétel"
  std::function<void()> Modification;              // "Módosítás"
  std::function<void()> Deletion;                  // "Törlés"
  std::function<void()> FoodTypeStatistics;        // "Étel típusok"
  std::function<void()> MainIngredientStatistics;  // "Jellemző hozzávaló"
  std::function<void()> Backup;                    // "Mentés készítése"
  std::function<void()> Restore;                   // "Mentés visszaállítása"
  std::function<void()> BackupLog;                 // "Mentési napló"
  std::function<void()> Manual;                    // "Segítség"
  std::function<void()> Update;                    // "Frissítés"
  std::function<void()> AboutBox;                  // "Névjegy"
};

// The main window of the recipe register: the list of recipes, the current recipe's
// details and ingredients, the toolbar and the main menu from which every other window
// is opened, and the end of the program.
//
// Showing it opens the database and the seven tables of the data module in their order,
// shows the number of recipes and records the working directory under "PRDIR" in Config.
// An error of these steps (other than the lookup of "PRDIR") stops them there and is shown
// in the default error box; the window stays and the program runs on.
//
// Ending: "Befejezés" and "Program vége" ask first and then end the program
// (EndProgram); closing the window by its frame asks the same and, on Yes, closes the
// tables and the database before the window closes.
//
// Controls are public and carry their names as object names, so that the program's other
// windows and the tests reach them.
class TForm144 : public QMainWindow {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm144(TDataModule2& dataModule, QWidget* parent = nullptr);
  ~TForm144() override;

  // The program directory recorded at start-up: the working directory without a trailing
  // separator.
  QString v_prdir;

  TMainWindowActions Actions;
  // Ends the program once the user has agreed: by default the message loop stops, and
  // whoever owns the data module then destroys it, which closes the tables and the
  // database.
  std::function<void()> EndProgram;

  // Shows the record count of tbl_Recept in the counter at once (the filter, entry and
  // deletion windows call it while they are open).
  void RefreshCounter();
  // Shows what the tables hold now, other programs' changes included: the recipe list, the
  // current recipe's details and its ingredients are read again (a recipe deleted meanwhile
  // gives its place to the one after it) and the counter is set again. Done before every
  // window opens, after every move in the list (once the move is over, back in the event
  // loop) and when the window becomes active again; nothing is done while a recipe is being
  // edited or the tables are closed. An error is shown in the default error box.
  void ShowTablesAsStored();
  // Runs a window's action as the main window's buttons and menu items do: the tables are
  // shown as stored first, an error is shown in the default error box, and the counter is
  // refreshed afterwards when asked.
  void RunAction(const std::function<void()>& action, bool refreshCounter);
  // The counter's number.
  int Counter() const;

  // The program directory recorded under "PRDIR" in Config; nothing when there is none. A
  // database error of the lookup shows "Hiba történt !!!" ("Config állomány:") and counts
  // as none.
  std::optional<QString> RecordedProgramDirectory();
  // Ends the program without asking: the user has already said so another way.
  void EndWithoutAsking();

  // ---- Controls ----
  widgets::TDBNavigator* DBNavigator1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // "K"
  QToolButton* SpeedButton2 = nullptr;  // "S"
  QToolButton* SpeedButton3 = nullptr;  // "N"
  QPushButton* BitBtn1 = nullptr;       // "Felvétel"
  QPushButton* BitBtn2 = nullptr;       // "Módosítás"
  QPushButton* BitBtn3 = nullptr;       // "Törlés"
  QLabel* Label1 = nullptr;             // "Tárolva"
  QLabel* Label2 = nullptr;             // the counter's number
  QPushButton* BitBtn4 = nullptr;       // "Befejezés"
  widgets::TDBGrid* DBGrid1 = nullptr;  // the recipes
  widgets::TDBEdit* DBEdit1 = nullptr;  // NEV
  widgets::TDBEdit* DBEdit2 = nullptr;  // ETELTIP
  widgets::TDBEdit* DBEdit3 = nullptr;  // JALAPA
  widgets::TDBEdit* DBEdit4 = nullptr;  // ELKIDO
  widgets::TDBEdit* DBEdit5 = nullptr;  // ELKNF
  widgets::TDBEdit* DBEdit6 = nullptr;  // ENERG
  widgets::TDBMemo* DBMemo1 = nullptr;  // LEIRAS
  widgets::TDBText* DBText1 = nullptr;  // HVALOSZ
  widgets::TDBGrid* DBGrid2 = nullptr;  // the ingredients
  QStatusBar* StatusBar1 = nullptr;

  QMenu* Statisztika1 = nullptr;
  QMenu* Etelek1 = nullptr;
  QAction* EtelTipusok1 = nullptr;
  QAction* JellemzoHozzavalo1 = nullptr;
  QMenu* Archivalas1 = nullptr;
  QAction* MentesKeszitese1 = nullptr;
  QAction* MentesVisszaallitasa1 = nullptr;
  QAction* MentesiNaplo1 = nullptr;
  QMenu* Informacio1 = nullptr;
  QAction* Segitseg1 = nullptr;
  QAction* Frissites1 = nullptr;
  QAction* Nevjegy1 = nullptr;
  QMenu* Befejezes1 = nullptr;
  QAction* ProgramVege1 = nullptr;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Builds the window: the controls and the menu with their captions, hints and places
  // (form144_layout.cpp).
  void CreateControls();
  void CreateToolbar(QWidget& client);
  void CreateRecipeList(QWidget& client);
  void CreateDetails(QWidget& client);
  void CreateIngredients(QWidget& client);
  void CreateMainMenu();
  void ConnectHandlers();

  void FormShow();
  void OpenDataModule();
  void RecordProgramDirectory();
  // "Befejezés" and "Program vége".
  void BitBtn4Click();
  bool AskToEnd();

  TDataModule2& FData;
  // Set once the user has agreed to end: the close that follows asks no more.
  bool FEnding = false;
  // The ending question is up: the status bar keeps saying what is going on.
  bool FAskingToEnd = false;
  // The tables have been opened by the show handler.
  bool FOpened = false;
  // A window's action runs: moves in the list are its own, not the user's in this window.
  bool FRunningAction = false;
  // ShowTablesAsStored runs.
  bool FShowingStored = false;
  // A move in the list asked for ShowTablesAsStored, which runs back in the event loop.
  bool FShowingStoredSoon = false;
};

}  // namespace kx
