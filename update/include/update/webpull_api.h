// The download library, opened at run time from the install folder so that
// the updater can replace it ("Webpull.dll").
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "webpull/webpull.h"

namespace update {

struct WebpullApi {
  PFN_HTTP_Task_Open Open = nullptr;
  PFN_HTTP_Task_Init Init = nullptr;
  PFN_HTTP_SetErrorCB SetErrorCB = nullptr;
  // Optional: a library without it keeps its own low-speed defaults.
  PFN_HTTP_Task_SetLowSpeed SetLowSpeed = nullptr;
  PFN_HTTP_Task_Execute Execute = nullptr;
  PFN_HTTP_Task_GetTotalFileSize GetTotalFileSize = nullptr;
  PFN_HTTP_Task_GetTotalHaveFileSize GetTotalHaveFileSize = nullptr;
  PFN_HTTP_Task_GetStatus GetStatus = nullptr;
  PFN_HTTP_Task_GetTimeLeft GetTimeLeft = nullptr;
  PFN_HTTP_Task_GetTimeRuned GetTimeRuned = nullptr;
  PFN_HTTP_Task_GetDownloadRate GetDownloadRate = nullptr;
  PFN_HTTP_Task_Release Release = nullptr;
  PFN_HTTP_Task_Close Close = nullptr;
  // Added in later versions of the library: null when the loaded one lacks
  // them, and the updater goes on without (polling for completion, whole
  // lists every pass, no rate cap, syncing each file as it is installed).
  PFN_HTTP_SetDoneCB SetDoneCB = nullptr;
  PFN_HTTP_Task_SetCondition SetCondition = nullptr;
  PFN_HTTP_Task_GetAnswerField GetAnswerField = nullptr;
  PFN_HTTP_Task_SetMaxRate SetMaxRate = nullptr;
  PFN_HTTP_Task_SetSync SetSync = nullptr;

  // Opens the library and resolves every function; null (and `error` set)
  // when the file cannot be loaded or lacks one of the first version's. The library stays
  // loaded until the process ends: its workers may still be running.
  static std::unique_ptr<WebpullApi> Load(const std::filesystem::path& library, std::string* error);
};

}  // namespace update
