// The program folder, with its trailing separator.
#pragma once
#include <string>

std::u16string ExeFolderW();
std::string ExeFolderA();
