/*
 * Tests WriteManualPdf and RunManualTool by writing PDFs into a temporary directory and reading
 * them back through popen with the poppler command-line tools pdftotext and pdfimages. A global
 * gtest environment creates one QGuiApplication before the first test and destroys it after the
 * last, so each test can lay out text. Tests that need the poppler tools skip themselves when
 * pdftotext cannot be run. The last test checks the manual named by the KX_MANUAL_PDF macro rather
 * than one it writes itself.
 */
#include "tools/manual/manual_pdf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

// Laying text out needs a GUI application for its fonts; tests run without a display.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // An already set QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets the
    // application start with no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication needs argc and argv to stay valid for its whole lifetime, so both are
    // members of this environment rather than locals.
    FApp = std::make_unique<QGuiApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

 private:
  int FArgc = 1;
  // A writable array, because QGuiApplication takes char**; its 12 chars hold the 11 letters of
  // "manual_test" and the terminator.
  char FName[12] = "manual_test";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QGuiApplication> FApp;
};
// Registered during static initialization, so gtest owns the environment and runs its SetUp before
// the first test.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

bool HavePoppler() {
  // Only the shell's exit status is used: zero is taken to mean the tools are present. The version
  // text is thrown away.
  return std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// The standard output of a command.
std::string Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0, at the end of the output or on an error. Each chunk is appended
  // with its exact length.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // A nonzero exit status fails the current test, but the collected output is still returned.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

std::string PdfText(const std::filesystem::path& pdf) {
  // The trailing "-" makes pdftotext write to standard output. It writes UTF-8 so that the
  // Hungarian expected strings compare byte for byte.
  return Run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
}

// The number of images in a PDF: the lines of pdfimages' list below its two header lines.
int PdfImageCount(const std::filesystem::path& pdf) {
  const std::string list = Run("pdfimages -list '" + pdf.string() + "'");
  // Example: two header lines and one image line give three newlines, and 3 - 2 = 1.
  return static_cast<int>(std::count(list.begin(), list.end(), '\n')) - 2;
}

TEST(ManualPdfTest, LaysOutTheTextWithTheImagesThatExistAndLeavesOutTheOthers) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  testing::TempDir dir;
  QImage screenshot(1200, 300, QImage::Format_RGB32);  // wider than the page
  screenshot.fill(Qt::darkCyan);
  ASSERT_TRUE(screenshot.save(QPath(dir.Path() / "TForm144.png")));

  TManualSource source;
  source.markdown =
      u"# Első lépések\n\nA program indítása után megjelenik a főablak.\n\n"
      u"![Főablak](TForm144.png)\n\n"
      u"## Keresés\n\n![Keresés](TForm145.png)\n\nÍrja be az étel nevét.\n"_s;
  // The first directory is never created, so the writer has to search on to the second to find
  // TForm144.png. TForm145.png is in neither directory, so its reference is dropped.
  source.imageDirectories = {QPath(dir.Path() / "nincs"), QPath(dir.Path())};
  source.title = u"Próba"_s;
  WriteManualPdf(source, QPath(dir.Path() / "Leírás.pdf"));

  const std::string text = PdfText(dir.Path() / "Leírás.pdf");
  for (const char* expected :
       {"Első lépések", "megjelenik a főablak", "Keresés", "Írja be az étel nevét."}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing from:\n" << text;
  }
  // Only TForm144.png reaches the PDF; the missing TForm145.png adds no image.
  EXPECT_EQ(PdfImageCount(dir.Path() / "Leírás.pdf"), 1);
  // The listing shows that the writer left no temporary or stray file beside the PDF.
  EXPECT_EQ(QDir(QPath(dir.Path())).entryList(QDir::Files),
            (QStringList{u"Leírás.pdf"_s, u"TForm144.png"_s}));
}

TEST(ManualPdfTest, AnOutputThatCannotBeWrittenIsReportedAndLeavesNothing) {
  testing::TempDir dir;
  TManualSource source;
  source.markdown = u"# Leírás\n"_s;
  // The "nincs" subdirectory is never made, so the output's parent directory is missing.
  EXPECT_THROW(WriteManualPdf(source, QPath(dir.Path() / "nincs" / "Leírás.pdf")), EManualError);
  // Not even a partial file may be left behind.
  EXPECT_TRUE(QDir(QPath(dir.Path())).isEmpty());
}

TEST(ManualPdfTest, TheToolReadsItsInputAndRefusesWrongArguments) {
  testing::TempDir dir;
  dir.WriteBytes("leiras.md", {'#', ' ', 'A', '\n'});
  EXPECT_EQ(RunManualTool({QPath(dir.Path() / "leiras.md"), QPath(dir.Path() / "out.pdf")}), 0);
  EXPECT_TRUE(dir.Exists("out.pdf"));
  // A missing input answers 1 and, as checked below, creates no output.
  EXPECT_EQ(RunManualTool({QPath(dir.Path() / "nincs.md"), QPath(dir.Path() / "x.pdf")}), 1);
  // A single argument, with no output path, answers 2.
  EXPECT_EQ(RunManualTool({QPath(dir.Path() / "leiras.md")}), 2);
  EXPECT_FALSE(dir.Exists("x.pdf"));
}

TEST(ManualPdfTest, TheBuiltManualHasEveryChapter) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  // u8path reads the macro's bytes as UTF-8, so the accented file name survives on every platform.
  const std::filesystem::path pdf = std::filesystem::u8path(KX_MANUAL_PDF);
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf)) << pdf;
  const std::string text = PdfText(pdf);
  for (const char* chapter :
       {"A program indítása", "A főablak", "Új étel felvétele", "Étel adatainak módosítása",
        "Étel törlése", "Keresés", "Szűrés", "Nyomtatás", "Biztonsági mentés",
        "Mentés visszaállítása", "Mentési napló", "Statisztika", "Névjegy", "Programfrissítés"}) {
    EXPECT_NE(text.find(chapter), std::string::npos) << chapter;
  }
}

}  // namespace
}  // namespace kx
