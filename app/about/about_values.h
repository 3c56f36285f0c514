#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace kx {

// The five values the about box shows about the computer, as texts.
struct TAboutValues {
  QString operatingSystem;  // "Linux  (6.1.0-28-amd64)"
  QString processorType;    // model name, "  Rev. ", stepping
  QString processorSpeed;   // "2100,00 MHz"
  QString physicalMemory;   // "16 314 512 KB"
  QString memoryInUse;      // "42 %"
};

// "%f MHz": two decimals with the locale's decimal separator and no thousands separator.
QString ProcessorSpeedText(double megahertz, const QLocale& locale = QLocale());
// "#,### KB": whole kilobytes with the locale's thousands separator (no digit for zero),
// a space and KB.
QString PhysicalMemoryText(uint64_t kilobytes, const QLocale& locale = QLocale());
// "%d %%": the number, a space and a percent sign.
QString MemoryInUseText(int percent);

// Reads the values of this computer. Takes half a second (the processor's clock is
// measured); a value that cannot be read is empty.
TAboutValues ReadAboutValues(const QLocale& locale = QLocale());

}  // namespace kx
