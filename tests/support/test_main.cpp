// The main of every test executable: the thread that runs the tests is the main thread, the
// one whose run loop carries the main queue and the timers.
#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"

// Checks the sanitizers cannot make through libraries built without type information.
extern "C" const char* __ubsan_default_options()
{
    return "suppressions=" KVN_SOURCE_DIR "/tests/support/ubsan.supp";
}

int main(int argc, char** argv)
{
    NSRunLoop::setMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
