// A packet body as the record shows it with --dump: hexadecimal lines of
// 16 bytes with their offset, then every run of text-like UTF-16 units
// (two or more, ending at a zero unit or the end) decoded as UTF-8:
//     hex 0000  60 4f 7d 59 00 00                                 `O}Y..
//     text @0 "你好"
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> DumpBody(const std::vector<std::uint8_t>& body);
