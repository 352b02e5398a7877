// The platform's shared state with the roles of its five servers, made
// together (the platform and the fuzz target of client packets use them so).
#pragma once
#include "game_role.h"
#include "hall_role.h"
#include "login_role.h"
#include "picture_role.h"
#include "platform_state.h"
#include "registration_role.h"

struct DevPlatformRoles {
  explicit DevPlatformRoles(DevPlatformOptions o) : state(std::move(o)) {}

  DevPlatformState state;
  DevLoginRole login{state};
  DevRegistrationRole registration{state};
  DevHallRole hall{state};
  DevGameRole game{state};
  DevPictureRole picture{state};
};
