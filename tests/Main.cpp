#include <gmock/gmock.h>

#include "tests/support/TestFolder.h"

#if defined(__SANITIZE_THREAD__)
// The codec and sound-server libraries run threads of their own and order them in ways that the thread sanitizer
// cannot see, since they are not built with it: what it reports inside them is no race of ours.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libpulse.so\n"
           "race:libpulsecommon\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    brevasco::test::GiveEachTestItsOwnFolder();
    return RUN_ALL_TESTS();
}
