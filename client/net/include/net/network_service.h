// The network as the core runs it: socket library start and clean-up,
// closing every connection, heartbeats and freeing received packets.
#pragma once
#include "core/services.h"

namespace net {

// The one implementation; the entry point installs it in ClientServices.
core::INetworkService& NetworkService();

}  // namespace net
