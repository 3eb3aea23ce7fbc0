// Compares a screenshot with its reviewed golden by the program tests' picture rule (picture_rule.hpp):
// the whole picture's share of changed pixels and each text line's mask of glyphs. With --share only
// the share is judged: for telling whether a picture has changed from an earlier one, where what moves
// behind a page must not count. With --silhouette the pictures are masks of a 3-D view's shapes, judged by
// the share of their pixels that differ (picture_rule.hpp says why).
// Exit 0 when it matches, 1 when it does not (why is printed), 2 on unreadable input, 3 when there is
// no golden: then nothing is written beside the goldens (a golden nobody looked at would pass the next
// run); the screenshot is copied into a folder "review" beside it, under the golden's name, and the
// copy is named, for someone to look at and commit.
// Usage: picture_check [--share | --silhouette] <screenshot.png> <golden.png>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "picture_rule.hpp"

namespace {

int no_golden(const std::filesystem::path& screenshot, const std::filesystem::path& golden) {
    const std::filesystem::path review = screenshot.parent_path() / "review";
    const std::filesystem::path copy = review / golden.filename();
    std::error_code error;
    std::filesystem::create_directories(review, error);
    if (!error) std::filesystem::copy_file(screenshot, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "picture_check: no golden %s, and the screenshot could not be kept in %s: %s\n",
                     golden.c_str(), review.c_str(), error.message().c_str());
    } else {
        std::printf("picture_check: no golden %s: the picture to review is %s\n", golden.c_str(), copy.c_str());
    }
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    enum class Rule { Whole, Share, Silhouette } rule = Rule::Whole;
    if (argc == 4 && std::strcmp(argv[1], "--share") == 0) rule = Rule::Share;
    if (argc == 4 && std::strcmp(argv[1], "--silhouette") == 0) rule = Rule::Silhouette;
    if (argc == 4 && rule != Rule::Whole) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check [--share | --silhouette] <screenshot.png> <golden.png>\n");
        return 2;
    }
    // A screenshot that was never taken (the window gone) is unreadable input, not a picture to review.
    if (!std::filesystem::is_regular_file(argv[1])) {
        std::fprintf(stderr, "picture_check: no screenshot %s\n", argv[1]);
        return 2;
    }
    if (!std::filesystem::exists(argv[2])) return no_golden(argv[1], argv[2]);
    const auto actual = hmcf::picture::load(argv[1]);
    const auto golden = hmcf::picture::load(argv[2]);
    if (!actual || !golden) {
        std::fprintf(stderr, "picture_check: cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    const hmcf::picture::Verdict verdict = rule == Rule::Share ? hmcf::picture::judge_share(*actual, *golden)
                                           : rule == Rule::Silhouette
                                               ? hmcf::picture::judge_silhouette(*actual, *golden)
                                               : hmcf::picture::judge(*actual, *golden);
    if (!verdict.matches) {
        std::printf("%s: %s (against %s)\n", argv[1], verdict.reason.c_str(), argv[2]);
        return 1;
    }
    return 0;
}
