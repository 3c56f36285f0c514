// Function calls: the built-in function table, rendering, copying and result types.
#include "query/functions/sql_function.h"

#include <iterator>

#include "engine/relation/base_table.h"
#include "engine/types/enum_type.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// The level passed to every data and string type this file creates.
constexpr int16_t kLevel = 6;

// Names are matched case-insensitively and the first match wins, so TODAY and CURRENT_DATE, NOW
// and CURRENT_TIME, LEN and LENGTH share an id. The two numbers bound the argument count: LTRIM
// takes one or two, STR one to six. The last field is set exactly for CAST, COUNT,
// CURRENTRECORDID, EXTRACT, SUBSTRING and TRIM.
constexpr TSqlFunctionDef kFunctions[] = {
    {u"ABS", sftAbs, 1, 1, false},
    {u"AVG", sftAvg, 1, 1, false},
    {u"CAST", sftCast, 1, 1, true},
    {u"CEILING", sftCeiling, 1, 1, false},
    {u"CHAR_LENGTH", sftChar_Length, 1, 1, false},
    {u"CHR", sftChr, 1, 1, false},
    {u"COUNT", sftCount, 1, 1, true},
    {u"CURRENT_DATE", sftCurrent_Date, 0, 0, false},
    {u"TODAY", sftCurrent_Date, 0, 0, false},
    {u"CURRENT_TIME", sftCurrent_Time, 0, 0, false},
    {u"NOW", sftCurrent_Time, 0, 0, false},
    {u"CURRENT_TIMESTAMP", sftCurrent_Timestamp, 0, 0, false},
    {u"CURRENTRECORDID", sftCurrentRecordId, 1, 1, true},
    {u"DIGITSTR", sftDigitStr, 1, 1, false},
    {u"EXCHANGE", sftExchange, 3, 3, false},
    {u"EXP", sftExp, 1, 1, false},
    {u"EXTRACT", sftExtract, 1, 1, true},
    {u"FILLSTR", sftFillStr, 3, 3, false},
    {u"FIRST", sftFirst, 1, 1, false},
    {u"LAST", sftLast, 1, 1, false},
    {u"FLOOR", sftFloor, 1, 1, false},
    {u"FRAC", sftFrac, 1, 1, false},
    {u"INT", sftInt, 1, 1, false},
    {u"LEN", sftLen, 1, 1, false},
    {u"LENGTH", sftLen, 1, 1, false},
    {u"LOG", sftLog, 1, 1, false},
    {u"LOWER", sftLower, 1, 1, false},
    {u"UPPER", sftUpper, 1, 1, false},
    {u"LTRIM", sftTrimLeading, 1, 2, false},
    {u"RTRIM", sftTrimTrailing, 1, 1, false},
    {u"MAX", sftMax, 1, 1, false},
    {u"MIN", sftMin, 1, 1, false},
    {u"NTIMES", sftNTimes, 2, 2, false},
    {u"RANDOM", sftRandom, 1, 1, false},
    {u"REALVAL", sftRealVal, 1, 1, false},
    {u"ROUND", sftRound, 2, 2, false},
    {u"SQRT", sftSqrt, 1, 1, false},
    {u"STR", sftStr, 1, 6, false},
    {u"SUBSTRING", sftSubString, 2, 3, true},
    {u"SUM", sftSum, 1, 1, false},
    {u"TRIM", sftTrim, 1, 2, true},
};
// Adding or removing an entry must change this count too.
static_assert(std::size(kFunctions) == 41);

// An argument of column type dtUnknown passes all three checks, and AnyNullableArgument counts it
// as nullable, so such an argument is accepted and makes the result nullable.
bool IsText(const TVdbDataType& type) {
  return type.IsStringType() || type.GetColumnType() == dtChar || type.GetColumnType() == dtUnknown;
}

// Enumerations are numeric types but are refused here; only STR takes them, through its own
// branch.
bool IsNumber(const TVdbDataType& type) {
  return (type.IsNumericType() && type.GetColumnType() != dtEnum) ||
         type.GetColumnType() == dtUnknown;
}

bool IsMoment(const TVdbDataType& type) {
  return type.IsDateTimeType() || type.GetColumnType() == dtUnknown;
}

