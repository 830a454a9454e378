#include <gmock/gmock.h>

#include "tests/support/TestFolder.h"

#if defined(__SANITIZE_THREAD__)
// FFmpeg's decoder threads and the sound server's client library hand their buffers over through atomics of their own,
// which the thread sanitizer cannot see in libraries that were not built with it. So what FFmpeg allocates, frees and
// locks is not followed, and a race with a frame in the sound server's library is that library's.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "race:libpulse.so\n"
           "race:libpulsecommon\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    brevasco::test::GiveEachTestItsOwnFolder();
    return RUN_ALL_TESTS();
}
