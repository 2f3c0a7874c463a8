// The parts of Vorlix.exe's shell that need no screen: the chooser's filter and
// default extension, how long messages are cut, the help page's place, the
// application name and the busy cursor's nesting.
#include <windows.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "win32/help_page.h"
#include "win32/win32_app.h"
#include "win32/win32_command_ui.h"

namespace vorlix {
namespace {

using namespace std::string_literals;

TEST(Win32Chooser, FilterInTheSystemsNotation) {
    struct Case {
        const char* filter;
        std::wstring expected;  // with its NULs
    };
    const Case cases[] = {
        {"BMP Files (*.BMP)|*.BMP||", L"BMP Files (*.BMP)\0*.BMP\0\0"s},
        {"ZRV Files (*.ZRV)|*.ZRV||", L"ZRV Files (*.ZRV)\0*.ZRV\0\0"s},
        {"A|*.A|B|*.B;*.C||", L"A\0*.A\0B\0*.B;*.C\0\0"s},
    };
    for (const Case& c : cases) {
        const std::wstring filter = ChooserFilter(c.filter);
        EXPECT_EQ(filter, c.expected) << c.filter;
        // The system reads up to two NULs in a row; the string must hold them itself.
        EXPECT_EQ(filter.compare(filter.size() - 2, 2, std::wstring(2, L'\0')), 0) << c.filter;
    }
}

TEST(Win32Chooser, DefaultExtensionFromPattern) {
    EXPECT_EQ(DefaultExtension("*.bmp"), L"bmp");
    EXPECT_EQ(DefaultExtension("*.zrv"), L"zrv");
    EXPECT_EQ(DefaultExtension("*"), L"");
}

TEST(Win32Message, LongListsAreCutWithACount) {
    std::string forty = "40 created";
    for (int i = 1; i <= 40; ++i) forty += "\nfile" + std::to_string(i) + " created...";
    struct Case {
        std::string text;
        size_t maxLines;
        std::string shown;
    };
    const Case cases[] = {
        {"one line", 3, "one line"},
        {"a\nb\nc", 3, "a\nb\nc"},                 // exactly the limit: unchanged
        {"a\nb\nc\nd", 3, "a\nb\n... and 2 more"},  // the last two lines give way to the count
        {"a\nb\nc\nd\ne\nf", 4, "a\nb\nc\n... and 3 more"},
        {"", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownMessageText(c.text, c.maxLines), c.shown) << c.text;
    const std::string shown = ShownMessageText(forty, 30);
    EXPECT_EQ(shown.rfind("\n... and 12 more"), shown.size() - 16);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 29);
}

TEST(Win32Help, PageBesideTheExecutable) {
    EXPECT_EQ(HelpPagePath(L"C:\\Program Files\\Vorlix\\Vorlix.exe", L"Vorlix"), L"C:\\Program Files\\Vorlix\\Vorlix.html");
    EXPECT_EQ(HelpPagePath(L"D:\\tools\\Umwandler.exe", L"Umwandler"), L"D:\\tools\\Umwandler.html");
    EXPECT_EQ(HelpPagePath(L"Vorlix.exe", L"Vorlix"), L"Vorlix.html");
}

TEST(Win32App, NameIsTheExecutablesFileName) {
    EXPECT_EQ(ApplicationName(), L"win32_shell_test");
    const std::wstring path = ExecutablePath();
    EXPECT_EQ(path.substr(path.size() - 21), L"\\win32_shell_test.exe");
}

TEST(Win32App, TextFromUtf8KeepsWhatIsNotUtf8) {
    EXPECT_EQ(TextFromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE7\x8C\xAB"), L"Gr\u00fc\u00dfe \u732b");
    EXPECT_EQ(TextFromUtf8("caf\xE9.bmp"), L"caf\ufffd.bmp");  // a Latin-1 byte
}

// Each Begin is matched by an End; the cursor from before the first Begin comes back
// with the last End, and an End too many changes nothing.
TEST(Win32BusyCursor, NestsAndRestores) {
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(arrow);
    Win32CommandUi ui(nullptr);
    ui.BeginBusyCursor();
    EXPECT_EQ(GetCursor(), wait);
    ui.BeginBusyCursor();
    ui.EndBusyCursor();
    EXPECT_EQ(GetCursor(), wait);
    ui.EndBusyCursor();
    EXPECT_EQ(GetCursor(), arrow);
    ui.EndBusyCursor();
    EXPECT_EQ(GetCursor(), arrow);
    SetCursor(nullptr);
    ui.BeginBusyCursor();
    ui.EndBusyCursor();
    EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace
}  // namespace vorlix
