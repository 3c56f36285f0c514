/*
 * Formats the about box's computer values and reads them from the operating-system layer. Each
 * field is filled independently. A speed that cannot be measured leaves its field empty, and a
 * total memory of zero leaves both memory fields empty.
 */
#include "app/about/about_values.h"

#include "platform/os/system_info.h"

namespace kx {

QString ProcessorSpeedText(double megahertz, const QLocale& locale) {
  QLocale plain = locale;
  // Grouping is switched off: 2394.4567 in a Hungarian locale becomes 2394,46.
  plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
  return plain.toString(megahertz, 'f', 2) + QStringLiteral(" MHz");
}

QString PhysicalMemoryText(uint64_t kilobytes, const QLocale& locale) {
  QLocale grouped = locale;
  grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
  // Zero kilobytes give no digits, so the text is just " KB".
  const QString digits = kilobytes == 0 ? QString() : grouped.toString(qulonglong{kilobytes});
  return digits + QStringLiteral(" KB");
}

QString MemoryInUseText(int percent) {
  return QString::number(percent) + QStringLiteral(" %");
}

TAboutValues ReadAboutValues(const QLocale& locale) {
  TAboutValues values;
  values.operatingSystem = QString::fromStdString(os::OperatingSystemText());
  values.processorType = QString::fromStdString(os::ProcessorTypeText());
  if (const auto speed = os::MeasureProcessorSpeedMHz()) {
    values.processorSpeed = ProcessorSpeedText(*speed, locale);
  }
  const os::TMemoryStatus memory = os::MemoryStatus();
  if (memory.totalBytes > 0) {
    // Bytes are turned into whole kilobytes by truncation: 1536 bytes give 1.
    values.physicalMemory = PhysicalMemoryText(memory.totalBytes / 1024, locale);
    values.memoryInUse = MemoryInUseText(memory.loadPercent);
  }
  return values;
}

}  // namespace kx
