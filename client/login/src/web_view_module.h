// The functions of the web view module (libgxwebview.so). The web engine is
// linked into that module only: linking it into the client would start a GL
// context, Mesa's renderer threads and the engine on every run with a
// display, whether a page is ever shown or not.
#pragma once

class QString;
class QWidget;

extern "C" {
// A web view, child of `parent`, navigated to `url`; when the page cannot
// be loaded it shows `unreachableHtml` instead of the engine's error page.
using GxCreateWebViewFn = QWidget* (*)(QWidget* parent, const QString& url, const QString& unreachableHtml);
// True when `widget` is a web view of the module; `url` receives its address.
using GxWebViewUrlFn = bool (*)(const QWidget* widget, QString* url);
}

inline constexpr const char* kWebViewModuleFile = "libgxwebview.so";
inline constexpr const char* kCreateWebViewSymbol = "GxCreateWebView";
inline constexpr const char* kWebViewUrlSymbol = "GxWebViewUrl";
