/*
 * Finds the web view module beside the program, loads it on first demand and hands out its
 * functions. OpenWebViewModule does the loading and publishes the result through an atomic
 * pointer, which OpenedWebViewModule reads without causing a load.
 */
#include "common/web_view_module.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

namespace common {
namespace {

std::filesystem::path ModuleFile() { return platform::ProgramFile().parent_path() / kWebViewModuleFile; }

WebViewModule Open(const char* program) {
  const auto file = ModuleFile();
  std::string error;
  WebViewModule m;
  if (void* library = platform::OpenLibrary(file, &error)) {
    m.create = reinterpret_cast<GxCreateWebViewFn>(platform::LibrarySymbol(library, kCreateWebViewSymbol));
    m.url = reinterpret_cast<GxWebViewUrlFn>(platform::LibrarySymbol(library, kWebViewUrlSymbol));
    // May stay null: Usable does not ask for it.
    m.setBackground =
        reinterpret_cast<GxSetWebViewBackgroundFn>(platform::LibrarySymbol(library, kSetWebViewBackgroundSymbol));
    // Kept open: its views live until the program ends.
    if (!m.Usable()) error = "it lacks one of its functions";
  }
  if (m.Usable()) return m;
  platform::WriteDebugLineUtf8(std::string(program) + ": web pages are not shown: cannot open " + file.string() + " (" +
                               error + ")");
  // Drops a partly filled set, so a module with `create` but no `url` yields neither.
  return {};
}

}  // namespace

bool WebViewModuleInstalled() {
  std::error_code ec;
  // With the error code a failed lookup gives false instead of throwing.
  return std::filesystem::is_regular_file(ModuleFile(), ec);
}

namespace {
std::atomic<const WebViewModule*> opened{nullptr};
}  // namespace

const WebViewModule& OpenWebViewModule(const char* program) {
  // The static runs Open once, even with several threads calling. A failure is kept too, and later
  // values of `program` have no effect.
  static const WebViewModule module = Open(program);
  opened.store(&module);
  return module;
}

const WebViewModule& OpenedWebViewModule() {
  static const WebViewModule none;
  const WebViewModule* module = opened.load();
  return module ? *module : none;
}

}  // namespace common