// The type of a function result that is "the type of the argument": that string type, or a
// wide string for a Char or NULL argument.
const TVdbDataType* TextResult(const TVdbDataType& argument, bool nullable) {
  // A string argument lends its own type with only the nullability changed; a Char or unknown
  // argument gets the longest wide string.
  if (argument.IsStringType()) return argument.GetNullableType(nullable);
  return TVdbDataType::GetStringType(dtWideString, nullable, TVdbStringType::kMaxWideLength, u"",
                                     kLevel);
}

// The same kind of string for a function that may lengthen its argument: with room for
// any length.
const TVdbDataType* LongTextResult(const TVdbDataType& argument, bool nullable) {
  // Memo strings and non-strings fall back to TextResult; other strings keep their column type,
  // collation and level but get the longest length their character size allows.
  if (!argument.IsStringType() || static_cast<const TVdbStringType&>(argument).IsMemo()) {
    return TextResult(argument, nullable);
  }
  const auto& string = static_cast<const TVdbStringType&>(argument);
  // A character size of 2 picks the wide maximum, any other size the ANSI maximum.
  const bool wide = string.GetCharSize() == 2;
  return TVdbDataType::GetStringType(
      argument.GetColumnType(), nullable,
      wide ? TVdbStringType::kMaxWideLength : TVdbStringType::kMaxAnsiLength,
      string.GetCollationName(), argument.GetLevel());
}

}  // namespace

// A linear search with an ASCII case-insensitive comparison; nullptr when no name matches.
const TSqlFunctionDef* SqlFindFunction(std::u16string_view name) {
  for (const TSqlFunctionDef& def : kFunctions) {
    if (kx::SameTextAscii(def.Name, name)) return &def;
  }
  return nullptr;
}

// Gives the first name listed for the id, so TODAY renders as CURRENT_DATE and LENGTH as LEN; ids
// without an entry, such as sftLikeLower, give an empty name.
std::u16string_view SqlFunctionName(TFunctionId id) {
  for (const TSqlFunctionDef& def : kFunctions) {
    if (def.Id == id) return def.Name;
  }
  return u"";
}

// ---- TVdbFunction -------------------------------------------------------------------------

TVdbFunction::~TVdbFunction() = default;

// Visits the arguments in their order.
void TVdbFunction::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (const auto& argument : FArgumentList) fn(*argument);
}

bool TVdbFunction::IsSyntacticallyEqual(const TVdbFunction& other) const {
  // Requiring the same dynamic type here lets the overrides, which call this first, cast other to
  // their own class.
  if (typeid(*this) != typeid(other) || FArgumentList.size() != other.FArgumentList.size()) {
    return false;
  }
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    if (!FArgumentList[i]->IsSyntacticallyEqual(*other.FArgumentList[i])) return false;
  }
  return true;
}

std::u16string TVdbFunction::ArgumentsText() const {
  std::u16string text;
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    if (i > 0) text += u", ";
    text += FArgumentList[i]->SqlText();
  }
  return text;
}

// Appends a deep clone of each argument, so the copy must arrive with no arguments of its own, as
// the Clone methods below construct it.
void TVdbFunction::CloneArgumentsInto(TVdbFunction& copy) const {
  for (const auto& argument : FArgumentList) copy.FArgumentList.push_back(argument->Clone());
}

// An argument with no type is skipped; after Prepare every argument has one.
bool TVdbFunction::AnyNullableArgument() const {
  for (const auto& argument : FArgumentList) {
    const TVdbDataType* type = argument->DataType();
    if (type != nullptr && (type->GetNullable() || type->GetColumnType() == dtUnknown)) {
      return true;
    }
  }
  return false;
}

// Arguments are prepared first, and one without a type raises 144 with its text. Then this node
// takes its value slot and one argument slot per argument. Only then is the result type resolved,
// because that reads the arguments' types.
void TVdbFunction::Prepare(TVdbPrepareEnv& env) {
  FDecimalChar = env.DecimalChar;
  for (const auto& argument : FArgumentList) {
    argument->Prepare(env);
    if (argument->DataType() == nullptr) VdbRaise(144, {argument->SqlText()});
  }
  FValueSlot = env.Layout.TakeValues();
  FArgumentSlot = env.Layout.TakeArguments(static_cast<int>(FArgumentList.size()));
  ResolveResultType(env);
}

