// The two local stores of the program folder, both enciphered whole with
// CZHCrypt under the stores key:
//   "info.db"   the 44-byte options record;
//   "config.db" the account histories, the two login check boxes, the last
//               login and the last login server.
// Files are replaced atomically (temporary file, then rename), so a crash
// never leaves a half-written store. Readers never look past a file's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>
#include "stores/options_record.h"

// Content of "config.db" (plain layout: count A, history0, count B,
// history1, savePassword, autoLogin, loginKind, accountName, passwordDigest,
// lastServer, lastServerNumber; 148 bytes plus 26 per account).
struct ConfigStoreData {
  static constexpr std::size_t kFixedSize = 148;
  static constexpr std::size_t kNameBytes = 26;  // 13 UTF-16 units
  static constexpr std::size_t kMaxNameChars = 12;

  std::vector<std::u16string> history0;  // accounts of loginKind 0
  std::vector<std::u16string> history1;  // accounts of any other kind
  std::int32_t savePassword = 0;
  std::int32_t autoLogin = 0;
  std::int32_t loginKind = 0;         // stored as 32 bits, read back as its low byte
  std::u16string accountName;         // at most 12 units
  std::u16string passwordDigest;      // at most 32 units
  std::u16string lastServer;          // at most 15 units
  std::int32_t lastServerNumber = 0;  // stored as 32 bits, read back as its low byte

  bool operator==(const ConfigStoreData&) const = default;
};

// Plain (deciphered) bytes <-> record. Parsing applies the reading rules:
// names of 3 characters or fewer are dropped, loginKind and lastServerNumber
// keep their low byte, and a buffer too short for its counts is read only as
// far as it goes; every field from the first one that does not fit is empty.
ConfigStoreData ParseConfigStore(std::span<const std::uint8_t> plain);
std::vector<std::uint8_t> BuildConfigStore(const ConfigStoreData& data);

// Applies the stores keystream (a fresh RC4 state keyed with the stores key)
// to the whole buffer; enciphering and deciphering are the same operation.
void ApplyStoresCipher(std::span<std::uint8_t> bytes);

enum class StoreRead {
  Read,              // the file was read
  Empty,             // the file was empty (or created empty); nothing changed
  OldLayoutDeleted,  // length 6 more than a multiple of 26: deleted unread
  Unavailable,       // the file could not be opened or created
};

// "config.db" at `file` (native path). A missing file is created empty.
StoreRead ReadConfigStoreFile(const std::filesystem::path& file, ConfigStoreData& out);
bool WriteConfigStoreFile(const std::filesystem::path& file, const ConfigStoreData& data);

// "info.db" at `file`: on Read the options are zeroed, the file's first 44
// bytes (fewer when shorter) copied in, and a width or height below 1
// becomes 1024 or 724. Empty: the options keep their values.
StoreRead ReadOptionsStoreFile(const std::filesystem::path& file, OptionsData& options);
bool WriteOptionsStoreFile(const std::filesystem::path& file, const OptionsData& options);

// The stores of the program folder.
std::filesystem::path ConfigStorePath();
std::filesystem::path OptionsStorePath();
