/*
 * Flattens one column definition into a TVdbFieldSpec for the dataset layer. The common fields
 * come straight from the column, then a chain of dynamic_casts picks the type-specific Param and
 * SelectOrLink. Every text is cut to the struct's limits. Building the spec clears the column's
 * uncompiled state, so a later call no longer shows that bit in Options.
 */
#include "engine/definitions/field_spec.h"

#include "engine/definitions/column_def.h"

namespace vdb {

namespace {
std::u16string Cut(std::u16string text, size_t limit) {
  // Cuts by UTF-16 code units. A text already within the limit comes back unchanged.
  if (text.size() > limit) text.resize(limit);
  return text;
}
}  // namespace

TVdbFieldSpec VdbGetFieldSpec(TVdbColumnDef& column, uint16_t no, int16_t level) {
  TVdbFieldSpec spec;
  spec.No = no;
  spec.Name = Cut(column.GetName(), TVdbFieldSpec::kMaxName);
  // The uint8_t cast keeps only the low byte of the option bits.
  spec.Options = static_cast<uint8_t>(column.GetOptions());
  spec.FldType = static_cast<uint16_t>(column.GetColumnType());
  spec.InternalPosition = static_cast<uint16_t>(column.GetPosition());
  spec.InternalSize = static_cast<uint16_t>(column.GetSize());
  if (const TVdbCalculation* calculation = column.GetCalculation()) {
    spec.RangeOrFormula =
        Cut(VdbStoredExpressionText(calculation->GetSource(), calculation->GetSyntax(), level),
            TVdbFieldSpec::kMaxRangeOrFormula);
  }
  std::u16string selectOrLink;
  if (const auto* text = dynamic_cast<const TVdbTextColumnDef*>(&column)) {
    selectOrLink = text->GetCollationName();
    switch (column.GetColumnType()) {
      case dtChar:
        // Char is reported as a one-character String, so a Char column gives FldType dtString and
        // Param 1.
        spec.FldType = dtString;
        spec.Param = 1;
        break;
      case dtString:
      case dtWideString:
        spec.Param = static_cast<uint32_t>(text->GetMaxLength());
        break;
      default:
        break;  // the memo types report 0
    }
  } else if (const auto* number = dynamic_cast<const TVdbNumberColumnDef*>(&column)) {
    spec.Param = static_cast<uint32_t>(number->GetScale());
  } else if (const auto* time = dynamic_cast<const TVdbTimeColumnDef*>(&column)) {
    spec.Param = static_cast<uint32_t>(time->GetPrecision());
  } else if (const auto* enumeration = dynamic_cast<const TVdbEnumColumnDef*>(&column)) {
    // Joins the item names with commas, so items A, B and C give "A,B,C".
    for (const std::u16string& name : enumeration->GetItemNames()) {
      if (!selectOrLink.empty()) selectOrLink += u',';
      selectOrLink += name;
    }
  } else if (const auto* recordId = dynamic_cast<const TVdbRecordIdColumnDef*>(&column)) {
    spec.Param = 1;
    selectOrLink = recordId->GetIndexSpec();
  } else if (const auto* link = dynamic_cast<const TVdbAdlColumnDef*>(&column)) {
    selectOrLink = link->GetLinkedTable();
  }
  spec.SelectOrLink = Cut(std::move(selectOrLink), TVdbFieldSpec::kMaxSelectOrLink);
  // Runs after Options was read, so this spec still carries the uncompiled bit and later specs of
  // the same column do not.
  column.ClearUncompiled();
  return spec;
}

}  // namespace vdb
