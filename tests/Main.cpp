#include <gmock/gmock.h>

#include "tests/support/TestFolder.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    brevasco::test::GiveEachTestItsOwnFolder();
    return RUN_ALL_TESTS();
}
