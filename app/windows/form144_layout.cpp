// The main window's controls and menu: captions, hints, places and bindings. The window
// has a fixed size, so every control has a fixed place in its client area.
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "app/schema/recipe_schema.h"
#include "app/windows/form144.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_memo.h"
#include "platform/widgets/db_navigator.h"
#include "platform/widgets/db_text.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Field;
using form_controls::Make;
using form_controls::MakeButton;
using form_controls::MakeLabel;
using widgets::ApplyHint;
using widgets::TDBGridColumn;

namespace {

// The client height includes the status bar: the client widget itself gets 620 - 20 = 600.
constexpr int kClientWidth = 769;
constexpr int kClientHeight = 620;
constexpr int kStatusBarHeight = 20;

// The small bold letter buttons of the toolbar.
QToolButton* MakeLetterButton(QWidget& parent, const QString& name, const QString& caption,
                              const QString& hint, QRect place) {
  auto* const button = Make<QToolButton>(parent, name, place);
  button->setText(caption);
  // The font is a copy: it is made bold and set back, or the button would stay unchanged.
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  // The hints are passed whole, with their two parts split by "|", as in "Keresés|Étel keresése
  // !".
  ApplyHint(*button, hint);
  return button;
}

widgets::TDBEdit* MakeDetail(QWidget& parent, const QString& name, data::TDataSource& source,
                             const QString& field, QRect place) {
  auto* const edit = Make<widgets::TDBEdit>(parent, name, place);
  edit->SetDataSource(&source);
  edit->SetDataField(field);
  // Read-only: the main window only displays the current recipe.
  edit->SetReadOnly(true);
  return edit;
}

QAction* AddItem(QMenu& menu, const QString& name, const QString& caption, const QString& hint) {
  // QMenu::addAction makes an action owned by the menu, so only its name and hint are set here.
  QAction* const action = menu.addAction(caption);
  action->setObjectName(name);
  ApplyHint(*action, hint);
  return action;
}

QMenu* AddMenu(QWidget& parent, const QString& name, const QString& caption, const QString& hint) {
  // The menu only gets a parent here; callers add it with addMenu, as Etelek1 is added to
  // Statisztika1.
  auto* const menu = new QMenu(caption, &parent);
  menu->setObjectName(name);
  // The menu and its action get distinct object names, e.g. "Statisztika1" and "Statisztika1Item".
  menu->menuAction()->setObjectName(name + u"Item"_s);
  ApplyHint(*menu->menuAction(), hint);
  return menu;
}

}  // namespace

void TForm144::CreateControls() {
  setObjectName(u"Form144"_s);
  setWindowTitle(u"Kulinex - Étel recept nyilvántartó program:"_s);

  auto* const client = new QWidget(this);
  client->setObjectName(u"ClientArea"_s);
  // 769 × (620 − 20) = 769 × 600; the status bar takes the other 20 pixels.
  client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
  setCentralWidget(client);
  CreateToolbar(*client);
  CreateRecipeList(*client);
  CreateDetails(*client);
  CreateIngredients(*client);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(u"StatusBar1"_s);
  // No size grip, as the window cannot be resized.
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(kStatusBarHeight);
  setStatusBar(StatusBar1);

  CreateMainMenu();

  // No resizing and no maximise box: the client area is fixed below the menu bar.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  // The height adds the menu bar's own height hint to the 620 of client area and status bar; with
  // a 22-pixel bar the window is 642 high.
  setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
}

