/*
 * Switches scripts to development mode for as long as the object lives and shows their errors in a
 * panel over the picture. The constructor turns on the content folder, tracebacks and message
 * echo, and the destructor turns them off in reverse order. OnKey only notes a reload, which the
 * owner collects through TakeReload. DrawPanel gets its text from PanelLines, which compares the
 * running error serial with the one kept at the last dismissal.
 */
#include "hall/dev_tools.h"

#include <algorithm>
#include <memory>

#include "core/dev_mode.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "script/content_folder.h"
#include "script/script_errors.h"
#include "spritekern/engine.h"
#include "spritekern/log_manager.h"

namespace {

constexpr std::uint32_t kPanelColour = 0xE0301010;
constexpr std::uint32_t kFrameColour = 0xFFFF6060;
constexpr std::uint32_t kTitleColour = 0xFFFFD060;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
constexpr int kTextSize = 13;
constexpr float kLineHeight = 18.0f;

// A drive letter is enough: "C:data" counts as absolute, "data" does not.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() > 1 && path[1] == ':');
}

}  // namespace

CDevTools::CDevTools() {
  const std::string shown = core::DevContentFolder();
  // The two parts are joined without a separator, so the program folder has to end with one.
  const std::string folder = IsAbsolute(shown) ? shown : platform::ProgramFolderAnsi() + shown;
  SetContentFolder(std::make_shared<CContentFolder>(folder, shown));
  SetScriptTracebacks(true);
  CGXLogManager::GetSingletonPtr()->SetScriptMessageEcho(true);
  // Errors recorded before this point do not open the panel.
  Dismiss();
}

CDevTools::~CDevTools() {
  CGXLogManager::GetSingletonPtr()->SetScriptMessageEcho(false);
  SetScriptTracebacks(false);
  SetContentFolder(nullptr);
}

// The dismiss key is used up only while the panel is shown; otherwise false lets it go on to
// others.
bool CDevTools::OnKey(const EngineEvent& event) {
  if (event.kind != ENGINE_EVENT_KEY || event.key.pressed != 1) return false;
  if (event.key.keyCode == kReloadKey) {
    RequestReload();
    return true;
  }
  if (event.key.keyCode == kDismissKey && PanelShown()) {
    Dismiss();
    return true;
  }
  return false;
}

// Reading clears the request, so several presses before one call lead to a single reload.
bool CDevTools::TakeReload() {
  const bool requested = reloadRequested_;
  reloadRequested_ = false;
  return requested;
}

void CDevTools::Dismiss() {
  ClearRecentScriptErrors();
  // Taken after the clearing, so the panel stays hidden until the serial moves again.
  dismissedAt_ = ScriptErrorSerial();
}

std::vector<std::string> CDevTools::PanelLines() const {
  if (ScriptErrorSerial() == dismissedAt_) return {};
  // One entry per error, with its count and its call stack; the first error
  // since the reload or the last dismissal stays on top, the newest follow.
  std::vector<std::vector<std::string>> entries;
  for (const ScriptError& error : RecentScriptErrors()) {
    std::vector<std::string>& entry = entries.emplace_back();
    entry.push_back(FormatScriptError(error) + (error.count > 1 ? "  (x" + std::to_string(error.count) + ")" : ""));
    if (!error.stack.empty()) entry.push_back("    stack: " + error.stack);
  }
  std::vector<std::string> lines;
  // The serial can differ while the list is empty, and front() below needs an entry.
  if (entries.empty()) return lines;
  // The min keeps the unsigned subtraction from wrapping when the first entry alone exceeds the
  // limit.
  std::size_t room = kPanelLines - std::min(kPanelLines, entries.front().size());
  // Walks back from the newest entry and stops at the first that does not fit. With room for 5
  // lines and later entries of 2 lines each, the last two are taken. Entry 0 is never reached, so
  // it is not shown twice.
  std::size_t from = entries.size();
  while (from > 1 && entries[from - 1].size() <= room) room -= entries[--from].size();
  lines = entries.front();
  for (std::size_t k = from; k < entries.size(); ++k) lines.insert(lines.end(), entries[k].begin(), entries[k].end());
  return lines;
}

namespace {

// Pieces of a line that fit `columns` (a CJK character takes two), so a
// long message wraps inside the panel.
std::vector<std::u16string> Wrap(const std::u16string& text, int columns) {
  std::vector<std::u16string> pieces;
  std::u16string piece;
  int used = 0;
  for (char16_t c : text) {
    const int width = c >= 0x1100 ? 2 : 1;
    // With 20 columns, ten CJK characters fill a piece; the eleventh starts the next one after the
    // indent, at 4 + 2 = 6 columns used.
    if (used + width > columns && !piece.empty()) {
      pieces.push_back(std::move(piece));
      piece = u"    ";
      used = 4;
    }
    piece.push_back(c);
    used += width;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace

void CDevTools::DrawPanel(IGXEngine& engine) const {
  // Text starts 32 pixels from either edge, hence 64, at 7 pixels a column: a width of 1024 gives
  // 960 / 7 = 137 columns.
  const int columns = std::max(20, (engine.Width() - 64) / 7);
  std::vector<std::u16string> lines;
  for (const std::string& line : PanelLines())
    for (auto& piece : Wrap(platform::AnsiToWideLossy(line), columns)) lines.push_back(std::move(piece));
  if (lines.empty()) return;
  const float width = float(engine.Width()) - 40.0f;
  // Three lines give 40 + 54 = 94, so the box ends at 114. The text starts at 52 and ends at 106,
  // leaving 8 pixels below.
  const float height = 40.0f + kLineHeight * float(lines.size());
  const CGXRect box(20.0f, 20.0f, 20.0f + width, 20.0f + height);
  engine.FillRect(box, kPanelColour);
  engine.DrawRect(box, kFrameColour);
  engine.DrawText(u"脚本错误（Esc 关闭，F5 重新载入）", 32.0f, 28.0f, 15, kTitleColour);
  float y = 52.0f;
  for (const std::u16string& line : lines) {
    engine.DrawText(line, 32.0f, y, kTextSize, kTextColour);
    y += kLineHeight;
  }
}
