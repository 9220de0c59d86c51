// The benchmarks talk to the same loopback server the tests use; the bench target only
// compiles bench/, so the server is built here a second time for this executable.
#include "tests/support/LoopbackHttpServer.cpp"