void TForm144::CreateToolbar(QWidget& client) {
  // A 42-pixel band; its 26- and 28-pixel controls sit at y 7–8, near its middle.
  QFrame* const bar = form_controls::MakeToolbar(client, kClientWidth, 42);

  // The navigator spans x 4–108; the letter buttons follow at 116, 144 and 172, each 26 wide with
  // a 2-pixel gap.
  DBNavigator1 = Make<widgets::TDBNavigator>(*bar, u"DBNavigator1"_s, {4, 8, 104, 26});
  DBNavigator1->SetDataSource(&FData.dsr_Recept);
  // Only the four moves are shown, so records cannot be inserted, edited or deleted from the
  // navigator.
  DBNavigator1->SetVisibleButtons(
      {widgets::nbFirst, widgets::nbPrior, widgets::nbNext, widgets::nbLast});
  DBNavigator1->SetHint(widgets::nbFirst, u"Első rekord|Első rekord !"_s);
  DBNavigator1->SetHint(widgets::nbPrior, u"Előző rekord|Előző rekord !"_s);
  DBNavigator1->SetHint(widgets::nbNext, u"Következő rekord|Következő rekord !"_s);
  DBNavigator1->SetHint(widgets::nbLast, u"Utolsó rekord|Utolsó rekord !"_s);

  SpeedButton1 = MakeLetterButton(*bar, u"SpeedButton1"_s, u"K"_s, u"Keresés|Étel keresése !"_s,
                                  {116, 8, 26, 26});
  SpeedButton2 = MakeLetterButton(*bar, u"SpeedButton2"_s, u"S"_s, u"Szűrés|Adatok szűrése !"_s,
                                  {144, 8, 26, 26});
  SpeedButton3 = MakeLetterButton(*bar, u"SpeedButton3"_s, u"N"_s,
                                  u"Nyomtatás|Adatok nyomtatása !"_s, {172, 8, 26, 26});

  // The three buttons are 96 wide at x 210, 310 and 410, a step of 100.
  BitBtn1 =
      MakeButton(*bar, u"BitBtn1"_s, u"Felvétel"_s, u"Új étel felvétele !"_s, {210, 7, 96, 28});
  BitBtn2 = MakeButton(*bar, u"BitBtn2"_s, u"Módosítás"_s, u"Aktuális étel módosítása !"_s,
                       {310, 7, 96, 28});
  BitBtn3 =
      MakeButton(*bar, u"BitBtn3"_s, u"Törlés"_s, u"Aktuális étel törlése !"_s, {410, 7, 96, 28});

  const form_controls::TCounter counter =
      form_controls::MakeCounter(*bar, u"Tárolva"_s, u"0"_s, 524, 3, 90);
  Label1 = counter.caption;
  Label2 = counter.number;

  // From x 665, 98 wide, it ends at 763 inside the 769-pixel width.
  BitBtn4 = form_controls::MakeCloseButton(*bar, u"BitBtn4"_s, {665, 7, 98, 28});
}

void TForm144::CreateRecipeList(QWidget& client) {
  // Just below the toolbar: y 46 to 252, and x 4 to 765, leaving 4 pixels at each side.
  DBGrid1 = Make<widgets::TDBGrid>(client, u"DBGrid1"_s, {4, 46, 761, 206});
  DBGrid1->SetReadOnly(true);
  DBGrid1->SetTitleBold(true);
  DBGrid1->SetColumns({
      TDBGridColumn(Field(schema::kNEV), u"Név"_s, 265, {}, widgets::HighlightColor()),
      TDBGridColumn(Field(schema::kETELTIP), u"Étel típus"_s, 190),
      TDBGridColumn(Field(schema::kJALAPA), u"Jellemző hozzávaló"_s, 180),
      TDBGridColumn(Field(schema::kELKIDO), u"Elkész.-i idő"_s, 85, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kELKNF), u"Nehézség"_s, 85, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kENERG), u"Energiat."_s, 85, Qt::AlignCenter),
  });
  DBGrid1->SetDataSource(&FData.dsr_Recept);
}

void TForm144::CreateDetails(QWidget& client) {
  data::TDataSource& recipes = FData.dsr_Recept;
  // One row per detail: its label, caption, target member, object name, field and edit width.
  struct Detail {
    const char16_t* label;
    const char16_t* caption;
    // A pointer to member, so that the loop stores each new edit in its own field of the window.
    widgets::TDBEdit* TForm144::*edit;
    const char16_t* name;
    const char16_t* field;
    int width;
  };
  const Detail details[] = {
      {u"Label3", u"Név", &TForm144::DBEdit1, u"DBEdit1", schema::kNEV, 230},
      {u"Label4", u"Étel típus", &TForm144::DBEdit2, u"DBEdit2", schema::kETELTIP, 160},
      {u"Label5", u"Jellemző hozzávaló", &TForm144::DBEdit3, u"DBEdit3", schema::kJALAPA, 160},
      {u"Label6", u"Elkészítési idő", &TForm144::DBEdit4, u"DBEdit4", schema::kELKIDO, 50},
      {u"Label7", u"Nehézségi fok", &TForm144::DBEdit5, u"DBEdit5", schema::kELKNF, 50},
      {u"Label8", u"Energia tartalom", &TForm144::DBEdit6, u"DBEdit6", schema::kENERG, 50},
  };
  // Rows step 24 from y 260, so the six rows start at 260, 284, 308, 332, 356 and 380, and the
  // last ends at 402.
  int y = 260;
  for (const Detail& detail : details) {
    MakeLabel(client, QString::fromUtf16(detail.label), QString::fromUtf16(detail.caption),
              {4, y, 118, 22});
    // Each edit starts at x 124, just right of its 118-wide label at x 4.
    this->*detail.edit = MakeDetail(client, QString::fromUtf16(detail.name), recipes,
                                    QString::fromUtf16(detail.field), {124, y, detail.width, 22});
    y += 24;
  }
  form_controls::Highlight(*DBEdit1);

  // The description sits right of the details, its memo spanning y 276 to 404.
  MakeLabel(client, u"Label9"_s, u"Elkészítés"_s, {370, 258, 120, 17});
  DBMemo1 = Make<widgets::TDBMemo>(client, u"DBMemo1"_s, {370, 276, 395, 128});
  DBMemo1->SetDataSource(&recipes);
  DBMemo1->SetDataField(Field(schema::kLEIRAS));
  DBMemo1->SetReadOnly(true);
}

