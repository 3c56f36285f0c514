/*
 * Tests the archive writer and reader against each other: sample files are written into a
 * temporary directory, archived with TZipWriter, then listed, tested, read and extracted with
 * TZipReader. Archives with names the writer refuses are built with the zip library directly, and
 * good archives are damaged by editing their bytes in place, either by truncation, by PatchBytes
 * or by locating a member's data through its local header. ExpectZipError runs each failing call
 * and checks the error kind it raises.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive/zip_reader.h"
#include "platform/archive/zip_writer.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace kx::archive {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes RandomBytes(size_t count) {
  // The fixed seed makes every call with the same count return the same bytes, so each run
  // archives identical content.
  std::mt19937 random(7);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Expects body to raise EZipError of the given kind.
void ExpectZipError(TZipErrorKind kind, const std::function<void()>& body) {
  try {
    body();
    // Reached only when body returns normally; an exception other than EZipError is not caught
    // here and fails the test on its own.
    ADD_FAILURE() << "no error raised, expected kind " << kind;
  } catch (const EZipError& e) {
    EXPECT_EQ(e.Kind(), kind) << e.what();
  }
}

// Writes an archive with the library directly, for member names our writer refuses.
void WriteWithLibrary(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // An ASSERT failure here returns only from this helper, so the calling test goes on with
  // whatever file was left.
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : members) {
    // The last argument 0 leaves the buffer owned by the caller; the library reads it at
    // zip_close, while members is still alive.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Replaces every occurrence of `from` in the file by `to` (of the same length).
void PatchBytes(const testing::TempDir& dir, const std::string& name, const std::string& from,
                const std::string& to) {
  Bytes bytes = dir.ReadBytes(name);
  const Bytes needle = ToBytes(from);
  // Scanning resumes just after each replaced run, so with `to` as long as `from` the file size
  // and every offset stay unchanged.
  for (auto it = bytes.begin();
       (it = std::search(it, bytes.end(), needle.begin(), needle.end())) != bytes.end();) {
    it = std::copy(to.begin(), to.end(), it);
  }
  dir.WriteBytes(name, bytes);
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  // Writes the given files into the temporary directory and archives them as "a.zip".
  void MakeArchive(const std::vector<std::pair<std::string, Bytes>>& files) {
    TZipWriter writer(Dir.File16("a.zip"));
    for (const auto& [name, bytes] : files) {
      Dir.WriteBytes(name, bytes);
      writer.AddFile(Dir.File16(name), FromUtf8(name));
    }
    writer.Close();
  }

  std::vector<std::pair<std::string, Bytes>> SampleFiles() const {
    std::string text;
    for (int i = 0; i < 200; ++i)
      text += "Töltött káposzta, hozzávalók: " + std::to_string(i) + "\n";
    // The order here is the member order the round trip checks: random bytes, a non-ASCII name
    // with accented text, 5000 zero bytes and an empty file.
    return {{"Recept!NEV.vdbi", RandomBytes(70000)},
            {"leírás.txt", ToBytes(text)},
            {"Config.vdbt", Bytes(5000, 0)},
            {"empty.dat", {}}};
  }

  testing::TempDir Dir;
};

TEST_F(ZipArchiveTest, RoundTripKeepsNamesOrderAndBytes) {
  const auto files = SampleFiles();
  MakeArchive(files);

  TZipReader reader(Dir.File16("a.zip"));
  ASSERT_EQ(reader.Members().size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const TZipMember& member = reader.Members()[i];
    EXPECT_EQ(member.name, FromUtf8(files[i].first));
    EXPECT_EQ(member.size, files[i].second.size());
    // The compression method is checked only for members with content.
    if (!files[i].second.empty()) {
      EXPECT_EQ(member.method, ZIP_CM_DEFLATE) << files[i].first;
    }
  }
  // Index 2 is Config.vdbt, whose 5000 zero bytes must shrink below 100.
  EXPECT_LT(reader.Members()[2].compressedSize, 100u);  // zeros compress
  EXPECT_NO_THROW(reader.CheckMemberNames());
  EXPECT_NO_THROW(reader.Test());

  std::filesystem::create_directory(Dir.Path() / "out");
  // An existing file under a member's name must be overwritten; the comparison below fails if the
  // old text survives.
  Dir.WriteBytes("out/Config.vdbt", ToBytes("an older file"));
  reader.ExtractAll(Dir.File16("out"));
  size_t extracted = 0;
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(Dir.ReadBytes("out/" + name), bytes) << name;
    ++extracted;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path() / "out"), {}),
            static_cast<long>(extracted));  // no temporary file left behind
}

TEST_F(ZipArchiveTest, AnotherReaderAcceptsTheArchive) {
  // Skips instead of failing when python3 cannot run; the command exits 0 only if testzip finds no
  // bad member and every non-empty member is deflated.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  MakeArchive(SampleFiles());
  const std::string command =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "sys.exit(z.testzip() is not None or "
      "any(i.compress_type != zipfile.ZIP_DEFLATED for i in z.infolist() if i.file_size))\" '" +
      (Dir.Path() / "a.zip").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ZipArchiveTest, EmptyArchiveIsValidAndHasNoMembers) {
  TZipWriter writer(Dir.File16("a.zip"));
  writer.Close();
  TZipReader reader(Dir.File16("a.zip"));
  EXPECT_TRUE(reader.Members().empty());
  EXPECT_NO_THROW(reader.Test());
  std::filesystem::create_directory(Dir.Path() / "out");
  EXPECT_NO_THROW(reader.ExtractAll(Dir.File16("out")));
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() / "out"));
}

TEST_F(ZipArchiveTest, DamagedOrForeignFilesAreRefusedWhenOpened) {
  MakeArchive(SampleFiles());
  const Bytes good = Dir.ReadBytes("a.zip");
  struct Case {
    const char* name;
    Bytes content;
    TZipErrorKind kind;
  };
  // Each case is written as bad.zip and must make the reader's constructor itself throw, before
  // any member is read.
  const Case cases[] = {
      {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2), zekNotArchive},
      {"last byte cut", Bytes(good.begin(), good.end() - 1), zekNotArchive},
      {"foreign text", ToBytes("Ez nem tömörítvény, csak szöveg.\n"), zekNotArchive},
      {"empty file", {}, zekNotArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir.WriteBytes("bad.zip", c.content);
    ExpectZipError(c.kind, [&] { TZipReader reader(Dir.File16("bad.zip")); });
  }
  ExpectZipError(zekNotReadable, [&] { TZipReader reader(Dir.File16("missing.zip")); });
  // Opening a directory as an archive is reported like a missing file.
  ExpectZipError(zekNotReadable, [&] { TZipReader reader(Dir.Dir16()); });
}

TEST_F(ZipArchiveTest, CorruptedDataFailsTheTestAndExtractsNothingOfThatMember) {
  MakeArchive({{"first.txt", ToBytes("first")}, {"second.bin", RandomBytes(4000)}});
  // Flip a byte in the middle of the second member's compressed data.
  Bytes bytes = Dir.ReadBytes("a.zip");
  TZipMember second;
  {
    TZipReader reader(Dir.File16("a.zip"));
    second = reader.Members()[1];
  }
  // The search starts at offset 4 to step over the first member's header at offset 0, so it finds
  // the second member's local header.
  const std::string signature = "PK\x03\x04";
  auto local = std::search(bytes.begin() + 4, bytes.end(), signature.begin(), signature.end());
  ASSERT_NE(local, bytes.end());
  // A local header has 30 fixed bytes, then the name and extra field, whose lengths are
  // little-endian at offsets 26 and 28; for "second.bin" with no extra field the data starts 40
  // bytes after the header.
  const size_t dataStart =
      (local - bytes.begin()) + 30 + local[26] + (local[27] << 8) + local[28] + (local[29] << 8);
  bytes[dataStart + second.compressedSize / 2] ^= 0x5A;
  Dir.WriteBytes("a.zip", bytes);

  TZipReader reader(Dir.File16("a.zip"));
  EXPECT_NO_THROW(reader.CheckMemberNames());
  ExpectZipError(zekDamaged, [&] { reader.Test(); });
  ExpectZipError(zekDamaged, [&] { reader.ReadMember(1); });
  EXPECT_EQ(reader.ReadMember(0), "first");

  std::filesystem::create_directory(Dir.Path() / "out");
  Dir.WriteBytes("out/second.bin", ToBytes("kept"));
  // Extraction stops on the damaged member and leaves the existing second.bin untouched; the count
  // of two entries is that file plus first.txt.
  ExpectZipError(zekDamaged, [&] { reader.ExtractAll(Dir.File16("out")); });
  EXPECT_EQ(Dir.ReadBytes("out/second.bin"), ToBytes("kept"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path() / "out"), {}), 2);

  // Intact data under a wrong checksum is refused as well.
  const auto littleEndian = [](uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
  };
  const uint32_t crc = reader.Members()[0].crc;
  // Every little-endian copy of the first member's checksum gets its lowest bit flipped, so the
  // data is intact but no longer matches.
  PatchBytes(Dir, "a.zip", littleEndian(crc), littleEndian(crc ^ 1u));
  TZipReader rewritten(Dir.File16("a.zip"));
  ExpectZipError(zekDamaged, [&] { rewritten.ReadMember(0); });
}

TEST_F(ZipArchiveTest, MemberNamesThatAreNotPlainAreRefusedBeforeWriting) {
  struct Case {
    const char* name;
    std::string member;
  };
  const Case cases[] = {
      {"parent", "../x"},     {"parent alone", ".."},   {"absolute", "/tmp/x"},
      {"folder", "dir/x"},    {"backslash", "..\\x"},   {"drive", "C:x"},
      {"folder entry", "d/"}, {"control char", "a\nb"},
  };
  std::filesystem::create_directory(Dir.Path() / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWithLibrary(Dir.Path() / "bad.zip", {{"ok.txt", "ok"}, {c.member, "evil"}});
    TZipReader reader(Dir.File16("bad.zip"));
    ExpectZipError(zekBadName, [&] { reader.CheckMemberNames(); });
    ExpectZipError(zekBadName, [&] { reader.ExtractAll(Dir.File16("out")); });
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() / "out"));
  }
  // A name such as "../x" extracted into out would land here.
  EXPECT_FALSE(Dir.Exists("x"));

  // Two members under one name: the archive cannot say which one to restore.
  WriteWithLibrary(Dir.Path() / "twice.zip", {{"a1", "one"}, {"a2", "two"}});
  // Both names are two bytes long, so the patch keeps all offsets and leaves two members named
  // "a1".
  PatchBytes(Dir, "twice.zip", "a2", "a1");
  ExpectZipError(zekNotArchive, [&] { TZipReader reader(Dir.File16("twice.zip")); });
}

TEST_F(ZipArchiveTest, WriterReportsEachStepThatFails) {
  ExpectZipError(zekCreate, [&] { TZipWriter writer(Dir.File16("no/such/dir/a.zip")); });

  Dir.WriteBytes("src.txt", ToBytes("data"));
  TZipWriter writer(Dir.File16("a.zip"));
  // A name with a folder and a second use of one name are refused when added.
  ExpectZipError(zekAdd, [&] { writer.AddFile(Dir.File16("src.txt"), u"sub/src.txt"); });
  writer.AddFile(Dir.File16("src.txt"), u"src.txt");
  ExpectZipError(zekAdd, [&] { writer.AddFile(Dir.File16("src.txt"), u"src.txt"); });
  // A missing source may be reported by AddFile or by Close; the lambda accepts either.
  ExpectZipError(zekAdd, [&] {
    writer.AddFile(Dir.File16("missing.txt"), u"missing.txt");
    writer.Close();
  });
  EXPECT_EQ(Dir.ReadBytes("a.zip").size(), 0u);  // the created file, still empty
  ExpectZipError(zekAdd, [&] { writer.AddFile(Dir.File16("src.txt"), u"late.txt"); });
}

TEST_F(ZipArchiveTest, ExistingArchiveIsReplacedNotAppendedTo) {
  MakeArchive(SampleFiles());
  // The second archive is written over the first; a single member shows nothing was kept from
  // before.
  MakeArchive({{"only.txt", ToBytes("only")}});
  TZipReader reader(Dir.File16("a.zip"));
  ASSERT_EQ(reader.Members().size(), 1u);
  EXPECT_EQ(reader.ReadMember(0), "only");
}

TEST(PlainFileNameTest, AcceptsDatabaseFileNames) {
  for (const char16_t* name :
       {u"Recept!NEV.vdbi", u"Recept_hv_tmp.vdbt", u"..x", u"a..b", u"leírás.txt", u".hidden"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << ToUtf8(name);
  }
  EXPECT_FALSE(IsPlainFileName(u""));
  EXPECT_FALSE(IsPlainFileName(u"."));
}

}  // namespace
}  // namespace kx::archive
