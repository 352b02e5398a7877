#include "hall/player.h"

extern "C" {
#include <lua.h>
}

#include <climits>

#include "common/text.h"
#include "record_text.h"

namespace {

// U8 and I8 differ only when pushed to Lua; an update stores the same low byte for both.
enum class Kind { U8, I8, U16, I32, Text };

// A field has two names because the table and the updates do not always agree. A null updateKey
// makes the field read-only for UpdateByKey.
struct Field {
  const char* tableKey;   // LocalPlayer
  const char* updateKey;  // UpdatePlayer, or null
  std::size_t offset;
  Kind kind;
  std::size_t units = 0;  // texts
};

using P = core::PlayerData;
// "BCondition" in the table is "Condition" in an update. Description is the only text that can be
// updated.
constexpr Field kFields[] = {
    {"SysTimeYear", nullptr, 0, Kind::U16},
    {"SysTimeMonth", nullptr, 2, Kind::U16},
    {"SysTimeDayOfWeek", nullptr, 4, Kind::U16},
    {"SysTimeDay", nullptr, 6, Kind::U16},
    {"SysTimeHour", nullptr, 8, Kind::U16},
    {"SysTimeMinute", nullptr, 10, Kind::U16},
    {"SysTimeSecond", nullptr, 12, Kind::U16},
    {"SysTimeMilliseconds", nullptr, 14, Kind::U16},
    {"SYLID", nullptr, P::kSYLID, Kind::I32},
    {"Sex", "Sex", P::kSex, Kind::U8},
    {"Type", "Type", P::kType, Kind::U8},
    {"Level", "Level", P::kLevel, Kind::U8},
    {"Money", "Money", P::kMoney, Kind::I32},
    {"Charm", "Charm", P::kCharm, Kind::I32},
    {"SYLName", nullptr, P::kSYLName, Kind::Text, 13},
    {"NickName", nullptr, P::kNickName, Kind::Text, 13},
    {"District", nullptr, P::kDistrict, Kind::Text, 7},
    {"Description", "Description", P::kDescription, Kind::Text, 21},
    {"CodeID", nullptr, P::kCodeID, Kind::Text, 33},
    {"OnLinTime", "OnLinTime", P::kOnLinTime, Kind::I32},
    {"RisLevTime", "RisLevTime", P::kRisLevTime, Kind::I32},
    {"BCondition", "Condition", P::kBCondition, Kind::I32},
    {"Head", "Head", P::kHead, Kind::I8},
    {"SMoney", "SMoney", P::kSMoney, Kind::I32},
    {"Gold", "Gold", P::kGold, Kind::I32},
    {"Coin", "Coin", P::kCoin, Kind::I32},
    {"SGold", "SGold", P::kSGold, Kind::I32},
    {"SCoin", "SCoin", P::kSCoin, Kind::I32},
    {"SHead", nullptr, P::kSHead, Kind::U8},
    {"Board", "Board", P::kBoard, Kind::U8},
    {"Chat", "Chat", P::kChat, Kind::U8},
    {"Join", "Join", P::kJoin, Kind::U8},
    {"DesType", "DesType", P::kDesType, Kind::U8},
    {"GameTime", "GameTime", P::kGameTime, Kind::I32},
    {"Code", nullptr, P::kCode, Kind::Text, 7},
    {"IPLimit", "IPLimit", P::kIPLimit, Kind::U8},
    {"LowLimit", "LowLimit", P::kLowLimit, Kind::I32},
    {"HighLimit", "HighLimit", P::kHighLimit, Kind::I32},
};

}  // namespace

void CGXPlayer::PushTable(lua_State* L) const {
  lua_createtable(L, 0, int(std::size(kFields)));
  for (const Field& f : kFields) {
    switch (f.kind) {
      case Kind::U8:
        lua_pushinteger(L, data_.bytes[f.offset]);
        break;
      case Kind::I8:
        lua_pushinteger(L, std::int8_t(data_.bytes[f.offset]));
        break;
      case Kind::U16:
        lua_pushinteger(L, data_.U16(f.offset));
        break;
      case Kind::I32:
        lua_pushinteger(L, std::int32_t(data_.U32(f.offset)));
        break;
      case Kind::Text: {
        std::string narrow = ToNarrow(data_.Text(f.offset, f.units));
        lua_pushlstring(L, narrow.data(), narrow.size());
        break;
      }
    }
    lua_setfield(L, -2, f.tableKey);
  }
}

bool CGXPlayer::UpdateByKey(std::string_view key, std::u16string_view value) {
  for (const Field& f : kFields) {
    if (!f.updateKey || key != f.updateKey) continue;
    if (f.kind == Kind::Text) {
      hall::WriteUnits(data_.bytes, f.offset, f.units, value);
      return true;
    }
    std::uint32_t v = std::uint32_t(common::ReadLeadingInt(ToNarrow(value)));
    if (f.kind == Kind::U8 || f.kind == Kind::I8)
      data_.bytes[f.offset] = std::uint8_t(v);
    else
      data_.SetU32(f.offset, v);
    return true;
  }
  return false;
}
