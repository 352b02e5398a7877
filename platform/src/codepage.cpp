#include "platform/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
// Naming the byte order keeps iconv from adding a byte-order mark and lets its bytes be copied
// straight into char16_t units.
constexpr const char* kWideCode = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kDefaultCodePage = "CP936";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// iconv descriptors keep shift state and are not thread-safe, so every thread
// keeps its own pair. GX_CODEPAGE is read on every call so that a change of
// the variable (tests) takes effect; the descriptors are reopened then.
struct Converters {
  std::string requested;  // GX_CODEPAGE as last seen
  std::string name;       // the code page actually in use
  iconv_t toWide = kNoDescriptor;
  iconv_t fromWide = kNoDescriptor;

  ~Converters() { Close(); }
  void Close() {
    if (toWide != kNoDescriptor) iconv_close(toWide);
    if (fromWide != kNoDescriptor) iconv_close(fromWide);
    toWide = fromWide = kNoDescriptor;
  }
  bool Open(const std::string& codePage) {
    Close();
    toWide = iconv_open(kWideCode, codePage.c_str());
    fromWide = iconv_open(codePage.c_str(), kWideCode);
    if (toWide == kNoDescriptor || fromWide == kNoDescriptor) {
      Close();
      return false;
    }
    name = codePage;
    return true;
  }
  void Refresh() {
    const char* env = std::getenv("GX_CODEPAGE");
    std::string wanted = (env && *env) ? env : kDefaultCodePage;
    if (toWide != kNoDescriptor && wanted == requested) return;
    requested = wanted;
    if (Open(wanted)) return;
    std::fprintf(stderr, "GX_CODEPAGE \"%s\" is not known to iconv; using %s\n", wanted.c_str(), kDefaultCodePage);
    Open(kDefaultCodePage);
  }
};

Converters& ThreadConverters() {
  thread_local Converters converters;
  converters.Refresh();
  return converters;
}

// Runs iconv over the whole input. On a byte sequence it cannot convert,
// `onBad` gets the remaining input and either returns how many bytes to skip
// (after appending its replacement to `out`) or 0 to give up.
template <class OnBad>
bool RunIconv(iconv_t cd, const char* data, std::size_t size, std::string& out, OnBad onBad) {
  if (cd == kNoDescriptor) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(data);
  std::size_t inLeft = size;
  char buffer[1024];
  while (true) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t rc =
        inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft) : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    int err = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any shift state once more, then done.
        outPtr = buffer;
        outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
      }
      continue;
    }
    if (err == E2BIG) continue;
    if (err == EILSEQ || err == EINVAL) {
      std::size_t skip = onBad(in, inLeft, out);
      if (skip == 0 || skip > inLeft) return false;
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    return false;
  }
}

std::u16string BytesToWide(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

// Writes the unit in native byte order, matching kWideCode, so BytesToWide reads it back
// unchanged.
void AppendWideUnit(std::string& out, char16_t unit) {
  char raw[2];
  std::memcpy(raw, &unit, 2);
  out.append(raw, 2);
}

// Expects a code point up to 0x10FFFF that is no surrogate; WideToUtf8 sees to both. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// The reference belongs to the calling thread's converters, and its text changes when a later call
// there reopens them.
const std::string& AnsiCodePage() { return ThreadConverters().name; }

std::optional<std::string> WideToAnsi(std::u16string_view wide) {
  std::string out;
  auto fail = [](const char*, std::size_t, std::string&) -> std::size_t { return 0; };
  if (!RunIconv(ThreadConverters().fromWide, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out, fail))
    return std::nullopt;
  return out;
}

std::optional<std::u16string> AnsiToWide(std::string_view ansi) {
  std::string out;
  auto fail = [](const char*, std::size_t, std::string&) -> std::size_t { return 0; };
  if (!RunIconv(ThreadConverters().toWide, ansi.data(), ansi.size(), out, fail)) return std::nullopt;
  return BytesToWide(out);
}

std::u16string AnsiToWideLossy(std::string_view ansi) {
  std::string out;
  auto replace = [](const char*, std::size_t, std::string& o) -> std::size_t {
    AppendWideUnit(o, u'\uFFFD');
    // Skips one byte, so the byte after a bad lead is tried again as the start of a character.
    return 1;
  };
  RunIconv(ThreadConverters().toWide, ansi.data(), ansi.size(), out, replace);
  return BytesToWide(out);
}

std::string WideToAnsiLossy(std::u16string_view wide, bool* usedDefaultChar) {
  std::string out;
  bool used = false;
  // One default character per UTF-16 unit, as the platform's converter
  // does for code pages without surrogate support: U+1F600 becomes "??".
  auto replace = [&used](const char*, std::size_t size, std::string& o) -> std::size_t {
    o += '?';
    used = true;
    return size < 2 ? size : 2;
  };
  RunIconv(ThreadConverters().fromWide, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out, replace);
  if (usedDefaultChar) *usedDefaultChar = used;
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no byte yields more than one unit.
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    int extra;
    char32_t c;
    // The smallest code point allowed for the sequence length. E0 80 AF decodes to 0x2F, below
    // 0x800, and is refused as overlong.
    char32_t min;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0 && b >= 0xC2) {  // C0 and C1 only start overlong forms
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    int k = 1;
    // Stops at the first byte that is no continuation without consuming it: E2 82 41 gives one
    // U+FFFD and then "A".
    for (; k <= extra && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\uFFFD';
      i += static_cast<std::size_t>(k);  // skip the lead and the continuation bytes seen
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      // Splits the 20 bits left into two surrogates: 0x1F600 leaves 0xF600, giving D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return WideToUtf8(AnsiToWideLossy(ansi)); }

std::string Utf8ToAnsi(std::string_view utf8) { return WideToAnsiLossy(Utf8ToWide(utf8)); }

}  // namespace platform
