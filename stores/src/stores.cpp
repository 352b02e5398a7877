// Byte layout and reading rules of "config.db" and the stores keystream.
#include "stores/stores.h"

#include <algorithm>
#include <cstring>
#include "stores/stores_key.h"
#include "resources/zh_crypt.h"

namespace {

// Reads fields front to back and refuses any field that would run past the
// end; once one field is refused, every later one is refused too.
class BoundedReader {
 public:
  explicit BoundedReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Take(std::size_t n, const std::uint8_t*& at) {
    if (failed_ || bytes_.size() - pos_ < n) {
      failed_ = true;
      return false;
    }
    at = bytes_.data() + pos_;
    pos_ += n;
    return true;
  }
  bool I32(std::int32_t& out) {
    const std::uint8_t* p = nullptr;
    if (!Take(4, p)) return false;
    out = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24);
    return true;
  }
  // A NUL-terminated UTF-16 field of `units` units, cut to `maxChars`.
  bool Text(std::size_t units, std::size_t maxChars, std::u16string& out) {
    const std::uint8_t* p = nullptr;
    if (!Take(units * 2, p)) return false;
    out.clear();
    for (std::size_t i = 0; i < units && out.size() < maxChars; ++i) {
      char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
      if (c == 0) break;
      out.push_back(c);
    }
    return true;
  }
  std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  auto u = std::uint32_t(v);
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(u >> (8 * i)));
}

// `units` UTF-16 units: the first units-1 characters, a NUL, zero padding.
void PutText(std::vector<std::uint8_t>& out, std::u16string_view text, std::size_t units) {
  std::size_t n = std::min(text.size(), units - 1);
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = i < n ? text[i] : u'\0';
    out.push_back(std::uint8_t(c & 0xFF));
    out.push_back(std::uint8_t(c >> 8));
  }
}

void ReadHistory(BoundedReader& in, std::vector<std::u16string>& history) {
  std::int32_t count = 0;
  if (!in.I32(count)) return;
  // A count that cannot fit in what is left is read as far as the file goes.
  for (std::int32_t i = 0; i < count; ++i) {
    std::u16string name;
    if (!in.Text(13, ConfigStoreData::kMaxNameChars, name)) return;
    if (name.size() > 3) history.push_back(std::move(name));
  }
}

void PutHistory(std::vector<std::uint8_t>& out, const std::vector<std::u16string>& history) {
  PutI32(out, std::int32_t(history.size()));
  for (const auto& name : history) PutText(out, name, 13);
}

}  // namespace

ConfigStoreData ParseConfigStore(std::span<const std::uint8_t> plain) {
  ConfigStoreData d;
  BoundedReader in(plain);
  ReadHistory(in, d.history0);
  ReadHistory(in, d.history1);
  std::int32_t kind = 0, number = 0;
  in.I32(d.savePassword);
  in.I32(d.autoLogin);
  if (in.I32(kind)) d.loginKind = kind & 0xFF;
  in.Text(13, 12, d.accountName);
  in.Text(33, 32, d.passwordDigest);
  in.Text(16, 15, d.lastServer);
  if (in.I32(number)) d.lastServerNumber = number & 0xFF;
  return d;
}

std::vector<std::uint8_t> BuildConfigStore(const ConfigStoreData& d) {
  std::vector<std::uint8_t> out;
  out.reserve(ConfigStoreData::kFixedSize + ConfigStoreData::kNameBytes * (d.history0.size() + d.history1.size()));
  PutHistory(out, d.history0);
  PutHistory(out, d.history1);
  PutI32(out, d.savePassword);
  PutI32(out, d.autoLogin);
  PutI32(out, d.loginKind);
  PutText(out, d.accountName, 13);
  PutText(out, d.passwordDigest, 33);
  PutText(out, d.lastServer, 16);
  PutI32(out, d.lastServerNumber);
  return out;
}

void ApplyStoresCipher(std::span<std::uint8_t> bytes) {
  std::uint8_t state[258] = {};
  CZHCrypt crypt;
  const auto& key = StoresKey();
  crypt.SetKey(state, key.data(), key.size());
  crypt.Crypt(state, bytes.data(), bytes.data(), bytes.size());
}
