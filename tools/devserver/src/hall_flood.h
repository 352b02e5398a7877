// A hostile hall for tests and benchmarks (--hall-flood): chat broadcasts
// to an identified client at a rate a second, or as fast as its connection
// takes them.
#pragma once

class DevSession;
struct DevPlatformState;

// Starts the flood on `session` when the options ask for one.
void StartHallFlood(DevSession& session, DevPlatformState& platform);
