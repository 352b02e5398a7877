// The web view module (libgxwebview.so), shared by the client and the
// updater. The web engine is linked into that module only: linking it into a
// program would make the dynamic loader map and relocate the engine's ~90
// libraries on every start, and start a GL context, Mesa's renderer threads
// and the engine on every run with a display, whether a page is ever shown.
#pragma once
#include <cstdint>

class QString;
class QWidget;

extern "C" {
// A web view, child of `parent`, navigated to `url`; when the page cannot
// be loaded it shows `unreachableHtml` instead of the engine's error page.
using GxCreateWebViewFn = QWidget* (*)(QWidget* parent, const QString& url, const QString& unreachableHtml);
// True when `widget` is a web view of the module; `url` receives its address.
using GxWebViewUrlFn = bool (*)(const QWidget* widget, QString* url);
// Paints the page's background 0xRRGGBB before (and under) its content;
// false when `widget` is not a web view of the module.
using GxSetWebViewBackgroundFn = bool (*)(QWidget* widget, std::uint32_t rgb);
}

namespace common {

inline constexpr const char* kWebViewModuleFile = "libgxwebview.so";
inline constexpr const char* kCreateWebViewSymbol = "GxCreateWebView";
inline constexpr const char* kWebViewUrlSymbol = "GxWebViewUrl";
inline constexpr const char* kSetWebViewBackgroundSymbol = "GxSetWebViewBackground";

struct WebViewModule {
  GxCreateWebViewFn create = nullptr;
  GxWebViewUrlFn url = nullptr;
  // Null in a module older than this function (an updater may be newer
  // than the module installed beside it): the page keeps the engine's white.
  GxSetWebViewBackgroundFn setBackground = nullptr;
  bool Usable() const { return create && url; }
};

// True when the module's file is beside the program file; it is not opened.
bool WebViewModuleInstalled();
// The module beside the program file (a test's or the installed program's,
// never one the library search path or the current folder names), opened
// once per process. When it cannot be opened, or lacks a function it must
// have, every function is null and one line naming `program` and the reason goes to the
// debug output.
const WebViewModule& OpenWebViewModule(const char* program);
// The module if this process opened it, else null functions: never opens it.
const WebViewModule& OpenedWebViewModule();

}  // namespace common
