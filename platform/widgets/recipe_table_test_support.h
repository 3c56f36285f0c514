#pragma once

// A small recipe table in memory for the tests of the data-aware controls. Header-only:
// the library does not contain it.

#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/data_source.h"
#include "platform/data/memory_dataset_test_support.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets::testing {

using data::testing::TMemoryDataSet;

// A wide memo's stored bytes: UTF-16, little-endian.
inline data::TBytes WideMemoBytes(std::u16string_view text) {
  data::TBytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// Recipes in name order: NEV (text 40), ETELTIP (text 20), ELKIDO (integer), LEIRAS (wide
// memo), with a data source over them.
struct TRecipeTable {
  TRecipeTable() {
    Table.SetIndexField(u"NEV");
    Source.SetDataSet(&Table);
  }

  void Add(std::u16string name, std::u16string type = u"Leves", int64_t minutes = 30,
           std::u16string_view description = u"") {
    Table.AddRow({std::move(name), std::move(type), minutes,
                  description.empty() ? data::TFieldValue{}
                                      : data::TFieldValue{WideMemoBytes(description)}});
  }
  // "Recept 001", "Recept 002", ... (in name order too).
  void AddNumbered(int count) {
    for (int i = 1; i <= count; ++i) {
      Add(ToU16(QStringLiteral("Recept %1").arg(i, 3, 10, QLatin1Char('0'))));
    }
  }
  data::TField& Field(std::u16string_view name) { return Table.FieldByName(name); }
  QString Name() { return ToQString(Field(u"NEV").AsString()); }

  TMemoryDataSet Table{{{u"NEV", data::ftString, 40},
                        {u"ETELTIP", data::ftString, 20},
                        {u"ELKIDO", data::ftInteger},
                        {u"LEIRAS", data::ftWideMemo}}};
  data::TDataSource Source;
};

// Shows a window offscreen and makes it the active one, so that its controls take the
// focus and the keys.
inline bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace kx::widgets::testing