// Every argument is computed even after one is NULL, so each entry of the argument span is set.
// Only the first count arguments decide whether all are present.
bool TVdbFunction::ComputeArguments(TVdbEvalState& state, size_t count,
                                    TVdbRltnIdxSet* tables) const {
  const std::span<const TVdbDataValue*> values = ArgumentValues(state);
  bool present = true;
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    const TVdbDataValue& value = FArgumentList[i]->Compute(state, tables);
    values[i] = &value;
    if (i < count && FArgumentList[i]->DataType()->IsNull(value)) present = false;
  }
  return present;
}

// ---- TSqlStdFunction ----------------------------------------------------------------------

TSqlStdFunction::~TSqlStdFunction() = default;

// These ids accumulate over records through an aggregate slot taken in ResolveResultType.
bool TSqlStdFunction::IsAggregate() const {
  switch (FId) {
    case sftAvg:
    case sftCount:
    case sftFirst:
    case sftLast:
    case sftMax:
    case sftMin:
    case sftSum:
      return true;
    default:
      return false;
  }
}

// The current date and time functions and RANDOM can differ between calls; aggregates are counted
// as not deterministic as well.
bool TSqlStdFunction::IsDeterministic() const {
  switch (FId) {
    case sftCurrent_Date:
    case sftCurrent_Time:
    case sftCurrent_Timestamp:
    case sftRandom:
      return false;
    default:
      return !IsAggregate();
  }
}

std::u16string TSqlStdFunction::SqlText() const {
  const std::u16string name(SqlFunctionName(FId));
  switch (FId) {
    case sftCount:
      // Renders COUNT(*) when FCountStar is set or when the argument gives a bare operand.
      if (FCountStar || FArgumentList[0]->BareOperand() != nullptr) return u"COUNT(*)";
      break;
    case sftSubString:
      return u"SUBSTRING(" + FArgumentList[0]->SqlText() + u" FROM " + FArgumentList[1]->SqlText() +
             (FArgumentList.size() > 2 ? u" FOR " + FArgumentList[2]->SqlText() : u"") + u")";
    case sftExtract:
      return u"EXTRACT(" + FExtractPart + u" FROM " + FArgumentList[0]->SqlText() + u")";
    case sftTrim:
      if (FTrimKeyword) {
        // FTrimMode indexes this array, so its values run 0 for BOTH, 1 for LEADING and 2 for
        // TRAILING. The optional second argument holds the characters, rendered before FROM:
        // TRIM(LEADING 'x' FROM 'xxabx').
        static constexpr std::u16string_view kModes[] = {u"BOTH", u"LEADING", u"TRAILING"};
        std::u16string text = u"TRIM(" + std::u16string(kModes[FTrimMode]) + u" ";
        if (FArgumentList.size() > 1) text += FArgumentList[1]->SqlText() + u" ";
        return text + u"FROM " + FArgumentList[0]->SqlText() + u")";
      }
      break;
    default:
      break;
  }
  return name + u"(" + ArgumentsText() + u")";
}

bool TSqlStdFunction::IsSyntacticallyEqual(const TVdbFunction& other) const {
  if (!TVdbFunction::IsSyntacticallyEqual(other)) return false;
  // This cast is valid because the base check already required the same dynamic type.
  const auto& o = static_cast<const TSqlStdFunction&>(other);
  return FId == o.FId && FCountStar == o.FCountStar && FExtractPart == o.FExtractPart &&
         FTrimMode == o.FTrimMode && FTrimKeyword == o.FTrimKeyword && FEscape == o.FEscape;
}

// Copies every field that IsSyntacticallyEqual compares; a new syntax field must be added to both.
std::unique_ptr<TVdbFunction> TSqlStdFunction::Clone() const {
  auto copy = std::make_unique<TSqlStdFunction>(FId);
  CloneArgumentsInto(*copy);
  copy->FCountStar = FCountStar;
  copy->FExtractPart = FExtractPart;
  copy->FTrimMode = FTrimMode;
  copy->FTrimKeyword = FTrimKeyword;
  copy->FEscape = FEscape;
  return copy;
}

