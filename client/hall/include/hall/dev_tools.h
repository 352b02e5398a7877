// The hall window's development tools (development mode only): the error
// panel over the hall, the reload key and the content folder.
//
// The panel lists the script errors reported since it was last dismissed
// (file, line, message, the call stack where it was raised), an error
// reported again as one entry with its count; the first error stays on top
// and the newest follow. It stays until Esc dismisses it or a reload
// starts. F5 asks for a reload, which the main window runs at the next
// frame outside any script call. While the tools exist, script errors
// carry their call stack in the log too, and the lines scripts log with
// Spritekern.Log also go to standard error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "spritekern/events.h"

class IGXEngine;

class CDevTools {
 public:
  // F5 and Esc as the engine reports them.
  static constexpr std::uint16_t kReloadKey = 116;
  static constexpr std::uint16_t kDismissKey = 27;
  static constexpr std::size_t kPanelLines = 12;

  // Installs the content folder (local.ini [Dev] Content) for the archives.
  CDevTools();
  // Removes it again.
  ~CDevTools();
  CDevTools(const CDevTools&) = delete;
  CDevTools& operator=(const CDevTools&) = delete;

  // A key event: true when the tools took it (F5 pressed; Esc pressed while
  // the panel shows), so the script does not see it.
  bool OnKey(const EngineEvent& event);
  void RequestReload() { reloadRequested_ = true; }
  // True once per request.
  bool TakeReload();
  // Esc, or a reload starts: the panel forgets the errors shown so far.
  void Dismiss();

  // The panel's lines ("file:line: message"), empty when it is not shown.
  std::vector<std::string> PanelLines() const;
  bool PanelShown() const { return !PanelLines().empty(); }
  // Draws the panel over the frame (after the hall's end-render).
  void DrawPanel(IGXEngine& engine) const;

 private:
  std::uint64_t dismissedAt_ = 0;
  bool reloadRequested_ = false;
};
