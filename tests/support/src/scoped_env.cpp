/*
 * Sets an environment variable for one scope, or removes it if the value is null, and restores the
 * former state afterwards.
 */
#include "support/scoped_env.h"

#include <stdlib.h>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // had_ tells a variable set to an empty text from one not set.
  if (const char* old = std::getenv(name)) old_ = old, had_ = true;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace testsupport