void TForm144::CreateIngredients(QWidget& client) {
  // The ingredients start at y 408, below both the details and the memo.
  MakeLabel(client, u"Label10"_s, u"Hozzávalók:"_s, {4, 408, 120, 17});
  DBText1 = Make<widgets::TDBText>(client, u"DBText1"_s, {565, 408, 200, 17});
  // Right-aligned, so that its text ends at x 765, the grids' right edge.
  DBText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  DBText1->SetDataSource(&FData.dsr_Recept);
  DBText1->SetDataField(Field(schema::kHVALOSZ));

  // From y 426, 170 high, it ends at 596, inside the 600-pixel client widget.
  DBGrid2 = Make<widgets::TDBGrid>(client, u"DBGrid2"_s, {4, 426, 761, 170});
  DBGrid2->SetReadOnly(true);
  DBGrid2->SetTitleBold(true);
  // The widths add up to 160 + 85 + 100 + 394 = 739, narrower than the 761-pixel grid.
  DBGrid2->SetColumns({
      TDBGridColumn(Field(schema::kHV_NEV), u"Név"_s, 160),
      TDBGridColumn(Field(schema::kHV_MENNY), u"Mennyiség"_s, 85, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kHV_MENNYE), u"Menny. egys."_s, 100, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kHV_MEGJ), u"Megjegyzés"_s, 394),
  });
  // The ingredients come from their own data source, dsr_Recept_hv, not from dsr_Recept.
  DBGrid2->SetDataSource(&FData.dsr_Recept_hv);
}

void TForm144::CreateMainMenu() {
  QMenuBar& bar = *menuBar();
  bar.setObjectName(u"MainMenu1"_s);

  Statisztika1 = AddMenu(bar, u"Statisztika1"_s, u"Statisztika"_s,
                         u"Adatokkal és adatállományokkal kapcsolatos információk !"_s);
  Etelek1 =
      AddMenu(*Statisztika1, u"Etelek1"_s, u"Ételek"_s, u"Ételekkel kapcsolatos információk !"_s);
  Statisztika1->addMenu(Etelek1);
  EtelTipusok1 = AddItem(*Etelek1, u"EtelTipusok1"_s, u"Étel típusok"_s,
                         u"Étel receptek megoszlása étel típusok szerint !"_s);
  JellemzoHozzavalo1 = AddItem(*Etelek1, u"JellemzoHozzavalo1"_s, u"Jellemző hozzávaló"_s,
                               u"Étel receptek megoszlása a jellemző hozzávaló szerint !"_s);
  // Each top menu goes onto the bar once its items are in, giving the order Statisztika,
  // Archiválás, Információ, Befejezés.
  bar.addMenu(Statisztika1);

  Archivalas1 = AddMenu(bar, u"Archivalas1"_s, u"Archiválás"_s,
                        u"Biztonsági mentés készítése és az adatállományok visszaállítása !"_s);
  MentesKeszitese1 = AddItem(*Archivalas1, u"MentesKeszitese1"_s, u"Mentés készítése"_s,
                             u"Mentés készítése az adatállományokról !"_s);
  MentesVisszaallitasa1 =
      AddItem(*Archivalas1, u"MentesVisszaallitasa1"_s, u"Mentés visszaállítása"_s,
              u"Mentett adatállományok visszaállítása !"_s);
  // The separator sets the log apart from the two backup actions.
  Archivalas1->addSeparator();
  MentesiNaplo1 = AddItem(*Archivalas1, u"MentesiNaplo1"_s, u"Mentési napló"_s,
                          u"Információk az elvégzett archiválási műveletekről !"_s);
  bar.addMenu(Archivalas1);

  Informacio1 =
      AddMenu(bar, u"Informacio1"_s, u"Információ"_s, u"Információk a programmal kapcsolatban !"_s);
  Segitseg1 =
      AddItem(*Informacio1, u"Segitseg1"_s, u"Segítség"_s, u"Program használatának a leírása !"_s);
  Informacio1->addSeparator();
  Frissites1 =
      AddItem(*Informacio1, u"Frissites1"_s, u"Frissítés"_s, u"Program frissítés keresése !"_s);
  Informacio1->addSeparator();
  Nevjegy1 = AddItem(*Informacio1, u"Nevjegy1"_s, u"Névjegy"_s, u"Program bemutatkozása !"_s);
  bar.addMenu(Informacio1);

  // Befejezés holds one item, Program vége, which ends as the Befejezés button does.
  Befejezes1 =
      AddMenu(bar, u"Befejezes1"_s, u"Befejezés"_s, u"Program használatának befejezése !"_s);
  ProgramVege1 = AddItem(*Befejezes1, u"ProgramVege1"_s, u"Program vége"_s,
                         u"Program használatának befejezése !"_s);
  bar.addMenu(Befejezes1);
}

}  // namespace kx
