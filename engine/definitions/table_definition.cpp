/*
 * Implements the building steps of TVdbTableDefinition: adding columns, candidate keys, check
 * constraints, foreign keys and user indexes. Each step is checked against what the definition
 * already holds, and a failure is reported through the error sink as a negated engine code.
 * Columns live in FColumns, made at the normalised level. Candidate keys and user indexes share
 * one name space. Expressions are compiled through an optional factory: a null result keeps the
 * uncompiled source, and an EVdbEngine raised while compiling becomes a reported code.
 */
#include "engine/definitions/table_definition.h"

#include "engine/definitions/identifiers.h"
#include "engine/definitions/index_resolver.h"
#include "platform/os/format.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Same rule as in table creation: an out-of-range level becomes kVdbMaxLevel.
int16_t NormalLevel(int16_t level) {
  return level < kVdbMinLevel || level > kVdbMaxLevel ? kVdbMaxLevel : level;
}

// "<prefix><n>" with the smallest n from `first` on that names nothing in defs.
template <typename T>
std::u16string FreeName(const TVdbNamedDefs<T>& defs, const char16_t* format, int first) {
  // The loop ends at the first unused name; e.g. with one check already named "Check2", starting
  // at 2 it tries "Check2", then answers "Check3".
  for (int n = first;; ++n) {
    std::u16string name = kx::Format(format, {n});
    if (defs.FindByName(name) < 0) return name;
  }
}

// Compiles the expression of a column against the columns; a factory that does not
// handle the language leaves it uncompiled.
int CompileColumn(TVdbColumnDefs& columns, int position, TVdbExpressionFactory& factory,
                  TVdbErrorSink& errors) {
  // Callers reach this only through NeedsCompiling, which ensures the column has a calculation.
  TVdbColumnDef& column = columns.At(position);
  const TVdbCalculation* source = column.GetCalculation();
  std::unique_ptr<TVdbCalculation> compiled;
  try {
    compiled = factory.CreateCalculation(source->GetSource(), source->GetSyntax(),
                                         columns.GetLevel(), columns);
  } catch (const EVdbEngine& error) {
    return VdbReportError(errors, error);
  }
  // A null result keeps the column's uncompiled calculation.
  if (compiled != nullptr) column.SetCalculation(std::move(compiled));
  return 0;
}

// Columns marked coUncompiled and those already compiled are never compiled again.
bool NeedsCompiling(const TVdbColumnDef& column) {
  return column.GetCalculation() != nullptr && !column.GetCalculation()->IsCompiled() &&
         (column.GetOptions() & coUncompiled) == 0;
}

}  // namespace

TVdbTableDefinition::TVdbTableDefinition(std::u16string fileName, int16_t level, int32_t capacity,
                                         std::u16string collationName)
    : FFileName(std::move(fileName)),
      FLevel(NormalLevel(level)),
      FCapacity(capacity),
      FCollationName(std::move(collationName)),
      FColumns(FLevel) {}

const TVdbRecordIdColumnDef* TVdbTableDefinition::GetRecordIdColumnDef() const {
  const int position = GetRecordIdColumn();
  // The column at that position is read as the RecordId column type; no RecordId column gives
  // nullptr.
  return position < 0 ? nullptr : static_cast<const TVdbRecordIdColumnDef*>(&FColumns.At(position));
}

int TVdbTableDefinition::AddColumn(const TVdbColumnRequest& request, TVdbErrorSink& errors,
                                   TVdbExpressionFactory* factory) {
  // Validation runs against the columns already present, before the column object is created.
  int result = VdbValidateColumn(FColumns, request, errors);
  if (result != 0) return result;
  std::unique_ptr<TVdbColumnDef> column;
  result = VdbCreateColumn(FColumns, request, errors, column);
  if (result != 0) return result;
  const int position = FColumns.Add(std::move(column));
  if (factory != nullptr && NeedsCompiling(FColumns.At(position))) {
    result = CompileColumn(FColumns, position, *factory, errors);
    // A column whose expression fails to compile is removed again, so a failed AddColumn leaves
    // the column list unchanged.
    if (result != 0) FColumns.Delete(position);
  }
  return result;
}

int TVdbTableDefinition::PrepareExpressions(TVdbExpressionFactory& factory, TVdbErrorSink& errors) {
  for (int i = 0; i < FColumns.Count(); ++i) {
    if (!NeedsCompiling(FColumns.At(i))) continue;
    const int result = CompileColumn(FColumns, i, factory, errors);
    if (result != 0) return result;
  }
  return 0;
}

int TVdbTableDefinition::CheckConstraintLevel(std::u16string_view name, const char16_t* feature,
                                              TVdbErrorSink& errors) const {
  // Below level 4 constraints are refused with 117, naming the item and the feature.
  return FLevel < 4 ? VdbReportError(errors, 117, {name, feature}) : 0;
}

bool TVdbTableDefinition::IsIndexNameTaken(std::u16string_view name) const {
  return FKeyDefs.FindByName(name) >= 0 || FIndexes.FindByName(name) >= 0;
}

