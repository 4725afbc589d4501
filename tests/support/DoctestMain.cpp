// The one main() of every test that needs no Qt (the serial core's tests). They build with
// MinGW as well and run under Wine, so nothing here may depend on Qt or on POSIX.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
