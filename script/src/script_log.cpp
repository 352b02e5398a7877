#include "script/script_log.h"

namespace {
IScriptLog* g_log = nullptr;
}

void SetScriptLog(IScriptLog* log) { g_log = log; }
IScriptLog* CurrentScriptLog() { return g_log; }
