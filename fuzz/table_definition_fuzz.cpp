// Reads the input as a stored table description and turns it into the engine's definitions.
// Layout (fuzz_seeds.h, DecodeDescriptionInput): a byte choosing the table level and whether
// to make the table, then the description in the level's own layout.
//
// Whatever the bytes, decoding must end with the description or error 38 or 134, and the
// conversion with the definitions or an error, never a crash, a hang or an access outside
// the bytes. Definitions read from a description describe themselves again (unless an
// expression needs the compiler, which the target has not), and after one such round a
// description converts back into definitions that describe themselves the same way. With
// the top bit, a table made from the definitions must open with all its files.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (descriptions of tables of levels 2 to 6)
// are written there.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/definitions/index_spec.h"
#include "engine/definitions/system_indexes.h"
#include "engine/definitions/table_description_conversion.h"
#include "engine/relation/base_table.h"
#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/table_file_names.h"

namespace {

using kx::fuzz::Env;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;

using kx::fuzz::Require;

bool Decode(const uint8_t* data, size_t size, int16_t& level, vdb::TVdbTableDescription& out) {
  try {
    out = kx::fuzz::DecodeDescriptionInput(data, size, level);
    return true;
  } catch (const vdb::EVdbEngine& e) {
    Require(e.Code() == 38 || e.Code() == 134, "a description fails with an unexpected error");
    return false;
  }
}

std::unique_ptr<vdb::TVdbTableDefinition> Convert(const vdb::TVdbTableDescription& description,
                                                  int16_t level, const std::u16string& fileName) {
  vdb::TVdbLastError errors;
  std::unique_ptr<vdb::TVdbTableDefinition> table;
  const int result =
      vdb::VdbTableFromDescription(description, level, fileName, nullptr, errors, table);
  Require(result <= 0, "a conversion answers a positive result");
  Require((result == 0) == (table != nullptr), "a conversion's result and definitions disagree");
  return table;
}

// The description of the definitions; nullopt when they cannot be described.
std::optional<vdb::TVdbTableDescription> Describe(const vdb::TVdbTableDefinition& table) {
  vdb::TVdbLastError errors;
  vdb::TVdbTableDescription description;
  if (vdb::VdbDescribeTable(table, nullptr, errors, description) != 0) return std::nullopt;
  return description;
}

// Whether the RecordId column's display index is an expression stored below level 5,
// whose index vector only the expression compiler can resolve again; this target has none.
bool DisplayIndexNeedsCompiler(const vdb::TVdbTableDefinition& table, int16_t level) {
  const vdb::TVdbRecordIdColumnDef* id = table.GetRecordIdColumnDef();
  if (level >= 5 || id == nullptr) return false;
  vdb::TVdbIndexSpec spec;
  return vdb::VdbParseIndexSpec(id->GetIndexSpec(), spec) && spec.IsExpression;
}

// Makes the table's files from the definitions and opens it.
void MakeAndOpen(const vdb::TVdbTableDefinition& definition) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  const std::filesystem::path dir = env.dir / "d";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  const std::u16string fileName = u"d/" + definition.GetFileName();
  vdb::TkvCryptor cryptor;
  vdb::TVdbBaseTable table(env.manager, env.fs, kClient, fileName);
  if (table.Create(definition, cryptor) != 0) return;
  Require(table.Open(false, true, cryptor) == 0, "a table just made cannot be opened");
  table.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::DescriptionSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int16_t level = 0;
  vdb::TVdbTableDescription description;
  if (!Decode(data, size, level, description)) return 0;
  const std::u16string fileName = vdb::TableFileName(u"", u"T", level);
  const std::unique_ptr<vdb::TVdbTableDefinition> table = Convert(description, level, fileName);
  if (table == nullptr) return 0;
  vdb::TVdbSystemIndexes system;
  vdb::TVdbLastError errors;
  vdb::VdbCalcSystemIndexes(*table, nullptr, errors, system);

  const std::optional<vdb::TVdbTableDescription> first = Describe(*table);
  if (!first) {
    Require(DisplayIndexNeedsCompiler(*table, level),
            "definitions read from a description cannot be described");
    return 0;
  }
  // The first description may still change: below level 5 the display index is read back
  // from its vector, which names its columns in a form of its own.
  std::unique_ptr<vdb::TVdbTableDefinition> again = Convert(*first, level, fileName);
  Require(again != nullptr, "a description written from definitions cannot be read");
  const std::optional<vdb::TVdbTableDescription> described = Describe(*again);
  Require(described.has_value(), "definitions read back cannot be described");
  again = Convert(*described, level, fileName);
  Require(again != nullptr, "a description written from definitions cannot be read");
  Require(Describe(*again) == described, "definitions change on their way through a description");
  if ((data[0] & kx::fuzz::kDescriptionMakeTable) != 0) MakeAndOpen(*table);
  return 0;
}
