// Bytes as an ini file of the program folder: read a key (wide, narrow and
// as a number, with any room), write a key, read it back. A written value
// reads back as the reading rules make of it (blanks trimmed, one pair of
// enclosing quotes removed), another key of the section reads as before,
// and a read never gives more than its room.
//
// Input: [flags u8][section n u8][key n u8][value n u8][other key n u8]
//        [section][key][value][other key][file bytes]
// flags bit 0: the four texts are UTF-16 units (2 bytes each), else bytes
// taken as Latin-1 characters; bits 1-7: the room of the reads.
#include <QStringView>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/work_folder.h"
#include "platform/ini.h"
#include "platform/program_folder.h"

namespace {

std::filesystem::path IniPath() {
  static const std::filesystem::path path = [] {
    platform::OverrideProgramFolderForTesting(FuzzWorkFolder());
    return std::filesystem::path(platform::ProgramFolderUtf8() + "fuzz.ini");
  }();
  return path;
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// What a read gives for a written value.
std::u16string AsRead(std::u16string_view v) {
  while (!v.empty() && Blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && Blank(v.back())) v.remove_suffix(1);
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  while (!a.empty() && Blank(a.front())) a.remove_prefix(1);
  while (!a.empty() && Blank(a.back())) a.remove_suffix(1);
  while (!b.empty() && Blank(b.front())) b.remove_prefix(1);
  while (!b.empty() && Blank(b.back())) b.remove_suffix(1);
  return QStringView(a.data(), qsizetype(a.size()))
             .compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::u16string Text(std::size_t n, bool wide) {
    std::u16string out;
    for (std::size_t i = 0; i < n && at_ < size_; ++i) {
      char16_t c = data_[at_++];
      if (wide) c = char16_t(c | (at_ < size_ ? data_[at_++] : 0) << 8);
      out.push_back(c);
    }
    return out;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(data_) + at_, size_ - at_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& path = IniPath();
  Input in(data, size);
  const std::uint8_t flags = in.Byte();
  const bool wide = flags & 1;
  const std::size_t room = flags >> 1;
  const std::size_t lengths[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
  const std::u16string section = in.Text(lengths[0], wide), key = in.Text(lengths[1], wide),
                       value = in.Text(lengths[2], wide), other = in.Text(lengths[3], wide);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << in.Rest();
  }

  if (platform::ReadIniString(path, section, key, u"", room).size() + 1 > std::max<std::size_t>(room, 1)) std::abort();
  const std::string narrowSection(section.begin(), section.end()), narrowKey(key.begin(), key.end());
  if (platform::ReadIniStringA(path, narrowSection, narrowKey, "", room).size() + 1 > std::max<std::size_t>(room, 1))
    std::abort();
  platform::ReadIniInt(path, section, key, -1);
  const std::u16string otherBefore = platform::ReadIniString(path, section, other, u"-", 1024);

  if (!platform::WriteIniString(path, section, key, value)) return 0;
  if (platform::ReadIniString(path, section, key, u"-", 4096) != AsRead(value).substr(0, 4095)) std::abort();
  if (!SameName(other, key) && platform::ReadIniString(path, section, other, u"-", 1024) != otherBefore) std::abort();
  return 0;
}
