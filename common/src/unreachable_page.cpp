/*
 * Builds the whole page as one string with its styles inline, so showing it needs no other
 * resource. The colours go through Css and the address through EscapeHtml before they are joined
 * in.
 */
#include "common/unreachable_page.h"

#include <cstdio>

namespace common {
namespace {

// Works byte by byte, which leaves UTF-8 intact: the bytes of its longer sequences never equal an
// ASCII character.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Css(std::uint32_t rgb) {
  // Room for '#', six digits and the terminator; the mask below keeps the number to six digits.
  // 0x1A2B gives "#001a2b".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06x", unsigned(rgb & 0xffffffu));
  return buffer;
}

}  // namespace

std::string UnreachablePageHtml(const std::string& address, std::uint32_t background, std::uint32_t text) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>网页无法打开</title><style>"
         "html,body{margin:0;height:100%;overflow:hidden;background:" +
         Css(background) + ";color:" + Css(text) +
         ";font-size:13px;font-family:sans-serif}"
         "div{padding:12px 16px}b{font-size:15px}p{margin:6px 0;word-break:break-all}"
         "</style></head><body><div><b>网页无法打开</b><p>地址：" +
         EscapeHtml(address) + "</p><p>请检查网络连接，稍后再试。</p></div></body></html>";
}

}  // namespace common
