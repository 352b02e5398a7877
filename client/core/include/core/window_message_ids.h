// Window messages that the network code posts to the dialogs and windows.
#pragma once
#include <cstdint>

constexpr std::uint32_t UM_TRAY_NOTIFY = 1124;
constexpr std::uint32_t UM_LOGIN_STATE = 1125;
constexpr std::uint32_t UM_QUERY_LOGIN_BUSY = 1126;
constexpr std::uint32_t UM_SHOW_MESSAGE = 1127;
constexpr std::uint32_t UM_LOGIN_DONE = 1130;
constexpr std::uint32_t UM_REG_CONNECTED = 1132;
constexpr std::uint32_t UM_REG_RESULT = 1133;
constexpr std::uint32_t UM_REG_ACCOUNT_READY = 1134;
constexpr std::uint32_t UM_REG_CLOSE = 1135;

constexpr std::int32_t HEARTBEAT_TIMER_ID = 0x3FFFFFFE;
constexpr std::int32_t SPARE_TIMER_ID = 0x3FFFFFFF;