int TVdbTableDefinition::AddCandidateKey(std::unique_ptr<TVdbCandidateKeyDef> key,
                                         TVdbErrorSink& errors) {
  // Unlike checks and foreign keys, an unnamed key is named from the count alone, without
  // searching for a free name; when that name is already taken, the key fails with 71 below.
  if (key->GetName().empty()) {
    key->SetName(key->IsPrimary() ? u"sys_Primary"
                                  : kx::Format(u"sys_Unique%d", {FKeyDefs.Count() + 1}));
  }
  int result = CheckConstraintLevel(key->GetName(), u"Candidate key", errors);
  if (result != 0) return result;
  bool hasPrimary = false;
  // A second primary key fails with 71, the same code as a taken name.
  for (int i = 0; i < FKeyDefs.Count(); ++i) hasPrimary = hasPrimary || FKeyDefs[i].IsPrimary();
  if (IsIndexNameTaken(key->GetName()) || (key->IsPrimary() && hasPrimary)) {
    return VdbReportError(errors, 71, {key->GetName()});
  }
  // The key's specification is resolved without an expression factory, and always as unique.
  const TVdbIndexResolver resolver(FColumns);
  auto index = std::make_unique<TVdbSortDef>(key->GetName());
  result = resolver.CalcIndexDefinition(key->GetKeySpec(), true, *index, errors);
  if (result == 0) result = resolver.CheckIndexDefinition(*index, errors);
  if (result != 0) return result;
  // The key keeps its resolved index definition and is stored only after resolution and the checks
  // pass.
  key->SetIndexDef(std::move(index));
  FKeyDefs.Add(std::move(key));
  return 0;
}

int TVdbTableDefinition::AddCheck(std::unique_ptr<TVdbCheckDef> check, TVdbErrorSink& errors,
                                  TVdbExpressionFactory* factory) {
  // Unnamed checks get the first free "Check%d" from count + 1 on.
  if (check->GetName().empty()) check->SetName(FreeName(FChecks, u"Check%d", FChecks.Count() + 1));
  int result = CheckConstraintLevel(check->GetName(), u"Check constraint", errors);
  if (result != 0) return result;
  if (FChecks.FindByName(check->GetName()) >= 0) {
    return VdbReportError(errors, 71, {check->GetName()});
  }
  // Only a condition not yet compiled is compiled, and only when a factory is given; a null result
  // keeps the source.
  if (factory != nullptr && !check->GetCondition().IsCompiled()) {
    const TVdbCondition& source = check->GetCondition();
    std::unique_ptr<TVdbCondition> compiled;
    try {
      compiled = factory->CreateCondition(source.GetSource(), source.GetSyntax(), FLevel, FColumns);
    } catch (const EVdbEngine& error) {
      return VdbReportError(errors, error);
    }
    if (compiled != nullptr) check->SetCondition(std::move(compiled));
  }
  FChecks.Add(std::move(check));
  return 0;
}

int TVdbTableDefinition::AddForeignKey(std::unique_ptr<TVdbForeignKeyDef> key,
                                       TVdbErrorSink& errors) {
  if (key->GetName().empty()) {
    key->SetName(FreeName(FForeignKeyDefs, u"FK%d", FForeignKeyDefs.Count() + 1));
  }
  int result = CheckConstraintLevel(key->GetName(), u"Foreign key", errors);
  if (result != 0) return result;
  if (FForeignKeyDefs.FindByName(key->GetName()) >= 0) {
    return VdbReportError(errors, 71, {key->GetName()});
  }
  // The columns are resolved as an index only to check them; the definition is discarded and the
  // foreign key is stored without it.
  const TVdbIndexResolver resolver(FColumns);
  TVdbSortDef index;
  result =
      resolver.CalcIndexDefinition(VdbColumnNamesSpec(key->GetColumnNames()), false, index, errors);
  if (result == 0) result = resolver.CheckIndexDefinition(index, errors);
  if (result != 0) return result;
  FForeignKeyDefs.Add(std::move(key));
  return 0;
}

int TVdbTableDefinition::AddIndex(std::u16string name, std::u16string_view specification,
                                  bool unique, TVdbErrorSink& errors,
                                  TVdbExpressionFactory* factory) {
  // The rules for user index names depend on the table's level.
  int result = VdbCheckUserIndexName(name, FLevel, errors);
  if (result != 0) return result;
  if (IsIndexNameTaken(name)) return VdbReportError(errors, 71, {name});
  // The factory lets a calculated index compile its expression.
  const TVdbIndexResolver resolver(FColumns, factory);
  auto index = std::make_unique<TVdbSortDef>(std::move(name));
  result = resolver.CalcIndexDefinition(specification, unique, *index, errors);
  if (result == 0) result = resolver.CheckIndexDefinition(*index, errors);
  if (result != 0) return result;
  FIndexes.Add(std::move(index));
  return 0;
}

}  // namespace vdb
