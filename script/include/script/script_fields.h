// One packet field between a script value and a byte buffer, by type code.
// Shared by GXPacket.Write/Read and the schema writer.
#pragma once
extern "C" {
#include <lua.h>
}
#include <string_view>

#include "packets/byte_buffer.h"

// Longest texts a read takes: ACHAR bytes, WCHAR units.
constexpr lua_Integer kMaxTextReadBytes = 4096;
constexpr lua_Integer kMaxTextReadUnits = 4095;

// Name of a type code (the GXPacket constant and schema type name).
const char* FieldTypeName(int code);
// The type code of a schema type name, -1 when it is not one (case matters).
int FieldTypeFromName(std::string_view name);
// Appends the value at stack `index` as a field of type `code` with length n.
// GAMECODE and TIME need a table; anything unknown writes nothing.
void WriteScriptField(lua_State* L, CByteBuffer& buffer, int code, lua_Integer n, int index);
// Reads one field and pushes it; returns the number of values pushed (0 when
// the field lies beyond the data, n is out of range or the code is unknown).
int PushScriptField(lua_State* L, CByteBuffer& buffer, int code, lua_Integer n);