// The aggregate slot is taken before any argument check. The require helper checks only arguments
// that exist and raises 44 with the argument's type name and the wanted type, such as
// VARCHAR->DOUBLE.
void TSqlStdFunction::ResolveResultType(TVdbPrepareEnv& env) {
  if (IsAggregate()) FAggregateSlot = env.Layout.TakeAggregate();
  const bool nullable = AnyNullableArgument();
  auto argument = [&](size_t i) -> const TVdbDataType& { return *FArgumentList[i]->DataType(); };
  auto require = [&](size_t i, bool (*accepts)(const TVdbDataType&), const char16_t* wanted) {
    if (i < FArgumentList.size() && !accepts(argument(i))) {
      VdbRaise(44, {argument(i).GetSqlName() + wanted});
    }
  };
  auto type = [&](int16_t code, bool isNullable) {
    return TVdbDataType::GetDataType(code, isNullable, kLevel);
  };
  switch (FId) {
    case sftAbs:
    case sftExp:
    case sftFrac:
    case sftInt:
      require(0, IsNumber, u"->DOUBLE");
      FResultType = type(dtFloat, nullable);
      return;
    case sftCeiling:
    case sftFloor:
    case sftLog:
    case sftSqrt:
      require(0, IsNumber, u"->DOUBLE");
      // These results are always nullable, whatever the argument: SQRT(-1), LOG(0) and
      // CEILING(1e12) give NULL.
      FResultType = type(dtFloat, true);  // NULL where the function has no value
      return;
    case sftRound:
      require(0, IsNumber, u"->DOUBLE");
      require(1, IsNumber, u"->Integer");
      FResultType = type(dtFloat, nullable);
      return;
    case sftRealVal:
      require(0, IsText, u"-> String");
      FResultType = type(dtFloat, nullable);
      return;
    case sftAvg:
      // AVG refuses a non-number with code 139; SUM below raises 44 with its own text instead.
      if (!IsNumber(argument(0))) VdbRaise(139);
      FResultType = type(dtFloat, true);
      return;
    case sftSum:
      if (!IsNumber(argument(0))) VdbRaise(44, {SqlText()});
      // Only a dtFloat argument sums as a float, as SUM(SZORZO) giving 12.25 does; every other
      // numeric type sums as a large integer.
      FAccuType =
          argument(0).GetColumnType() == dtFloat ? type(dtFloat, true) : type(dtLargeInt, true);
      FResultType = FAccuType;
      return;
    case sftCount:
      // COUNT is never nullable: with nothing accumulated it gives 0.
      FResultType = type(dtInteger, false);
      return;
    case sftMax:
    case sftMin:
    case sftFirst:
    case sftLast:
      // These keep the argument's own type, made nullable because no records give NULL.
      FAccuType = argument(0).GetNullableType(true);
      FResultType = FAccuType;
      return;
    case sftChar_Length:
    case sftLen:
      require(0, IsText, u"-> String");
      FResultType = type(dtInteger, nullable);
      return;
    case sftChr:
      require(0, IsNumber, u"->Integer");
      // A one-character wide string, so CHR(337) gives ő.
      FResultType = TVdbDataType::GetStringType(dtWideString, nullable, 1, u"", kLevel);
      return;
    case sftCurrent_Date:
      FResultType = type(dtDate, false);
      return;
    case sftCurrent_Time:
      FResultType = type(dtTime, false);
      return;
    case sftCurrent_Timestamp:
      FResultType = type(dtDateTime, false);
      return;
    case sftDigitStr:
      require(0, IsNumber, u"->DOUBLE");
      FResultType = TVdbDataType::GetStringType(dtString, nullable, 255, u"", kLevel);
      return;
    case sftNTimes:
      require(0, IsText, u"-> String");
      require(1, IsNumber, u"->Integer");
      FResultType = TVdbDataType::GetStringType(dtString, nullable, 255, u"", kLevel);
      return;
    case sftRandom:
      require(0, IsNumber, u"->BigInt");
      FResultType = type(dtLargeInt, nullable);
      return;
    case sftStr:
      // Arguments 1 and 2 must be numbers and arguments 3 to 5 texts. An enumeration as the first
      // argument gives the longest wide string; any other first argument must be a number and
      // gives a 40-character string.
      for (size_t i = 1; i < FArgumentList.size() && i < 3; ++i) require(i, IsNumber, u"->Integer");
      for (size_t i = 3; i < FArgumentList.size(); ++i) require(i, IsText, u"-> String");
      if (argument(0).GetColumnType() == dtEnum) {
        FResultType = TVdbDataType::GetStringType(dtWideString, nullable,
                                                  TVdbStringType::kMaxWideLength, u"", kLevel);
      } else {
        require(0, IsNumber, u"->DOUBLE");
        FResultType = TVdbDataType::GetStringType(dtString, nullable, 40, u"", kLevel);
      }
      return;
    case sftExchange:
    case sftFillStr:
    case sftLower:
    case sftUpper:
    case sftTrimLeading:
    case sftTrimTrailing:
    case sftTrim:
    case sftSubString:
    case sftLikeLower:
    case sftLikeUpper:
      require(0, IsText, u"-> String");
      for (size_t i = 1; i < FArgumentList.size(); ++i) {
        // Every further argument of SUBSTRING is a number, as is the third argument of FILLSTR;
        // all others must be texts.
        const bool numeric = FId == sftSubString || (FId == sftFillStr && i == 2);
        numeric ? require(i, IsNumber, u"->Integer") : require(i, IsText, u"-> String");
      }
      // FILLSTR and EXCHANGE can lengthen their argument, as FILLSTR('ab', 'xy', 5) gives abxyx,
      // so they get the longest length of its kind.
      FResultType = FId == sftFillStr || FId == sftExchange ? LongTextResult(argument(0), nullable)
                                                            : TextResult(argument(0), nullable);
      return;
    case sftExtract:
      require(0, IsMoment, u"->TimeStamp");
      // WEEKDAYNAME gives the English name of the day in a wide string of 20 characters; every
      // other part gives an integer.
      FResultType =
          FExtractPart == u"WEEKDAYNAME"
              ? TVdbDataType::GetStringType(dtWideString, nullable, 20, u"English", kLevel)
              : type(dtInteger, nullable);
      return;
    default:
      // An id without a case here is refused with code 187.
      VdbRaise(187, {SqlText()});
  }
}

