#include <orv/Version.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The library answers with the version of the headers it was built with, and the header's
// macros agree with one another and with the project version CMake knows.
TEST(VersionTest, LibraryHeaderAndProjectAgree)
{
    EXPECT_EQ(orv::libraryVersion(), ORV_UTIL_VERSION);
    EXPECT_STREQ(orv::libraryVersionString(), ORV_UTIL_VERSION_STRING);

    EXPECT_EQ(ORV_UTIL_VERSION, ORV_UTIL_VERSION_MAJOR * 10000 + ORV_UTIL_VERSION_MINOR * 100 +
                                    ORV_UTIL_VERSION_PATCH);
    EXPECT_EQ(std::string(ORV_UTIL_VERSION_STRING), std::to_string(ORV_UTIL_VERSION_MAJOR) + '.' +
                                                        std::to_string(ORV_UTIL_VERSION_MINOR) +
                                                        '.' +
                                                        std::to_string(ORV_UTIL_VERSION_PATCH));
    EXPECT_STREQ(ORV_UTIL_VERSION_STRING, ORV_TEST_PROJECT_VERSION);
}

}  // namespace
