// The picture libraries, opened by name when a picture of theirs comes: what a
// missing library or function gives, and that what is found is the function itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/shared_library.h"

namespace vorlix {
namespace {

struct StringFunctions {
    decltype(&::strlen) strlen;
    decltype(&::strcmp) strcmp;
};

TEST(shared_library, FunctionsAreFoundAndWhatIsMissingIsNamed) {
    // glibc's C library: there on every machine this build runs on.
    {
        SharedLibrary library("libc.so.6");
        ASSERT_EQ(library.Error(), "");
        decltype(&::strlen) length = nullptr;
        library.Find(&length, "strlen");
        ASSERT_NE(length, nullptr);
        EXPECT_EQ(length("seven c"), 7u);
        EXPECT_EQ(library.Error(), "");

        decltype(&::strlen) missing = &::strlen;
        library.Find(&missing, "vorlix_no_such_function");
        EXPECT_EQ(missing, nullptr);
        EXPECT_NE(library.Error().find("vorlix_no_such_function"), std::string::npos) << library.Error();
        // The first failure is kept; later ones don't hide it.
        library.Find(&missing, "vorlix_another_missing_one");
        EXPECT_EQ(library.Error().find("vorlix_another_missing_one"), std::string::npos) << library.Error();
    }
    {
        SharedLibrary library("libvorlix-not-installed.so.9");
        EXPECT_NE(library.Error().find("libvorlix-not-installed.so.9"), std::string::npos) << library.Error();
        decltype(&::strlen) length = &::strlen;
        library.Find(&length, "strlen");
        EXPECT_EQ(length, nullptr);
    }
}

// A table is handed out only whole: one missing function and the library's pictures
// are refused, with the loader's words as the detail.
TEST(shared_library, TableIsGivenWholeOrNotAtAll) {
    const auto fill = [](SharedLibrary& library, StringFunctions& functions) {
        library.Find(&functions.strlen, "strlen");
        library.Find(&functions.strcmp, "strcmp");
    };
    const auto whole = OpenLibraryFunctions<StringFunctions>("libc.so.6", fill);
    std::string detail = "kept";
    const StringFunctions* functions = whole.Get(&detail);
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(detail, "kept");
    EXPECT_EQ(functions->strlen("abc"), 3u);
    EXPECT_EQ(functions->strcmp("a", "a"), 0);

    const auto partial = OpenLibraryFunctions<StringFunctions>("libc.so.6", [](SharedLibrary& library,
                                                                                StringFunctions& functions) {
        library.Find(&functions.strlen, "strlen");
        library.Find(&functions.strcmp, "vorlix_strcmp_that_is_not");
    });
    EXPECT_EQ(partial.Get(&detail), nullptr);
    EXPECT_NE(detail.find("vorlix_strcmp_that_is_not"), std::string::npos) << detail;

    const auto absent = OpenLibraryFunctions<StringFunctions>("libvorlix-not-installed.so.9", fill);
    EXPECT_EQ(absent.Get(nullptr), nullptr);
    EXPECT_EQ(absent.Get(&detail), nullptr);
    EXPECT_NE(detail.find("libvorlix-not-installed.so.9"), std::string::npos) << detail;
}

}  // namespace
}  // namespace vorlix
