/*
 * Checks the value formatters against fixed Hungarian, American and German locales, so the results
 * do not depend on the machine's locale. It then reads this computer's values and checks only
 * their shape, and checks the processor fields only on x86 builds. The picture test loads the file
 * named by the KX_ABOUT_PICTURE macro, which the build supplies.
 */
#include "app/about/about_values.h"

#include <gtest/gtest.h>

#include <QImage>

namespace kx {
namespace {

using namespace Qt::StringLiterals;

const QLocale kHungarian(QLocale::Hungarian, QLocale::Hungary);
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(AboutValuesTest, TheProcessorSpeedHasTwoDecimalsWithTheSystemsSeparatorAndNoGrouping) {
  // 2394.4567 is rounded to two decimals, 2394,46, with no separator after the 2.
  EXPECT_EQ(ProcessorSpeedText(2394.4567, kHungarian), u"2394,46 MHz"_s);
  EXPECT_EQ(ProcessorSpeedText(2394.4567, kAmerican), u"2394.46 MHz"_s);
  EXPECT_EQ(ProcessorSpeedText(800, kGerman), u"800,00 MHz"_s);
}

TEST(AboutValuesTest, PhysicalMemoryIsGroupedWithTheSystemsThousandsSeparator) {
  // The separator is taken from the locale instead of being written out, so the test follows
  // whatever the locale data supplies.
  const QString hungarianGroup = kHungarian.groupSeparator();
  EXPECT_EQ(PhysicalMemoryText(16314512, kHungarian),
            u"16"_s + hungarianGroup + u"314"_s + hungarianGroup + u"512 KB"_s);
  EXPECT_EQ(PhysicalMemoryText(16314512, kAmerican), u"16,314,512 KB"_s);
  EXPECT_EQ(PhysicalMemoryText(16314512, kGerman), u"16.314.512 KB"_s);
  EXPECT_EQ(PhysicalMemoryText(512, kAmerican), u"512 KB"_s);
  EXPECT_EQ(PhysicalMemoryText(0, kAmerican), u" KB"_s);
}

TEST(AboutValuesTest, MemoryInUseIsTheNumberASpaceAndAPercentSign) {
  EXPECT_EQ(MemoryInUseText(42), u"42 %"_s);
  EXPECT_EQ(MemoryInUseText(100), u"100 %"_s);
}

TEST(AboutValuesTest, ThisComputersValuesAreFilledInTheirForms) {
  const TAboutValues values = ReadAboutValues(kHungarian);
  // Two spaces before the bracket, the shape of the operating-system line.
  EXPECT_TRUE(values.operatingSystem.startsWith(u"Linux  ("_s))
      << values.operatingSystem.toStdString();
  EXPECT_TRUE(values.operatingSystem.endsWith(u')'));
  EXPECT_TRUE(values.physicalMemory.endsWith(u" KB"_s));
  EXPECT_GT(values.physicalMemory.size(), 3);
  EXPECT_TRUE(values.memoryInUse.endsWith(u" %"_s));
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_TRUE(values.processorType.contains(u"  Rev. "_s)) << values.processorType.toStdString();
  // The comma comes from the Hungarian locale passed to ReadAboutValues.
  EXPECT_TRUE(values.processorSpeed.contains(u',') && values.processorSpeed.endsWith(u" MHz"_s))
      << values.processorSpeed.toStdString();
#endif
}

TEST(AboutPictureTest, LiesBesideTheProgramWithATransparentBackground) {
  const QImage picture(QStringLiteral(KX_ABOUT_PICTURE));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(128, 128));
  EXPECT_TRUE(picture.hasAlphaChannel());
  // The corner pixel must be fully transparent and a pixel inside the drawing fully opaque.
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(64, 80)), 255);
}

}  // namespace
}  // namespace kx
