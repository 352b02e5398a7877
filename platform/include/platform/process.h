// Starting programs and opening documents.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Where the shell finds `program`: a path with a folder in it as it stands;
// a bare name ("true") in the current folder, then in the program folder,
// then in each folder of PATH (executable files only there). Empty when
// it is nowhere.
std::filesystem::path FindProgram(const std::filesystem::path& program);

// "Start through the shell": runs `program` (found by FindProgram) with `parameters` split by the
// command-line rules, working folder `folder` (empty: the program's folder).
// Returns the shell's result: above 32 on success (42), below 32 on failure
// (2 file not found, 5 access denied or not executable, 31 not a program).
// `processId` receives the child's id when not null; the caller then waits
// for it with WaitForProcess. Other children are reaped when they end.
int ShellStart(const std::filesystem::path& program, std::u16string_view parameters,
               const std::filesystem::path& folder = {}, int* processId = nullptr);

// Opens a document or web address: runs the program named by GX_OPEN_COMMAND
// (default xdg-open) with the address as its only argument. Same results.
int ShellOpen(std::u16string_view address);

// Waits for a child started by ShellStart; returns its exit code, 128 + the
// signal for a child ended by one, or -1.
int WaitForProcess(int processId);

// The command line this process was started with, without the program name,
// rebuilt from argv with JoinCommandLine.
std::u16string CommandLineAfterProgram(int argc, char** argv);

}  // namespace platform
