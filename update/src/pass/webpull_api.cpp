#include "update/webpull_api.h"

#include "platform/dynamic_library.h"

namespace update {

namespace {

// The pointer type is deduced from the slot, so the declared type of a member has to match the
// library's function; the cast cannot check it.
template <typename F>
bool Resolve(void* module, const char* name, F& slot, std::string* error) {
  slot = reinterpret_cast<F>(platform::LibrarySymbol(module, name));
  if (slot == nullptr && error) *error = std::string("missing function ") + name;
  return slot != nullptr;
}

}  // namespace

std::unique_ptr<WebpullApi> WebpullApi::Load(const std::filesystem::path& library, std::string* error) {
  void* module = platform::OpenLibrary(library, error);
  if (module == nullptr) return nullptr;
  auto api = std::make_unique<WebpullApi>();
  const bool complete = Resolve(module, "HTTP_Task_Open", api->Open, error) &&
                        Resolve(module, "HTTP_Task_Init", api->Init, error) &&
                        Resolve(module, "HTTP_SetErrorCB", api->SetErrorCB, error) &&
                        Resolve(module, "HTTP_Task_Execute", api->Execute, error) &&
                        Resolve(module, "HTTP_Task_GetTotalFileSize", api->GetTotalFileSize, error) &&
                        Resolve(module, "HTTP_Task_GetTotalHaveFileSize", api->GetTotalHaveFileSize, error) &&
                        Resolve(module, "HTTP_Task_GetStatus", api->GetStatus, error) &&
                        Resolve(module, "HTTP_Task_GetTimeLeft", api->GetTimeLeft, error) &&
                        Resolve(module, "HTTP_Task_GetTimeRuned", api->GetTimeRuned, error) &&
                        Resolve(module, "HTTP_Task_GetDownloadRate", api->GetDownloadRate, error) &&
                        Resolve(module, "HTTP_Task_Release", api->Release, error) &&
                        Resolve(module, "HTTP_Task_Close", api->Close, error);
  if (!complete) {
    platform::CloseLibrary(module);  // nothing of it has run yet
    return nullptr;
  }
  api->SetLowSpeed =
      reinterpret_cast<PFN_HTTP_Task_SetLowSpeed>(platform::LibrarySymbol(module, "HTTP_Task_SetLowSpeed"));
  Resolve(module, "HTTP_SetDoneCB", api->SetDoneCB, nullptr);
  Resolve(module, "HTTP_Task_SetCondition", api->SetCondition, nullptr);
  Resolve(module, "HTTP_Task_GetAnswerField", api->GetAnswerField, nullptr);
  Resolve(module, "HTTP_Task_SetMaxRate", api->SetMaxRate, nullptr);
  Resolve(module, "HTTP_Task_SetSync", api->SetSync, nullptr);
  return api;
}

}  // namespace update
