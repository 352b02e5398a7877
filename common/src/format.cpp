// printf-style formatting with the platform's rules: "l" is 32 bits, "I64"
// and "ll" 64, "I" pointer-sized; in the wide form %s/%c take wide text and
// %S/%C narrow, in the narrow form the reverse; "h" always means narrow and
// "l"/"w" wide for s and c. %n writes nothing. Output stops at 4095 units.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t kLimit = 4095;

// The integer width a size prefix names, which decides the type Convert pulls from the argument
// list. Long32 has no case of its own there and reads an int through the default branch, so "%ld"
// takes 32 bits even where the host's long has 64.
enum class Size { Default, Char, Short, Long32, Long64, Pointer };

// What stands between the % and the conversion letter. In width and precision -1 means not given,
// which differs from 0: "%.0s" prints no text, "%s" all of it.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  bool wideText = false;  // set when the size names the text width (h, l, w)
  bool narrowText = false;
  bool leftAlign = false;
};

// The first snprintf only measures; the second fills a buffer with one extra place for the
// terminator, which is then dropped. `value` must have the type that `spec` names.
std::string RunPrintf(const std::string& spec, auto value) {
  int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), spec.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Writes the parsed parts back as a host format: flag "-", width 8, length "ll" and 'd' give
// "%-8lld".
std::string NumberSpec(const Spec& s, const char* length, char conversion) {
  std::string spec = "%" + s.flags;
  if (s.width >= 0) spec += std::to_string(s.width);
  if (s.precision >= 0) spec += "." + std::to_string(s.precision);
  spec += length;
  spec += conversion;
  return spec;
}

// Builds one result in out_, which is not cleared between runs, so each call needs a new object.
// The size of Ch tells the wide form from the narrow.
template <class Ch>
class Formatter {
 public:
  using String = std::basic_string<Ch>;

  // The list is passed by pointer so that ParseSpec and Convert advance the same one: a starred
  // width is taken first, then a starred precision, then the value.
  String Run(const Ch* format, va_list* args) {
    if (!format) return out_;
    const Ch* p = format;
    // Tested only between pieces, so a single conversion can overshoot the limit; the resize after
    // the loop cuts it back.
    while (*p && out_.size() < kLimit) {
      if (*p != Ch('%')) {
        out_ += *p++;
        continue;
      }
      ++p;
      if (*p == Ch('%')) {
        out_ += *p++;
        continue;
      }
      Spec spec;
      p = ParseSpec(p, spec, args);
      // The format ended inside a conversion: "50%" gives "50". Stopping here also keeps p from
      // stepping over the terminator.
      if (!*p) break;
      Convert(static_cast<char>(*p++), spec, args);
    }
    if (out_.size() > kLimit) out_.resize(kLimit);
    return out_;
  }

 private:
  static bool IsDigit(Ch c) { return c >= Ch('0') && c <= Ch('9'); }

  static int ReadNumber(const Ch*& p) {
    int n = 0;
    // Clamped at each digit, so a long run of digits cannot overflow the int. No digits give 0,
    // which makes "%.f" mean precision 0.
    for (; IsDigit(*p); ++p) n = std::min(n * 10 + static_cast<int>(*p - Ch('0')), static_cast<int>(kLimit));
    return n;
  }