// ---- TSqlCastFunction ---------------------------------------------------------------------

TSqlCastFunction::~TSqlCastFunction() = default;

std::u16string TSqlCastFunction::SqlText() const {
  return u"CAST(" + FArgumentList[0]->SqlText() + u" AS " + FTarget.Text + u")";
}

bool TSqlCastFunction::IsSyntacticallyEqual(const TVdbFunction& other) const {
  return TVdbFunction::IsSyntacticallyEqual(other) &&
         kx::SameTextAscii(FTarget.Text, static_cast<const TSqlCastFunction&>(other).FTarget.Text);
}

std::unique_ptr<TVdbFunction> TSqlCastFunction::Clone() const {
  auto copy = std::make_unique<TSqlCastFunction>(FTarget);
  CloneArgumentsInto(*copy);
  return copy;
}

void TSqlCastFunction::ResolveResultType(TVdbPrepareEnv&) {
  // The target type is made nullable so a failed conversion can give NULL; a null type means the
  // target text names no known type.
  FResultType = SqlTypeDataType(FTarget, true);
  if (FResultType == nullptr) VdbRaise(44, {FTarget.Text});
}

const TVdbDataValue& TSqlCastFunction::Compute(TVdbEvalState& state, TVdbRltnIdxSet* tables) const {
  const TVdbDataValue& value = FArgumentList[0]->Compute(state, tables);
  const TVdbDataType& type = *FArgumentList[0]->DataType();
  TVdbDataValue& result = Result(state);
  result.Release();
  // A failed conversion gives NULL rather than an error, so CAST('x' AS INTEGER) gives NULL; the
  // value is released and initialised again first.
  try {
    TVdbDataType::Convert(value, result, type, *FResultType, true);
  } catch (const kx::Exception&) {
    // What cannot be converted is NULL.
    result.Release();
    FResultType->InitValue(result);
    FResultType->SetNullOrDefault(result);
  }
  return result;
}

// ---- TSqlCurrentRecordIdFunction ---------------------------------------------------------

TSqlCurrentRecordIdFunction::~TSqlCurrentRecordIdFunction() = default;

std::u16string TSqlCurrentRecordIdFunction::SqlText() const {
  return u"CURRENTRECORDID(" + FTableName + u")";
}

bool TSqlCurrentRecordIdFunction::IsSyntacticallyEqual(const TVdbFunction& other) const {
  return TVdbFunction::IsSyntacticallyEqual(other) &&
         kx::SameTextAscii(FTableName,
                           static_cast<const TSqlCurrentRecordIdFunction&>(other).FTableName);
}

std::unique_ptr<TVdbFunction> TSqlCurrentRecordIdFunction::Clone() const {
  return std::make_unique<TSqlCurrentRecordIdFunction>(FTableName);
}

