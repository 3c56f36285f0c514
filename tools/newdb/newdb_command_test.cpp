/*
 * Tests RunNewDb by calling it with string streams in place of the console. It covers wrong
 * argument lists, a database built from a two-recipe sample file, and refusals that must leave the
 * directory as it was.
 */
#include "tools/newdb/newdb_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "app/schema/recipe_database.h"
#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using ::testing::HasSubstr;

struct TRun {
  int Code;
  std::string Out;
  std::string Err;
};

// Collects the exit code and the text of both streams from one run.
TRun RunTool(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunNewDb(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(NewDb, WrongArgumentsShowTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--sample"}, {"--minta", "adat"}, {"adat", "masik"}, {"adat", "--sample-file"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const TRun run = RunTool(args);
    EXPECT_EQ(run.Code, 2);
    EXPECT_THAT(run.Err, HasSubstr("Használat: kulinex-newdb KÖNYVTÁR"));
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_EQ(RunTool({"--help"}).Code, 0);
}

TEST(NewDb, MakesTheDatabaseWithTheGivenSampleFile) {
  testing::TempDir dir;
  const std::string sample = "### Lecsó\nÉtel típus: Főétel\n### Tökfőzelék\nÉtel típus: Főzelék\n";
  dir.WriteBytes("minta.txt", std::vector<uint8_t>(sample.begin(), sample.end()));
  const std::string target = (dir.Path() / "db").string();
  const TRun run = RunTool({target, "--sample-file", (dir.Path() / "minta.txt").string()});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Out, "Az adatbázis elkészült: " + target + " (2 minta recept)\n");
  // Counts the database files that now exist in target.
  EXPECT_EQ(ExistingRecipeDatabaseFiles(target).size(), 18u);
}

TEST(NewDb, RefusalsAndBadSampleFilesFailWithTheReasonAndMakeNothing) {
  testing::TempDir dir;
  // One existing database file is enough for the whole directory to be refused.
  dir.WriteBytes("Recept.vdbt", {'r'});
  TRun run = RunTool({dir.Path().string(), "--sample"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("már van adatbázis-állomány, nem írom felül: Recept.vdbt"));
  // The refused run added no other database file.
  EXPECT_EQ(ExistingRecipeDatabaseFiles(dir.Path()), std::vector<std::string>{"Recept.vdbt"});

  const std::filesystem::path target = dir.Path() / "db";
  // The sample file is read before the database is made, so a missing file leaves target
  // uncreated.
  run = RunTool({target.string(), "--sample-file", (dir.Path() / "nincs.txt").string()});
  EXPECT_EQ(run.Code, 1);
  EXPECT_THAT(run.Err, HasSubstr("nincs.txt: a fájl nem olvasható"));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kx
