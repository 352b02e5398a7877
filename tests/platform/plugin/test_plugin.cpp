// A small shared library for the run-time loading tests.
extern "C" __attribute__((visibility("default"))) int gx_test_plugin_answer() { return 42; }
