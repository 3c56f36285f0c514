// Reads the input as a commit journal, twice: as it is, and sealed with the checksum a
// complete journal ends with, so that the bytes reach the replay too. Decoding must answer
// true or false, and a decoded image must encode to the very bytes it came from. Recovery
// runs in a fresh directory holding two small files: it must end with true, false or an
// EVdbPageManager, write exactly what the journal says, never touch anything outside that
// directory, and leave no journal behind unless it failed.
//
// With KX_FUZZ_SEEDS set to a directory, a few valid journals are written there first.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "platform/os/text.h"
#include "storage/crypto/libgcrypt.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/commit_journal.h"
#include "storage/pages/page_manager_errors.h"

namespace {

namespace fs = std::filesystem;
using kx::fuzz::Env;
using kx::fuzz::WriteInput;
using TBytes = std::vector<uint8_t>;
using TFiles = std::map<std::string, TBytes>;  // by the name on the disk

constexpr char kRunDir[] = "run";
constexpr char kJournal[] = "t.vdbj";
constexpr char kOutside[] = "outside.vdbt";
constexpr char kOutsideText[] = "stays as it is";
// Replays that write beyond this are only run, not compared with the model.
constexpr int64_t kModelLimit = 1 << 20;

using kx::fuzz::Require;

TBytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const TFiles& InitialFiles() {
  static const TFiles files = {
      {"Recept.vdbt", TBytes(300, 0x5A)},
      {"Recept!NEV.vdbi", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  return files;
}

bool SameImage(const vdb::TVdbJournalImage& a, const vdb::TVdbJournalImage& b) {
  if (a.Files.size() != b.Files.size() || a.Writes.size() != b.Writes.size()) return false;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    if (a.Files[i].Name != b.Files[i].Name || a.Files[i].Size != b.Files[i].Size) return false;
  }
  for (size_t i = 0; i < a.Writes.size(); ++i) {
    const vdb::TVdbJournalImage::Write& x = a.Writes[i];
    const vdb::TVdbJournalImage::Write& y = b.Writes[i];
    if (x.FileIndex != y.FileIndex || x.Position != y.Position ||
        !std::ranges::equal(x.Bytes, y.Bytes)) {
      return false;
    }
  }
  return true;
}

// Decodes the bytes into the chain of commits they start with; each decoded commit encodes
// to the bytes it was read from, right after the one before (anything after the last
// aside), and decodes from them again to the same image.
std::vector<vdb::TVdbJournalImage> DecodeChecked(const TBytes& bytes) {
  std::vector<vdb::TVdbJournalImage> chain = vdb::TVdbCommitJournal::DecodeChain(bytes);
  size_t at = 0;
  for (const vdb::TVdbJournalImage& image : chain) {
    const TBytes encoded = vdb::TVdbCommitJournal::Encode(image);
    Require(
        encoded.size() <= bytes.size() - at &&
            std::equal(encoded.begin(), encoded.end(), bytes.begin() + static_cast<ptrdiff_t>(at)),
        "a decoded journal encodes to other bytes");
    vdb::TVdbJournalImage again;
    Require(vdb::TVdbCommitJournal::Decode(encoded, again), "an encoded journal does not decode");
    Require(SameImage(image, again), "an encoded journal decodes to another image");
    at += encoded.size();
  }
  return chain;
}

// What a replay of image does to files: each named file is opened or made, cut to its size
// when longer, and then written. A write of no bytes leaves the file as it is, even past
// its end.
bool Replay(const vdb::TVdbJournalImage& image, TFiles& files) {
  for (const vdb::TVdbJournalImage::Write& write : image.Writes) {
    if (write.Position > kModelLimit - static_cast<int64_t>(write.Bytes.size())) return false;
  }
  for (const vdb::TVdbJournalImage::File& file : image.Files) {
    TBytes& content = files[kx::ToUtf8(file.Name)];
    if (static_cast<int64_t>(content.size()) > file.Size) {
      content.resize(static_cast<size_t>(file.Size));
    }
  }
  for (const vdb::TVdbJournalImage::Write& write : image.Writes) {
    if (write.Bytes.empty()) continue;
    TBytes& content = files[kx::ToUtf8(image.Files[write.FileIndex].Name)];
    const size_t end = static_cast<size_t>(write.Position) + write.Bytes.size();
    if (content.size() < end) content.resize(end);
    std::copy(write.Bytes.begin(), write.Bytes.end(),
              content.begin() + static_cast<ptrdiff_t>(write.Position));
  }
  return true;
}

// A fresh directory with the two files and the journal, beside a file that must stay as it
// is.
void PrepareRun(const TBytes& journal) {
  const fs::path parent = Env().dir;
  fs::remove_all(parent / kRunDir);
  fs::create_directory(parent / kRunDir);
  for (const auto& [name, content] : InitialFiles()) {
    WriteInput(parent / kRunDir / name, content.data(), content.size());
  }
  WriteInput(parent / kRunDir / kJournal, journal.data(), journal.size());
  if (!fs::exists(parent / kOutside)) {
    WriteInput(parent / kOutside, reinterpret_cast<const uint8_t*>(kOutsideText),
               std::strlen(kOutsideText));
  }
}

void CheckNothingOutside() {
  const fs::path parent = Env().dir;
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
    names.insert(entry.path().filename().string());
  }
  Require(names == std::set<std::string>{kRunDir, kOutside}, "a file appeared outside");
  const TBytes outside = ReadFile(parent / kOutside);
  Require(std::string(outside.begin(), outside.end()) == kOutsideText, "a file outside changed");
}

// The directory after the recovery: the files it had and those the journal names, nothing
// else; with expected given, exactly that content.
void CheckRunDirectory(const std::vector<vdb::TVdbJournalImage>& chain, const TFiles* expected) {
  std::set<std::string> allowed = {kJournal};
  for (const auto& [name, content] : InitialFiles()) allowed.insert(name);
  for (const vdb::TVdbJournalImage& image : chain) {
    for (const vdb::TVdbJournalImage::File& file : image.Files) {
      allowed.insert(kx::ToUtf8(file.Name));
    }
  }
  const fs::path run = Env().dir / kRunDir;
  for (const fs::directory_entry& entry : fs::directory_iterator(run)) {
    const std::string name = entry.path().filename().string();
    Require(allowed.contains(name) && entry.is_regular_file(), "an unnamed file appeared");
  }
  if (expected == nullptr) return;
  for (const auto& [name, content] : *expected) {
    if (name == kJournal) continue;
    const TBytes actual = ReadFile(run / name);
    if (actual != content) {
      const auto differs = std::ranges::mismatch(actual, content).in1 - actual.begin();
      fprintf(stderr,
              "commit_journal_fuzz: %s holds %zu bytes, the journal says %zu; "
              "they differ from byte %td\n",
              name.c_str(), actual.size(), content.size(), differs);
    }
    Require(actual == content, "a file holds other bytes than the journal says");
  }
}

void Recover(const TBytes& journal) {
  const std::vector<vdb::TVdbJournalImage> chain = DecodeChecked(journal);
  const bool complete = !chain.empty();
  PrepareRun(journal);
  const std::u16string journalName = kx::FromUtf8(std::string(kRunDir) + "/" + kJournal);
  bool replayed = false;
  bool failed = false;
  try {
    replayed = vdb::TVdbCommitJournal::Recover(Env().fs, journalName);
  } catch (const vdb::EVdbPageManager&) {
    failed = true;
  }
  CheckNothingOutside();
  if (failed) {
    Require(complete, "an incomplete journal failed to recover");
    CheckRunDirectory(chain, nullptr);
    return;
  }
  Require(replayed == complete, "recovery disagrees with decoding");
  Require(!fs::exists(Env().dir / kRunDir / kJournal), "the journal stays after recovery");
  TFiles expected = InitialFiles();
  bool modelled = true;
  for (const vdb::TVdbJournalImage& image : chain) modelled = modelled && Replay(image, expected);
  CheckRunDirectory(chain, modelled ? &expected : nullptr);
}

// The input completed with the checksum of all of it.
TBytes Sealed(const uint8_t* data, size_t size) {
  TBytes bytes(data, data + size);
  const uint32_t checksum = vdb::VdbCrc32(bytes);
  bytes.resize(size + 4);
  vdb::StoreLE32(bytes.data() + size, checksum);
  return bytes;
}

void WriteSeeds(const char* dir) {
  const TBytes page(64, 0xEE);
  const TBytes small = {9, 8, 7};
  vdb::TVdbJournalImage twoFiles;
  twoFiles.Files = {{u"Recept.vdbt", 256}, {u"Recept!NEV.vdbi", 8}};
  twoFiles.Writes = {{0, 64, page}, {1, 2, small}, {0, 290, small}};
  vdb::TVdbJournalImage newFile;
  newFile.Files = {{u"Recept.vdbm", 0}, {u"Recept.vdbt", 100}};
  newFile.Writes = {{0, 10, small}, {1, 0, page}};
  // Replays that cannot be carried out: one file named twice, a write beyond any file.
  vdb::TVdbJournalImage twice;
  twice.Files = {{u"Recept.vdbb", 0}, {u"Recept.vdbb", 0}};
  vdb::TVdbJournalImage tooFar;
  tooFar.Files = {{u"Recept.vdbt", 300}};
  tooFar.Writes = {{0, INT64_MAX - 1, small}};
  std::vector<TBytes> seeds = {
      vdb::TVdbCommitJournal::Encode(twoFiles), vdb::TVdbCommitJournal::Encode(newFile),
      vdb::TVdbCommitJournal::Encode({}),       vdb::TVdbCommitJournal::Encode(twice),
      vdb::TVdbCommitJournal::Encode(tooFar),
  };
  // A chain of two commits.
  TBytes chain;
  for (vdb::TVdbJournalImage* image : {&twoFiles, &newFile}) {
    image->Salt = 0x5EED;
    const TBytes bytes = vdb::TVdbCommitJournal::Encode(*image);
    chain.insert(chain.end(), bytes.begin(), bytes.end());
  }
  seeds.push_back(chain);
  int n = 0;
  for (const TBytes& seed : seeds) {
    WriteInput(fs::path(dir) / ("seed-" + std::to_string(n++)), seed.data(), seed.size());
    // The same without its checksum, for the sealed reading.
    WriteInput(fs::path(dir) / ("seed-" + std::to_string(n++)), seed.data(), seed.size() - 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = getenv("KX_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Recover(TBytes(data, data + size));
  Recover(Sealed(data, size));
  return 0;
}
