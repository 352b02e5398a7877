// The hall window's script holder: the hall's Lua state, the script lists
// that fill it and protected calls into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

struct lua_State;

class CGXGameScript {
 public:
  // `registerTables` puts the client's script tables into a new state.
  explicit CGXGameScript(std::function<void(lua_State*)> registerTables = {});
  virtual ~CGXGameScript();
  CGXGameScript(const CGXGameScript&) = delete;
  CGXGameScript& operator=(const CGXGameScript&) = delete;

  // Runs the scripts a list text names, creating the state first. Each line
  // (".lua" rewritten to ".luac") is read from the engine's archives and run
  // under its own name; a line the archives lack is run as a list file on
  // disk (program folder + line); without an engine lines are skipped. True.
  // Failures are reported (script_errors.h) under `listName` and the line.
  bool RunList(const std::uint8_t* text, std::size_t length, std::string_view listName = "Hall\\Script\\GameWnd.ll");
  // Runs program folder + line for each line of the list file at `path`
  // (narrow Windows-style). False when the file cannot be opened.
  bool RunListFile(std::string_view path);
  // lua_pcall of the function below `nargs` arguments; an error goes to the
  // script log as "Lua error return function ：" + text at level 3 and stays
  // on the stack. Returns lua_pcall's status. Needs the state.
  int ProtectedCall(int nargs, int nresults);

  lua_State* State() const { return L_; }
  // The state, created (and its tables registered) when there is none.
  lua_State* EnsureState();
  void Close();

 private:
  std::function<void(lua_State*)> registerTables_;
  lua_State* L_ = nullptr;
};

// Reports a failed callback's error value: "Lua error return function ："
// and the error line in the log, the error line on standard error.
void LogScriptError(lua_State* L);
