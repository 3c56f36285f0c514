/*
 * Tests the update request against the plain texts the updater expects. A written file is decoded
 * line by line by an independent decoder run through python3, and the entry texts are compared
 * with kPlainTexts. Write failures must name the file and leave nothing behind, and the updater
 * start is checked through a recording shell service. A written request is then read back and
 * parsed. Each test that touches files works in its own TempDir, so the tests share no files.
 */
#include "app/about/update_request.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/exceptions.h"
#include "platform/testing/temp_dir.h"
#include "platform/widgets/shell_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

// Turns a std::filesystem path into the QString the functions under test take, through its narrow
// string form.
QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// The plain texts of the request as the about box's updater expects them.
const std::vector<std::string> kPlainTexts = {
    "PROGRAM NAME    : Kulinex",
    "PROGRAM VERSION : 2.0.0.0",
    "SERVER DIR      : /pelda/kulinex/frissites/",
    "SERVER INF FILE : kulinex_frissites.inf",
    "AFTER RUN       : kulinex",
    "PROXY USING     : 0",
    "PROXY HOST      : Nil",
    "PROXY USER      : Nil",
    "PROXY PASSWORD  : Nil",
    "PROXY PORT      : Nil",
    "PROXY TYPE      : Nil",
};

// Decodes every line of a file with Python's binascii.a2b_uu, a decoder that shares no
// code with ours, after checking that each line ends in CR LF and uses no space.
// Answers the decoded texts; a line Python refuses fails the test.
std::vector<std::string> DecodeFileWithPython(const std::filesystem::path& file) {
  // The script goes into a directory of its own rather than beside the file under test, so the
  // tested directory keeps only update.nfo.
  testing::TempDir dir;
  {
    // The inner block ends the stream's life, so the script is flushed to disk before python3
    // reads it.
    std::ofstream script(dir.Path() / "decode.py");
    script << "import binascii, sys\n"
              "data = open(sys.argv[1], 'rb').read()\n"
              "assert data.endswith(b'\\r\\n'), 'the last line has no CR LF'\n"
              "for line in data.split(b'\\r\\n')[:-1]:\n"
              "    assert b'\\n' not in line and b'\\r' not in line, 'a bare line break'\n"
              "    assert b' ' not in line, 'a space where a backquote belongs'\n"
              "    sys.stdout.write(binascii.a2b_uu(line).decode('utf-8') + '\\n')\n";
  }
  // Single quotes keep spaces in the temporary paths from splitting the arguments in the shell
  // that popen starts.
  const std::string command =
      "python3 '" + (dir.Path() / "decode.py").string() + "' '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start python3";
    return {};
  }
  std::string output;
  char buffer[1024];
  // Collects all of python3's output until fread answers 0. pclose then answers the exit status,
  // which is non-zero when an assert or a2b_uu fails.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "python3 refused the file";

  // Splits the output at each '\n'. The script ends every text with one, so "A\nB\n" yields A and
  // B and the loop stops when find answers npos, with no empty text at the end.
  std::vector<std::string> texts;
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    texts.push_back(output.substr(start, end - start));
  }
  return texts;
}

TEST(UpdateRequestTest, EveryLineDecodesToItsEntryWithAStandardDecoder) {
  // std::system answers non-zero when python3 cannot run, and the test is then skipped rather than
  // failed.
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not available to decode the lines";
  }
  testing::TempDir dir;
  dir.WriteBytes("update.nfo", {'o', 'l', 'd'});  // an older request is replaced
  WriteUpdateRequest(QPath(dir.Path()));
  EXPECT_EQ(DecodeFileWithPython(dir.Path() / "update.nfo"), kPlainTexts);
  // Only update.nfo may remain: any temporary file used to make the write whole would show up in
  // this listing.
  EXPECT_EQ(QDir(QPath(dir.Path())).entryList(QDir::Files), QStringList{u"update.nfo"_s});
}

TEST(UpdateRequestTest, TheEntriesHaveTheirKeysPaddedToSixteen) {
  // The count is asserted first so that the index loop below cannot run past either vector.
  ASSERT_EQ(UpdateRequestEntries().size(), kPlainTexts.size());
  for (size_t i = 0; i < kPlainTexts.size(); ++i) {
    EXPECT_EQ(UpdateRequestText(UpdateRequestEntries()[i]).toStdString(), kPlainTexts[i]);
  }
}

