/*
 * Checks that mediaPathName hashes a path only up to its first NUL: the seven bytes abc, NUL, def
 * give the same digits as plain abc.
 */
#include "media_path_name.h"

#include <gtest/gtest.h>

using brindle::media::mediaPathName;

TEST(MediaPathName, IsTheUpperCaseMd5OfThePathUpToItsFirstNul) {
    const struct {
        std::string path;
        const char* name;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"/home/me/Movies/take 1.MOV", "829D7F7682CAEDDDFB8AD742CE8C295B"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {std::string("abc\0def", 7), "900150983CD24FB0D6963F7D28E17F72"},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaPathName(c.path), c.name) << c.path;
}
