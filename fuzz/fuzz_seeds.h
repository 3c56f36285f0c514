#pragma once

// Small valid inputs for the fuzz targets, made by the engine's own writers so that they
// follow every change of a format: tables of every level the engine writes (2 to 6), in the
// heap table file and in the B+ store, unencrypted and with every method a level allows,
// with records holding a value of every column type, memo and blob values and deleted
// records. A target writes its seeds into the directory named by KX_FUZZ_SEEDS when it
// starts; fuzz_seeds_test checks that every seed still opens the way its target opens it.
//
// Also here: the option bytes some targets' inputs start with, shared by the targets and
// the seeds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/crypto/encryption_method.h"
#include "storage/table/table_description.h"

namespace kx::fuzz {

struct TSeed {
  std::string Name;  // tells what the seed is, e.g. "level6-bplus-aes"
  std::vector<uint8_t> Bytes;
};

// The key of every encrypted seed (classic encryption needs the number); the targets open
// with it.
inline constexpr std::u16string_view kSeedKey = u"k;7";
// The table file's name (without extension) inside every table seed.
inline constexpr std::u16string_view kSeedTableName = u"T";

// Inputs that hold one file of a table (an index file, a memo or blob file) start with an
// options byte: bits 0 to 2 the level (level 1 + value % 6), bits 3 to 5 the encryption
// method (TkvEncryptionMethod, value % 7) with kSeedKey.
struct TFileOptions {
  int16_t Level = 6;
  vdb::TkvEncryptionMethod Method = vdb::emNone;
};
uint8_t EncodeFileOptions(const TFileOptions& options);
TFileOptions DecodeFileOptions(uint8_t byte);

// The description target's input: a byte whose low seven bits give the level (level 2 +
// value % 5) and whose top bit kDescriptionMakeTable asks for the table to be made, then the
// description in the level's own layout: at levels 5 and 6 the description's bytes,
// unencrypted and without password; at levels 2 to 4 the table file's stream from offset 6,
// with kSeedKey for its password.
inline constexpr uint8_t kDescriptionMakeTable = 0x80;
// Decodes such an input into its level and description. Raises EVdbEngine as the readers
// do (38, 134).
vdb::TVdbTableDescription DecodeDescriptionInput(const uint8_t* data, size_t size, int16_t& level);

// Table files of the heap store (table_file_fuzz, column_access_fuzz).
std::vector<TSeed> HeapTableFileSeeds();
// Table files of the B+ store (bplus_data_file_fuzz, column_access_fuzz).
std::vector<TSeed> BPlusDataFileSeeds();
// Index files after their options byte (index_file_fuzz).
std::vector<TSeed> IndexFileSeeds();
// Memo and blob files after their options byte (blob_file_fuzz).
std::vector<TSeed> LargeValueFileSeeds();
// Descriptions after their level byte (table_definition_fuzz).
std::vector<TSeed> DescriptionSeeds();
// Whole tables (table_bundle.h; table_fuzz), one of them with a journal left behind.
std::vector<TSeed> TableBundleSeeds();

// Writes each seed into directory dir as a file of its name.
void WriteSeeds(const std::vector<TSeed>& seeds, const std::string& dir);
// Makes the seeds and writes them into the directory KX_FUZZ_SEEDS names, when it is set
// (making them takes a moment, which a run without it is spared).
void WriteSeedsIfAsked(const std::function<std::vector<TSeed>()>& seeds);

}  // namespace kx::fuzz
