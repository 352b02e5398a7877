// The whole Sockwell contract.
#pragma once
#include "sockwell/buffer.h"
#include "sockwell/client_socket.h"
#include "sockwell/framer.h"
#include "sockwell/observer.h"