TEST(UpdateRequestTest, AFileThatCannotBeWrittenRaisesAnInputOutputErrorNamingIt) {
  testing::TempDir dir;
  // The directory nincs is never created, so the write must fail, and the message must contain the
  // path nincs/update.nfo.
  const QString missing = QPath(dir.Path() / "nincs");
  try {
    WriteUpdateRequest(missing);
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("nincs/update.nfo"), std::string::npos)
        << error.what();
  }

  // A directory standing where the file belongs stays as it was, and no scrap is left.
  ASSERT_TRUE(QDir(QPath(dir.Path())).mkdir(u"update.nfo"_s));
  // A directory named update.nfo must make the replace fail and stay intact. Because the Hidden
  // flag also lists dotfiles, no hidden temporary file may be left either.
  EXPECT_THROW(WriteUpdateRequest(QPath(dir.Path())), EInOutError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "update.nfo"));
  EXPECT_EQ(
      QDir(QPath(dir.Path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList{u"update.nfo"_s});
}

TEST(UpdateRequestTest, TheUpdaterBesideTheProgramIsStartedWhereTheRequestLies) {
  // The recording service receives the requests StartUpdater makes while it exists, and it answers
  // true until SetResult(false).
  widgets::TRecordingShellService shell;
  EXPECT_TRUE(StartUpdater(u"/opt/kulinex"_s, u"/home/anna/Kulinex"_s));
  shell.SetResult(false);
  EXPECT_FALSE(StartUpdater(u"/opt/kulinex"_s, u"/home/anna/Kulinex"_s));

  const widgets::TShellRequest expected = {widgets::srStartProgram,
                                           u"/opt/kulinex/kulinex-update"_s,
                                           {u"update.nfo"_s},
                                           u"/home/anna/Kulinex"_s};
  // Both calls record the same request whatever the result: the program is updaterDirectory joined
  // with kulinex-update, the argument is update.nfo and the working directory is requestDirectory.
  EXPECT_EQ(shell.Requests(), (std::vector{expected, expected}));
}

// The request reads back as it was written; a file that is missing or not a request is an
// error that names it.
TEST(UpdateRequestTest, ARequestReadsBackEntryByEntry) {
  testing::TempDir dir;
  WriteUpdateRequest(QPath(dir.Path()));
  const std::vector<TUpdateEntry> entries = ReadUpdateRequest(QPath(dir.Path() / "update.nfo"));
  ASSERT_EQ(entries.size(), UpdateRequestEntries().size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].key, UpdateRequestEntries()[i].key);
    EXPECT_EQ(entries[i].value, UpdateRequestEntries()[i].value);
  }
  EXPECT_EQ(UpdateEntryValue(entries, u"AFTER RUN"_s), u"kulinex"_s);
  EXPECT_EQ(UpdateEntryValue(entries, u"NINCS"_s), QString());

  // A missing file raises EInOutError.
  EXPECT_THROW(ReadUpdateRequest(QPath(dir.Path() / "nincs.nfo")), EInOutError);
  dir.WriteBytes("plain.nfo", {'P', 'R', 'O', 'G', 'R', 'A', 'M', '\r', '\n'});
  try {
    ReadUpdateRequest(QPath(dir.Path() / "plain.nfo"));
    FAIL() << "no error raised";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("Line 1 of"), std::string::npos) << error.what();
  }
}

TEST(UpdateRequestTest, AnEntryIsAKeyAndAValueOnEitherSideOfTheFirstColon) {
  struct Case {
    QString text;
    std::optional<std::pair<QString, QString>> entry;
  } cases[] = {{u"PROGRAM VERSION : 2.1.0.0"_s, {{u"PROGRAM VERSION"_s, u"2.1.0.0"_s}}},
               {u"SERVER DIR      : c:/frissites/"_s, {{u"SERVER DIR"_s, u"c:/frissites/"_s}}},
               {u"AFTER RUN:kulinex"_s, {{u"AFTER RUN"_s, u"kulinex"_s}}},
               {u"nincs kettőspont"_s, std::nullopt},
               {u"   : érték"_s, std::nullopt}};
  // Padding around the first colon is trimmed, and "AFTER RUN:kulinex" needs none. A text without
  // a colon, or with only spaces before it, gives nothing.
  for (const Case& c : cases) {
    const std::optional<TUpdateEntry> entry = ParseUpdateEntry(c.text);
    ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.text.toStdString();
    if (entry) {
      EXPECT_EQ(entry->key, c.entry->first);
      EXPECT_EQ(entry->value, c.entry->second);
    }
  }
}

}  // namespace
}  // namespace kx