  const Ch* ParseSpec(const Ch* p, Spec& spec, va_list* args) {
    // Zeros are used up here as flags before the width is read: "%08d" gives flag "0" and width 8.
    for (;; ++p) {
      if (*p == Ch('-')) {
        spec.leftAlign = true;
      } else if (*p == Ch('+') || *p == Ch(' ') || *p == Ch('#') || *p == Ch('0')) {
      } else {
        break;
      }
      spec.flags += static_cast<char>(*p);
    }
    if (*p == Ch('*')) {
      ++p;
      int w = va_arg(*args, int);
      // A negative starred width means left-aligned in its magnitude: -6 acts like "%-6".
      if (w < 0) {
        spec.leftAlign = true;
        spec.flags += '-';
        w = w == -w ? 0 : -w;
      }
      spec.width = std::min(w, static_cast<int>(kLimit));
    } else if (IsDigit(*p)) {
      spec.width = ReadNumber(p);
    }
    if (*p == Ch('.')) {
      ++p;
      if (*p == Ch('*')) {
        ++p;
        int prec = va_arg(*args, int);
        // A negative starred precision counts as not given.
        spec.precision = prec < 0 ? -1 : std::min(prec, static_cast<int>(kLimit));
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    // The conversion letter is not known yet, so the prefix is recorded for both uses: "%hs" looks
    // at narrowText, "%hd" at size.
    if (*p == Ch('h')) {
      ++p;
      spec.narrowText = true;
      spec.size = Size::Short;
      if (*p == Ch('h')) ++p, spec.size = Size::Char;
    } else if (*p == Ch('l')) {
      ++p;
      spec.wideText = true;
      spec.size = Size::Long32;
      if (*p == Ch('l')) ++p, spec.size = Size::Long64;
    } else if (*p == Ch('w')) {
      ++p;
      spec.wideText = true;
    } else if (*p == Ch('L')) {
      ++p;  // long double is double on the platform
    } else if (*p == Ch('q') || *p == Ch('j')) {
      ++p;
      spec.size = Size::Long64;
    } else if (*p == Ch('z') || *p == Ch('t')) {
      ++p;
      spec.size = Size::Pointer;
    } else if (*p == Ch('I')) {
      ++p;
      // p[1] is read only when p[0] matched, so the test cannot run past the terminator.
      if (p[0] == Ch('6') && p[1] == Ch('4')) {
        p += 2;
        spec.size = Size::Long64;
      } else if (p[0] == Ch('3') && p[1] == Ch('2')) {
        p += 2;
        spec.size = Size::Long32;
      } else {
        spec.size = Size::Pointer;
      }
    }
    return p;
  }

  void AppendAscii(const std::string& text) {
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wide
    // unit.
    for (char c : text) out_ += static_cast<Ch>(static_cast<unsigned char>(c));
  }

  // Fills with spaces, whatever the flags, and never shortens: "abc" in width 5 gets two spaces.
  // The width counts units of the converted text.
  void Pad(const String& text, const Spec& spec) {
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t fill = text.size() < width ? width - text.size() : 0;
    if (!spec.leftAlign) out_.append(fill, Ch(' '));
    out_ += text;
    if (spec.leftAlign) out_.append(fill, Ch(' '));
  }

  // Text of the other width, converted through the ANSI code page.
  static String FromNarrow(std::string_view narrow) {
    // The branch must be constexpr: the conversion of the other width returns a different string
    // type and would not compile here.
    if constexpr (sizeof(Ch) == 1) {
      return String(narrow);
    } else {
      return platform::AnsiToWideLossy(narrow);
    }
  }
  static String FromWide(std::u16string_view wide) {
    if constexpr (sizeof(Ch) == 1) {
      return platform::WideToAnsiLossy(wide);
    } else {
      return String(wide);
    }
  }

  // Whether s or c takes wide text in this conversion.
  static bool TakesWide(char conversion, const Spec& spec) {
    if (spec.narrowText) return false;
    if (spec.wideText) return true;
    bool upper = conversion == 'S' || conversion == 'C';
    // For the wide form 's' gives true and 'S' false; for the narrow form the results swap.
    return (sizeof(Ch) == 2) != upper;
  }

  // Each known conversion takes one argument and an unknown one takes none; later conversions
  // depend on that to stay in step with the list.
  void Convert(char conversion, const Spec& spec, va_list* args) {
    switch (conversion) {
      case 'd':
      case 'i': {
        long long v;
        // Variadic calls promote char and short to int, so these are read as int and then cut:
        // "%hhd" of 200 prints -56.
        switch (spec.size) {
          case Size::Char:
            v = static_cast<signed char>(va_arg(*args, int));  // NOLINT(bugprone-signed-char-misuse): %hhd is signed
            break;
          case Size::Short:
            v = static_cast<short>(va_arg(*args, int));
            break;
          case Size::Long64:
            v = va_arg(*args, long long);
            break;
          case Size::Pointer:
            v = static_cast<long long>(va_arg(*args, std::ptrdiff_t));
            break;
          default:
            v = va_arg(*args, int);
            break;
        }
        // Every size has been widened to long long, so one "ll" format serves them all.
        AppendAscii(RunPrintf(NumberSpec(spec, "ll", conversion), v));
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        // Read as unsigned before widening, so "%x" of -1 prints ffffffff and not sixteen digits.
        unsigned long long v;
        switch (spec.size) {
          case Size::Char:
            v = static_cast<unsigned char>(va_arg(*args, unsigned));
            break;
          case Size::Short:
            v = static_cast<unsigned short>(va_arg(*args, unsigned));
            break;
          case Size::Long64:
            v = va_arg(*args, unsigned long long);
            break;
          // std::size_t and unsigned long long are one type on some hosts only.
          // NOLINTNEXTLINE(bugprone-branch-clone)
          case Size::Pointer:
            v = va_arg(*args, std::size_t);
            break;
          default:
            v = va_arg(*args, unsigned);
            break;
        }
        AppendAscii(RunPrintf(NumberSpec(spec, "ll", conversion), v));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        AppendAscii(RunPrintf(NumberSpec(spec, "", conversion), va_arg(*args, double)));
        break;
      case 'p': {
        // Upper-case hex digits, zero-filled to the pointer's width, no prefix.
        Spec pointer;
        // The digits get a Spec of their own; the caller's width applies later, in Pad. With
        // 8-byte pointers "%20p" gives four spaces and sixteen digits.
        pointer.flags = "0";
        pointer.width = static_cast<int>(sizeof(void*) * 2);
        std::string digits =
            RunPrintf(NumberSpec(pointer, "ll", 'X'),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(*args, void*))));
        String text;
        for (char c : digits) text += static_cast<Ch>(c);
        Pad(text, spec);
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(*args, int);
        String text;
        if (TakesWide(conversion, spec)) {
          // Passed on as a view of length one, so a zero character is not mistaken for the end of
          // the text.
          char16_t c = static_cast<char16_t>(v);
          text = FromWide(std::u16string_view(&c, 1));
        } else {
          char c = static_cast<char>(v);
          text = FromNarrow(std::string_view(&c, 1));
        }
        Pad(text, spec);
        break;
      }
      case 's':
      case 'S': {
        String text;
        if (TakesWide(conversion, spec)) {
          const char16_t* s = va_arg(*args, const char16_t*);
          text = s ? FromWide(s) : FromNarrow("(null)");
        } else {
          const char* s = va_arg(*args, const char*);
          text = FromNarrow(s ? s : "(null)");
        }
        // Cuts after conversion, so the precision counts output units, and the argument must be
        // zero-terminated even when a precision is given.
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
          text.resize(static_cast<std::size_t>(spec.precision));
        Pad(text, spec);
        break;
      }
      case 'n':
        (void)va_arg(*args, void*);  // never written: a format must not store through a pointer
        break;
      default:
        // "%5y" prints just "y": flags and width are dropped.
        out_ += static_cast<Ch>(conversion);  // unknown: the character stands as it is
        break;
    }
  }

  String out_;
};

}  // namespace

std::u16string common::FormatWV(const char16_t* format, va_list args) {
  // Working on a copy leaves the caller's list where it was. It also gives Run a true va_list to
  // point to: where the type is an array, the parameter has decayed to a pointer and its address
  // would have the wrong type.
  va_list copy;
  va_copy(copy, args);
  std::u16string out = Formatter<char16_t>().Run(format, &copy);
  va_end(copy);
  return out;
}

std::string common::FormatAV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  std::string out = Formatter<char>().Run(format, &copy);
  va_end(copy);
  return out;
}

std::u16string FormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = common::FormatWV(format, args);
  va_end(args);
  return out;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = common::FormatAV(format, args);
  va_end(args);
  return out;
}
