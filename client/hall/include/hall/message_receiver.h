// The receiver of the application's queued events: the hall window.
#pragma once
#include "core/app_event.h"

class IMessageReceiver {
 public:
  virtual ~IMessageReceiver() = default;
  // True when the event was handled. Does not take ownership of a packet.
  virtual bool OnMessage(AppEvent& event) = 0;
};
