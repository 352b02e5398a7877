/*
 * Forwards both forms of the folder query to the platform layer.
 */
#include "common/paths.h"

#include "platform/program_folder.h"

std::u16string ExeFolderW() { return platform::ProgramFolderWide(); }

std::string ExeFolderA() { return platform::ProgramFolderAnsi(); }
