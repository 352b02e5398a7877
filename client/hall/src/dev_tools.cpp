#include "hall/dev_tools.h"

#include <algorithm>
#include <memory>

#include "core/dev_mode.h"
#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "script/content_folder.h"
#include "script/script_errors.h"
#include "spritekern/engine.h"

namespace {

constexpr std::uint32_t kPanelColour = 0xE0301010;
constexpr std::uint32_t kFrameColour = 0xFFFF6060;
constexpr std::uint32_t kTitleColour = 0xFFFFD060;
constexpr std::uint32_t kTextColour = 0xFFFFFFFF;
constexpr int kTextSize = 13;
constexpr float kLineHeight = 18.0f;

bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() > 1 && path[1] == ':');
}

}  // namespace

CDevTools::CDevTools() {
  const std::string shown = DevContentFolder();
  const std::string folder = IsAbsolute(shown) ? shown : platform::ProgramFolderAnsi() + shown;
  SetContentFolder(std::make_shared<CContentFolder>(folder, shown));
  dismissedAt_ = ScriptErrorSerial();
}

CDevTools::~CDevTools() { SetContentFolder(nullptr); }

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

bool CDevTools::TakeReload() {
  const bool requested = reloadRequested_;
  reloadRequested_ = false;
  return requested;
}

void CDevTools::Dismiss() { dismissedAt_ = ScriptErrorSerial(); }

std::vector<std::string> CDevTools::PanelLines() const {
  const std::uint64_t fresh = ScriptErrorSerial() - dismissedAt_;
  if (fresh == 0) return {};
  const std::vector<ScriptError> errors = RecentScriptErrors();
  const std::size_t shown = std::min<std::uint64_t>(fresh, errors.size());
  // A callback failing every frame is one line with its count.
  std::vector<std::string> lines;
  std::string last;
  int repeats = 0;
  auto flush = [&] {
    if (repeats > 0) lines.push_back(repeats > 1 ? last + "  (x" + std::to_string(repeats) + ")" : last);
  };
  for (std::size_t k = errors.size() - shown; k < errors.size(); ++k) {
    std::string line = FormatScriptError(errors[k]);
    if (line == last) {
      ++repeats;
      continue;
    }
    flush();
    last = std::move(line);
    repeats = 1;
  }
  flush();
  if (lines.size() > kPanelLines) lines.erase(lines.begin(), lines.end() - kPanelLines);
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
  const int columns = std::max(20, (engine.Width() - 64) / 7);
  std::vector<std::u16string> lines;
  for (const std::string& line : PanelLines())
    for (auto& piece : Wrap(platform::AnsiToWideLossy(line), columns)) lines.push_back(std::move(piece));
  if (lines.empty()) return;
  const float width = float(engine.Width()) - 40.0f;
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
