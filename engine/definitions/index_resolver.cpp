/*
 * Turns index specifications into TVdbSortDef objects for one table's columns and checks stored
 * definitions against that table. CalcIndexDefinition parses the text with VdbParseIndexSpec. It
 * then either compiles one expression through the optional factory or resolves each item to a
 * column number. CheckIndexDefinition compiles a stored expression again or matches its items
 * against the columns. Limits on item count, key size and expression length depend on the table
 * level, and each failure goes to the error sink as a negated code.
 */
#include "engine/definitions/index_resolver.h"

#include "engine/definitions/index_spec.h"
#include "platform/os/format.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

bool IsStringCode(int16_t code) {
  return code == dtString || code == dtWideString;
}

// Whether a code names a column type a key part can have.
bool IsKeyColumnType(int16_t code) {
  return code >= dtChar && code <= dtGuid && code != 14 && code != 15 &&
         TVdbIndexResolver::CanIndexColumnType(code);
}

}  // namespace

TVdbIndexResolver::TVdbIndexResolver(const TVdbColumnDefs& columns, TVdbExpressionFactory* factory,
                                     bool caseSensitive)
    : FColumns(columns), FFactory(factory), FCaseSensitive(caseSensitive) {}

bool TVdbIndexResolver::CanIndexColumnType(int16_t columnType) {
  return columnType != dtMemo && columnType != dtBlob && columnType != dtRelation &&
         columnType != dtWideMemo;
}

int TVdbIndexResolver::GetMaxIndLevelCount() const {
  // Below level 4 at most 10 items, from level 4 up to 256.
  return GetLevel() < 4 ? 10 : 256;
}

int32_t TVdbIndexResolver::GetMaxIndSize() const {
  return GetLevel() < 4 ? 512 : 32767;
}

int TVdbIndexResolver::GetMaxIndexExpressionLength() const {
  return GetLevel() < 4 ? 40 : 255;
}

bool TVdbIndexResolver::SameName(std::u16string_view a, std::u16string_view b) const {
  return FCaseSensitive ? a == b : VdbSameIdentifier(a, b);
}

int TVdbIndexResolver::ResolveColumn(const TVdbIndexSpecItem& item) const {
  int32_t number = 0;
  // Text is taken as a column number only when it lies within the column count. Otherwise, and
  // always for braced names, it is matched as a name, so in a five-column table "7" is looked up
  // as a column name.
  if (item.Kind != crkBracedName && VdbParsePositiveNumber(item.Name, number) &&
      number <= FColumns.Count()) {
    return number;
  }
  for (int i = 0; i < FColumns.Count(); ++i) {
    // Answers the 1-based number of the first name match, or 0 when none matches.
    if (SameName(FColumns.At(i).GetName(), item.Name)) return i + 1;
  }
  return 0;
}

int TVdbIndexResolver::CalcIndexDefinition(std::u16string_view specification, bool unique,
                                           TVdbSortDef& def, TVdbErrorSink& errors) const {
  // Cleared and given source and uniqueness first, so even a failed parse leaves def describing
  // the requested text.
  def.Clear();
  def.SetSource(std::u16string(specification));
  def.SetUnique(unique);
  TVdbIndexSpec spec;
  if (!VdbParseIndexSpec(specification, spec)) return VdbReportError(errors, 98, {specification});
  if (spec.IsExpression) {
    return ResolveExpression(specification, spec.Source, spec.Syntax, def, errors);
  }
  int result = 0;
  // A bad item is reported and skipped without stopping the loop, so def keeps the good items and
  // result holds the last error.
  for (const TVdbIndexSpecItem& item : spec.Items) {
    if (item.Name.empty()) {
      result = VdbReportError(errors, 98, {specification});
      continue;
    }
    if (def.GetLevelCount() >= GetMaxIndLevelCount()) {
      // Counted against the items already added, so at level 3 the eleventh item fails with error
      // 61 while the first ten stay.
      result = VdbReportError(errors, 61);
      continue;
    }
    const int columnNo = item.Malformed ? 0 : ResolveColumn(item);
    if (columnNo == 0) {
      result = VdbReportError(errors, 98, {item.Text});
      continue;
    }
    const TVdbColumnDef& column = *FColumns.ByNo(columnNo);
    def.AddItem(TVdbSortItem{static_cast<int16_t>(columnNo), column.GetSize(),
                             column.GetColumnType(), item.Descending});
    // From level 6 any String or WideString item makes the key variable-size; below that, string
    // keys keep a fixed size.
    if (GetLevel() >= 6 && IsStringCode(column.GetColumnType())) def.SetVarSize(true);
  }
  // Computed only when every item resolved, which leaves the size 0 after any error.
  if (result == 0) def.CalcSize(GetLevel());
  return result;
}

