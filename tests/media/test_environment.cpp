// The sound tests play on SDL's dummy driver (real time, no device); set it
// here too, so that the tests do not depend on the runner passing it.
#include <cstdlib>

namespace {
const bool kDummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);
}
