// Lua 5.1 precompiled chunks: full structural check, the check of their code
// (bytecode_verify.h) and translation between the 4-byte and 8-byte size_t
// layouts. Only little-endian chunks with 4-byte
// int and Instruction and 8-byte double numbers are accepted, which is what
// 32-bit and 64-bit x86/ARM hosts write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace luabc {

inline constexpr std::uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr int kMaxNesting = 200;  // Lua 5.1's LUAI_MAXCCALLS

// Starts with the precompiled-chunk signature (what lua_load treats as binary).
bool IsPrecompiled(std::span<const std::uint8_t> bytes);
// The size_t width a chunk header declares (4 or 8), 0 when the header is
// not one this reader accepts.
int DeclaredSizeT(std::span<const std::uint8_t> bytes);
// The width of this host's size_t.
inline constexpr int kNativeSizeT = int(sizeof(std::size_t));

// Checks the whole chunk, its code included, and writes it with `targetSizeT` (4 or 8) byte
// lengths into `out`. False with a reason in `error` when the chunk is refused;
// `out` is then unchanged.
bool Translate(std::span<const std::uint8_t> chunk, int targetSizeT, std::vector<std::uint8_t>& out,
               std::string* error = nullptr);
// Checks the whole chunk without writing anything.
bool Validate(std::span<const std::uint8_t> chunk, std::string* error = nullptr);

}  // namespace luabc