int TVdbIndexResolver::ResolveExpression(std::u16string_view specification,
                                         std::u16string_view source, TVdbExpressionSyntax syntax,
                                         TVdbSortDef& def, TVdbErrorSink& errors) const {
  // Refused before compiling when there is no factory, or when the source is empty or too long:
  // over 40 characters below level 4, over 255 from level 4.
  if (FFactory == nullptr || source.empty() ||
      source.size() > static_cast<size_t>(GetMaxIndexExpressionLength())) {
    return VdbReportError(errors, 98, {specification});
  }
  std::unique_ptr<TVdbCalculation> calculation;
  try {
    calculation = FFactory->CreateCalculation(source, syntax, GetLevel(), FColumns);
  } catch (const EVdbEngine& error) {
    return VdbReportError(errors, error);
  }
  if (calculation == nullptr || !calculation->IsCompiled()) {
    return VdbReportError(errors, 98, {specification});
  }
  const TVdbDataType* result = calculation->GetResultType();
  // The result must be a type a key part can have, and its size must fit the int16_t item size.
  if (!IsKeyColumnType(result->GetColumnType()) || result->GetDataSize() > INT16_MAX) {
    return VdbReportError(errors, 98, {source});
  }
  def.SetVarSize(GetLevel() >= 6 && result->IsStringType());
  def.SetCalculated(std::move(calculation), result->GetColumnType(),
                    static_cast<int16_t>(result->GetDataSize()), GetLevel());
  return 0;
}

int TVdbIndexResolver::CheckIndexDefinition(const TVdbSortDef& def, TVdbErrorSink& errors) const {
  if (def.IsCalculated()) {
    const TVdbCalculation* stored = def.GetCalculation();
    // An expression index must have exactly one item and a factory to compile its source again.
    if (FFactory == nullptr || stored == nullptr || def.GetLevelCount() != 1) {
      return VdbReportError(errors, 98, {def.GetName()});
    }
    std::unique_ptr<TVdbCalculation> fresh;
    try {
      fresh = FFactory->CreateCalculation(stored->GetSource(), stored->GetSyntax(), GetLevel(),
                                          FColumns);
    } catch (const EVdbEngine& error) {
      return VdbReportError(errors, error);
    }
    const TVdbSortItem& item = def.Items()[0];
    // The fresh result must match the stored item's type and size, so a stored expression whose
    // compiled result no longer matches is refused.
    if (fresh == nullptr || !fresh->IsCompiled() ||
        fresh->GetResultType()->GetColumnType() != item.ColumnType ||
        fresh->GetResultType()->GetDataSize() != item.Size) {
      return VdbReportError(errors, 98, {def.GetName()});
    }
  } else {
    if (def.IsVarSize() && GetLevel() < 6) {
      return VdbReportError(errors, 117, {def.GetName(), u"Variable size"});
    }
    if (def.GetLevelCount() > GetMaxIndLevelCount()) return VdbReportError(errors, 61);
    int levelNo = 0;
    for (const TVdbSortItem& item : def.Items()) {
      ++levelNo;
      const TVdbColumnDef* column = FColumns.ByNo(item.ColumnNo);
      if (column == nullptr)
        return VdbReportError(errors, 98, {kx::Format(u"Level %d", {levelNo})});
      const int16_t code = column->GetColumnType();
      // String parts may be shorter than their column but not empty; every other type must match
      // the column size exactly.
      const bool sizeFits = IsStringCode(code) ? item.Size > 0 && item.Size <= column->GetSize()
                                               : item.Size == column->GetSize();
      if (code != item.ColumnType || !CanIndexColumnType(code) || !sizeFits) {
        return VdbReportError(errors, 98, {column->GetName()});
      }
    }
  }
  // Both branches end in the size check, whose message quotes the readable specification, as
  // "HOSSZU, MASIK".
  if (def.GetSize() <= 0 || def.GetSize() > GetMaxIndSize()) {
    return VdbReportError(errors, 11, {CalcIndexSpecification(def, true, false, 0, false)});
  }
  return 0;
}

}  // namespace vdb
