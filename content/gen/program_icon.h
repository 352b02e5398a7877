// The program's icon, drawn by contentgen.
#pragma once
#include <QString>

// The PNG sizes of the icon: the hicolor theme's sizes from 16 to 256.
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes FOLDER/NAME.svg and FOLDER/NAME-<size>.png for every size above.
bool WriteProgramIcon(const QString& folder, const QString& name);