void TSqlCurrentRecordIdFunction::ResolveResultType(TVdbPrepareEnv& env) {
  // The table is looked up once at Prepare; no context or no such table raises 88.
  FTable = env.Context != nullptr ? env.Context->FindTable(FTableName) : nullptr;
  if (FTable == nullptr) VdbRaise(88, {FTableName});
  const int column = FTable->RecordIdFieldNo();
  // A table with a record id column gives that column's type; otherwise a non-null integer.
  FResultType = column > 0 ? FTable->ColumnDefs().ByNo(column)->GetDataType()
                           : TVdbDataType::GetDataType(dtInteger, false, kLevel);
}

const TVdbDataValue& TSqlCurrentRecordIdFunction::Compute(TVdbEvalState& state,
                                                          TVdbRltnIdxSet*) const {
  // A negative result is a negated error code. The value given is one less than the next id, and 0
  // when that is 0 or 1: next 5 gives 4.
  const int32_t next = FTable->ReadNextRecordId();
  if (next < 0) VdbRaise(-next, {FTable->LastErrorMessage()});
  TVdbDataValue& result = Result(state);
  result.Release();
  FResultType->SetInteger(result, next > 1 ? next - 1 : 0);
  return result;
}

// ---- TVelmoraPlFunction ---------------------------------------------------------------------

TVelmoraPlFunction::~TVelmoraPlFunction() = default;

std::u16string TVelmoraPlFunction::SqlText() const {
  // A data function without required parameters, called without arguments, is rendered bare, as
  // NewGuid is.
  if (FDataFunc.FMinParameters == 0 && FArgumentList.empty())
    return std::u16string(FDataFunc.FName);
  return std::u16string(FDataFunc.FName) + u"(" + ArgumentsText() + u")";
}

bool TVelmoraPlFunction::IsSyntacticallyEqual(const TVdbFunction& other) const {
  // Two calls are equal only if they refer to the very same registered entry.
  return TVdbFunction::IsSyntacticallyEqual(other) &&
         &FDataFunc == &static_cast<const TVelmoraPlFunction&>(other).FDataFunc;
}

std::unique_ptr<TVdbFunction> TVelmoraPlFunction::Clone() const {
  auto copy = std::make_unique<TVelmoraPlFunction>(FDataFunc);
  CloneArgumentsInto(*copy);
  return copy;
}

void TVelmoraPlFunction::ResolveResultType(TVdbPrepareEnv&) {
  // The list is cleared so a repeated Prepare does not append a second set of types.
  FParameterTypes.clear();
  for (size_t i = 0; i < FArgumentList.size(); ++i) {
    const TVdbDataType& type = *FArgumentList[i]->DataType();
    const int16_t parameter = FDataFunc.FParameterColumnTypes[i];
    if (!VdbDataFunctionAccepts(parameter, type)) {
      // A wide string parameter is named through a one-character wide string type, since it has no
      // plain column type to name it by.
      const TVdbDataType* wanted =
          parameter == dtWideString
              ? TVdbDataType::GetStringType(dtWideString, false, 1, u"", kLevel)
              : TVdbDataType::GetDataType(parameter, false, kLevel);
      VdbRaise(44, {type.GetSqlName() + u"->" + wanted->GetSqlName()});
    }
    // These types travel with the values into VdbComputeDataFunction, which reads each value
    // according to its type.
    FParameterTypes.push_back(&type);
  }
  // The result is nullable when any argument is nullable or of unknown type.
  FResultType = VdbDataFunctionResultType(FDataFunc, AnyNullableArgument());
}

const TVdbDataValue& TVelmoraPlFunction::Compute(TVdbEvalState& state,
                                                 TVdbRltnIdxSet* tables) const {
  // A NULL argument gives a NULL result without calling the data function, which expects no nulls;
  // that is why Pos(NULL, NEV) gives NULL.
  const bool present = ComputeArguments(state, FArgumentList.size(), tables);
  TVdbDataValue& result = Result(state);
  result.Release();
  if (!present) {
    FResultType->InitValue(result);
    FResultType->SetNullOrDefault(result);
    return result;
  }
  VdbComputeDataFunction(FDataFunc, ArgumentValues(state), FParameterTypes, result, *FResultType);
  return result;
}

}  // namespace vdb
