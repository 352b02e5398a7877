// The password box's guard: right-button presses, the context menu, undo,
// redo, cut, copy, paste (keys, middle-button selection paste, dropped text)
// are swallowed; everything else reaches the box.
#pragma once

class QLineEdit;

void InstallPasswordGuard(QLineEdit* edit);
