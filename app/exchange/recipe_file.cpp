/*
 * Turns a recipe file, or its bytes, into recipe candidates, and writes export files whole.
 * ReadRecipeFile checks the path and reads the bytes, then hands them to ReadRecipeText with the
 * path as the source name. ReadRecipeText checks the size and strips a byte order mark. It then
 * checks the UTF-8 and dispatches on the first non-blank character: JSON goes to ReadJsonLdRecipes
 * and HTML goes to ReadPage. Every reading failure is raised as EExchangeInput with the source
 * name in front. WriteWholeFile writes to a file beside the target and renames it over the target.
 */
#include "app/exchange/recipe_file.h"

#include <unicode/utf8.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "app/exchange/exchange_errors.h"
#include "platform/os/format.h"
#include "platform/os/text.h"

namespace kx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::u16string PathText(const std::filesystem::path& file) {
  return FromUtf8(file.string());
}

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
size_t FirstInvalidUtf8(std::string_view bytes) {
  const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  // U8_NEXT advances i past each sequence, and start keeps where that sequence began, so an
  // ill-formed sequence is reported at its first byte.
  for (int64_t i = 0; i < length;) {
    const int64_t start = i;
    UChar32 ch = 0;
    U8_NEXT(data, i, length, ch);
    if (ch < 0) return static_cast<size_t>(start);
  }
  return std::string_view::npos;
}

char FirstCharacter(std::string_view text) {
  // Text that is empty or holds only this whitespace gives '\0', which the caller reports as an
  // empty file.
  const size_t at = text.find_first_not_of(" \t\r\n\f");
  return at == std::string_view::npos ? '\0' : text[at];
}

std::vector<TRecipeCandidate> ReadPage(std::string_view html, std::u16string_view source,
                                       const THtmlLimits& limits) {
  const std::vector<std::string> blocks = JsonLdBlocks(html, source, limits);
  if (blocks.empty()) {
    throw EExchangeInput(
        Format(u"%s: a weblapon nincs JSON-LD adat (application/ld+json)", {source}));
  }
  std::vector<TRecipeCandidate> recipes;
  std::u16string unreadable;
  // Every block is tried even after one fails. The messages of unreadable blocks are gathered,
  // each led by "; ", and shown only when no block held a recipe. A well-formed Recipe block
  // therefore wins over broken blocks beside it.
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::u16string blockSource = Format(u"%s, %d. JSON-LD blokk", {source, i + 1});
    try {
      for (TRecipeCandidate& candidate : ReadJsonLdRecipes(blocks[i], blockSource)) {
        recipes.push_back(std::move(candidate));
      }
    } catch (const EExchangeInput& error) {
      unreadable += u"; " + error.Message();
    }
  }
  if (recipes.empty()) {
    throw EExchangeInput(
        Format(u"%s: a weblapon nincs recept (schema.org Recipe)%s", {source, unreadable}));
  }
  return recipes;
}

}  // namespace

std::vector<TRecipeCandidate> ReadRecipeText(std::string_view bytes, std::u16string_view source,
                                             const THtmlLimits& htmlLimits) {
  // The size is checked first; kMaxRecipeFileSize >> 20 gives the limit in megabytes, 16 for 16 <<
  // 20 bytes.
  if (bytes.size() > kMaxRecipeFileSize) {
    throw EExchangeInput(Format(u"%s: túl nagy állomány (legfeljebb %d MB olvasható be)",
                                {source, kMaxRecipeFileSize >> 20}));
  }
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  // The byte order mark is already gone, so a reported position counts from the byte after it; bad
  // + 1 makes the position 1-based.
  if (const size_t bad = FirstInvalidUtf8(bytes); bad != std::string_view::npos) {
    throw EExchangeInput(
        Format(u"%s: nem UTF-8 kódolású szöveg (hibás bájt a(z) %d. helyen)", {source, bad + 1}));
  }
  std::vector<TRecipeCandidate> recipes;
  switch (FirstCharacter(bytes)) {
    case '{':
    case '[':
      recipes = ReadJsonLdRecipes(bytes, source);
      break;
    case '<':
      return ReadPage(bytes, source, htmlLimits);
    case '\0':
      throw EExchangeInput(Format(u"%s: üres állomány", {source}));
    default:
      throw EExchangeInput(Format(u"%s: sem JSON, sem HTML (weblap)", {source}));
  }
  if (recipes.empty()) {
    throw EExchangeInput(Format(u"%s: nincs benne recept (schema.org Recipe)", {source}));
  }
  return recipes;
}

std::vector<TRecipeCandidate> ReadRecipeFile(const std::filesystem::path& file,
                                             const THtmlLimits& htmlLimits) {
  const std::u16string source = PathText(file);
  std::error_code error;
  // This is also false when the status cannot be read, so a missing path and an unreadable one get
  // the same message.
  if (!std::filesystem::is_regular_file(file, error)) {
    throw EExchangeInput(Format(u"%s: nincs ilyen állomány", {source}));
  }
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // When the size cannot be read, error stays set and this check is passed over. The buffer below
  // then takes the limit instead, so ReadRecipeText can still reject an oversized file from the
  // bytes read.
  if (!error && size > kMaxRecipeFileSize) {
    throw EExchangeInput(Format(u"%s: túl nagy állomány (legfeljebb %d MB olvasható be)",
                                {source, kMaxRecipeFileSize >> 20}));
  }
  std::ifstream in(file, std::ios::binary);
  // One byte more than the size tells a file that grew since it was measured.
  std::string bytes(static_cast<size_t>(error ? kMaxRecipeFileSize : size) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad() || !in.is_open()) {
    throw EExchangeInput(
        Format(u"%s: nem olvasható (%s)", {source, FromUtf8(std::strerror(errno))}));
  }
  // gcount gives the bytes actually read, and the buffer shrinks to them; only bad() counts as a
  // read failure.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ReadRecipeText(bytes, source, htmlLimits);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view text) {
  // The partial file sits in the target's directory, so the rename stays within it. The process id
  // keeps two processes writing the same target from sharing one partial file.
  const std::filesystem::path partial =
      file.string() + ".kx" + std::to_string(static_cast<long>(::getpid()));
  // Each failure removes the partial file, ignoring errors in doing so, and raises with the
  // target's name.
  const auto fail = [&](const std::u16string& reason) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw EExchangeOutput(Format(u"%s: nem írható (%s)", {PathText(file), reason}));
  };
  {
    // The stream's own scope closes it before the rename, and flush makes write errors show in the
    // state checked next.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) fail(FromUtf8(std::strerror(errno)));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) fail(FromUtf8(std::strerror(errno)));
  }
  std::error_code error;
  // The target is replaced only after a complete write, so any failure leaves the earlier file
  // untouched.
  std::filesystem::rename(partial, file, error);
  if (error) fail(FromUtf8(error.message()));
}

}  // namespace kx
