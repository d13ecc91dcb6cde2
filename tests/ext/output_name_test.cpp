/*
 * Pins down how the path of a new movie is derived from its source, and how such a path is
 * recognised again later. Both are tables of plain strings, and no file is created.
 */
#include <gtest/gtest.h>

#include "output_name.h"

namespace brindle::ext {
namespace {

// Only the last extension goes, so take.1.mov keeps take.1. A dot in a folder name or at the start
// of a file name begins no extension, and a bare name gets "./" as its folder.
TEST(OutputName, BesideTheMovieWithUpperCaseMovExtension) {
    const struct {
        const char* movie;
        const char* output;
    } cases[] = {
        {"/Volumes/Card/C0001.MP4", "/Volumes/Card/C0001_AUDIO_REPLACED_.MOV"},
        {"/Users/a/take.1.mov", "/Users/a/take.1_AUDIO_REPLACED_.MOV"},
        {"/Users/a/clip", "/Users/a/clip_AUDIO_REPLACED_.MOV"},
        {"/a.mp4", "//a_AUDIO_REPLACED_.MOV"},
        {"/x/a.mp4", "/x/a_AUDIO_REPLACED_.MOV"},
        {"/x/a.mov", "/x/a_AUDIO_REPLACED_.MOV"},
        {"/x/my \"best\" take.mkv", "/x/my \"best\" take_AUDIO_REPLACED_.MOV"},
        {"/x/-dash\nline.mp4", "/x/-dash\nline_AUDIO_REPLACED_.MOV"},
        {"/x.d/noext", "/x.d/noext_AUDIO_REPLACED_.MOV"},
        {"/x/.hidden", "/x/.hidden_AUDIO_REPLACED_.MOV"},
        {"bare.mp4", "./bare_AUDIO_REPLACED_.MOV"},
    };
    for (const auto& c : cases) EXPECT_EQ(outputPathForMovie(c.movie), c.output) << c.movie;
}

// The last path component decides: a trailing slash is ignored, and a folder bearing the suffix
// does not count.
TEST(OutputName, EarlierOutputsAreKnownByTheirNameInAnyCase) {
    const struct {
        const char* path;
        bool earlier;
    } cases[] = {
        {"/card/C0001_AUDIO_REPLACED_.MOV", true},
        {"/card/C0001_audio_replaced_.mov", true},
        {"_AUDIO_REPLACED_.MOV", true},
        {"/card/C0001_AUDIO_REPLACED_.MOV/", true},
        {"/card/C0001_AUDIO_REPLACED_.MP4", false},
        {"/card/C0001_AUDIO_REPLACED_.MOV.bak", false},
        {"/card/C0001.MOV", false},
        {"/card/_AUDIO_REPLACED_.MOV.d/C0001.MOV", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isEarlierOutput(c.path), c.earlier) << c.path;
}

}  // namespace
}  // namespace brindle::ext
