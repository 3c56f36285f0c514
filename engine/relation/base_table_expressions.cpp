// Column expressions and check constraints of a stored table.
#include <string>
#include <vector>

#include "engine/relation/base_table.h"
#include "engine/relation/base_table_run.h"

namespace vdb {

int TVdbBaseTable::BerechneFormeln(uint8_t* record, TVdbCalculationPurposes purposes) {
  return Run([&] {
    RequireOpen();
    ApplyColumnExpressions(record, purposes);
    return 0;
  });
}

void TVdbBaseTable::ApplyColumnExpressions(uint8_t* record, TVdbCalculationPurposes purposes) {
  if (FRollingBack) return;
  const TVdbColumnDefs& columns = FDefinition->Columns();
  std::vector<int> computed;
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    const TVdbCalculation* calculation = column.GetCalculation();
    // Without a compiler the expression cannot be computed; it is left alone.
    if ((column.GetCalculationPurposes() & purposes) == 0 || calculation == nullptr ||
        !calculation->IsCompiled()) {
      continue;
    }
    const TVdbDataType& result = *calculation->GetResultType();
    if (!TVdbDataType::CanConvert(result, *column.GetDataType(), true)) {
      VdbRaise(44, {result.GetSqlName() + u"->" + column.GetDataType()->GetSqlName()});
    }
    computed.push_back(i);
  }
  if (computed.empty()) return;

  const TVdbColumnAccess access = ColumnAccess();
  std::vector<std::u16string> before(computed.size());
  for (size_t k = 0; k < computed.size(); ++k)
    access.GetAsStringW(record, computed[k] + 1, before[k]);
  // Expressions may depend on each other in any order: computed again while a pass
  // changes a value, at most as many passes as there are columns.
  for (int pass = 0; pass < columns.Count(); ++pass) {
    bool changed = false;
    for (size_t k = 0; k < computed.size(); ++k) {
      const int fieldNo = computed[k] + 1;
      const TVdbColumnDef& column = columns.At(computed[k]);
      const TVdbCalculation& calculation = *column.GetCalculation();
      TVdbDataValue value;
      calculation.CalculateRecord(record, value);
      const TVdbDataType& type = *calculation.GetResultType();
      if (type.IsNull(value) && !column.GetNullable()) VdbRaise(47, {column.GetName()});
      access.SetValue(record, fieldNo, value, type);
      std::u16string text;
      access.GetAsStringW(record, fieldNo, text);
      changed = changed || text != before[k];
      before[k] = std::move(text);
    }
    if (!changed) break;
  }
}

void TVdbBaseTable::CheckConstraints(const uint8_t* record) {
  if (FRollingBack) return;
  const TVdbNamedDefs<TVdbCheckDef>& checks = FDefinition->Checks();
  for (int i = 0; i < checks.Count(); ++i) {
    const TVdbCondition& condition = checks[i].GetCondition();
    // A condition no compiler made cannot be tested.
    if (condition.IsCompiled() && condition.RejectsRecord(record)) {
      VdbRaise(167, {condition.GetSource()});
    }
  }
}

}  // namespace vdb
