/*
 * Converts expressions to and from their stored text, where a leading mark selects query syntax
 * over the procedural one, and gives the base behavior of calculations and conditions, whose
 * record evaluation raises.
 */
#include "engine/definitions/calculation.h"

#include "storage/errors/engine_error.h"

namespace vdb {

std::u16string VdbStoredExpressionText(std::u16string_view source, TVdbExpressionSyntax syntax,
                                       int16_t level) {
  std::u16string text;
  // The mark is written only from level 5 up; below that a query-syntax source is stored bare and
  // so reads back as tesVelmoraPL.
  if (level >= 5 && syntax == tesVelmoraSQL) text.push_back(kVdbQuerySyntaxMark);
  return text.append(source);
}

void VdbSplitExpressionText(std::u16string_view text, std::u16string& source,
                            TVdbExpressionSyntax& syntax) {
  if (!text.empty() && text.front() == kVdbQuerySyntaxMark) {
    syntax = tesVelmoraSQL;
    source = text.substr(1);
  } else {
    syntax = tesVelmoraPL;
    source = text;
  }
}

// Two calculations match only when both syntax and source text are equal.
bool TVdbCalculation::IsSame(const TVdbCalculation& other) const {
  return FSyntax == other.FSyntax && FSource == other.FSource;
}

// Builds a plain TVdbCalculation from source and syntax alone.
std::unique_ptr<TVdbCalculation> TVdbCalculation::Clone() const {
  return std::make_unique<TVdbCalculation>(FSource, FSyntax);
}

void TVdbCalculation::CalculateRecord(const uint8_t*, TVdbDataValue&) const {
  VdbRaise(69);
}

bool TVdbCondition::RejectsRecord(const uint8_t*) const {
  VdbRaise(7, {FSource});
}

std::unique_ptr<TVdbCondition> TVdbCondition::Clone() const {
  return std::make_unique<TVdbCondition>(FSource, FSyntax);
}

}  // namespace vdb
