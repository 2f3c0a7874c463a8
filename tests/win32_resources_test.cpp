// The resources compiled into Vorlix.exe, read back from the executable itself: the
// dialog templates control by control (dialog units, styles, tab order), the string,
// the icon group's nine images, the version block and the manifest.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32/resource.h"

namespace {

// Reads a DLGTEMPLATEEX (the extended dialog format) word by word.
class TemplateReader {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the reader.
    TemplateReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Once false it stays false, so a caller can read a whole run of fields and ask once at the
    // end.
    bool ok() const { return ok_; }
    uint16_t Word() { return static_cast<uint16_t>(Take(2)); }
    uint32_t Dword() { return Take(4); }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return static_cast<uint8_t>(Take(1)); }
    void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }
    void Skip(size_t count) {
        // A skip beyond the end leaves the position alone and marks the reader as failed.
        if (count > size_ - at_) ok_ = false;
        else at_ += count;
    }
    // A string, or "#N" for an ordinal, or "" for none.
    std::wstring StringOrOrdinal() {
        // The first word decides the kind: 0 is an empty field, 0xFFFF announces an ordinal in the
        // next word, and anything else is already the first character. The words FFFF 0080 give
        // "#128".
        const uint16_t first = Word();
        if (first == 0) return L"";
        if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
        std::wstring text(1, static_cast<wchar_t>(first));
        // A read past the end yields 0, which ends the loop like a real terminator; ok() tells the
        // two apart.
        for (uint16_t c; ok_ && (c = Word()) != 0;) text += static_cast<wchar_t>(c);
        return text;
    }

private:
    // All the sized reads above come through here. After a failure it returns 0 without moving.
    uint32_t Take(size_t count) {
        if (!ok_ || count > size_ - at_) {
            ok_ = false;
            return 0;
        }
        uint32_t value = 0;
        // Built up from the lowest byte, so neither alignment nor the machine's byte order
        // matters: C8 00 C8 80 gives 0x80C800C8.
        for (size_t i = 0; i < count; ++i) value |= uint32_t{bytes_[at_ + i]} << (8 * i);
        at_ += count;
        return value;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The tests fill this by position, so the order of the fields matters. The last two have defaults
// so that the expected lists can leave them out.
struct Control {
    int16_t id;
    std::wstring windowClass;  // "#128" button, "#130" static
    std::wstring text;
    int16_t x, y, cx, cy;
    uint32_t style;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
};

// The numbers have no initial values: read them only after ReadDialog has returned true.
struct Dialog {
    uint32_t style, exStyle, helpId;
    int16_t x, y, cx, cy;
    std::wstring menu, windowClass, caption;
    uint16_t pointSize, weight;
    uint8_t italic, charset;
    std::wstring font;
    std::vector<Control> controls;
};

// Loads the executable once for the whole suite and shares the handle among its tests. If loading
// fails the handle stays null, which ExecutableLoads reports.
class VorlixResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Mapped for its resources only: no code of the executable runs and its imports aren't
        // resolved.
        module_ = LoadLibraryExW(VORLIX_WIN32_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

    // The resource's bytes, found only in German (Germany), 1031.
    static std::vector<uint8_t> German(const wchar_t* type, int id) {
        const HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
        // A missing resource comes back as an empty vector, which callers notice by size or by a
        // failed read.
        if (!found) return {};
        const HGLOBAL loaded = LoadResource(module_, found);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
        // The locked pointer lies inside the mapped module, so the bytes are copied out. Nothing
        // has to be unlocked or freed.
        return bytes ? std::vector<uint8_t>(bytes, bytes + SizeofResource(module_, found)) : std::vector<uint8_t>{};
    }

    // Reads the header, the font and then the controls in the order they are stored. On false the
    // dialog may be partly filled. A missing template fails at the first test, since an empty
    // buffer reads as 0 and not 1.
    static bool ReadDialog(int id, Dialog* dialog) {
        const std::vector<uint8_t> bytes = German(RT_DIALOG, id);
        TemplateReader in(bytes.data(), bytes.size());
        // The || operator evaluates from left to right, so the version word is sure to be read
        // before the signature.
        if (in.Word() != 1 || in.Word() != 0xFFFF) return false;  // DLGTEMPLATEEX, version 1
        dialog->helpId = in.Dword();
        dialog->exStyle = in.Dword();
        dialog->style = in.Dword();
        const uint16_t count = in.Word();
        dialog->x = in.Short();
        dialog->y = in.Short();
        dialog->cx = in.Short();
        dialog->cy = in.Short();
        dialog->menu = in.StringOrOrdinal();
        dialog->windowClass = in.StringOrOrdinal();
        dialog->caption = in.StringOrOrdinal();
        // A template holds these font fields only when its style has DS_SETFONT. They are read
        // here without a test of the style, so a dialog without that bit would be misread from
        // this point on.
        dialog->pointSize = in.Word();
        dialog->weight = in.Word();
        dialog->italic = in.Byte();
        dialog->charset = in.Byte();
        dialog->font = in.StringOrOrdinal();
        // Asking ok() each time keeps a truncated template from adding a long run of zero-filled
        // controls.
        for (uint16_t i = 0; i < count && in.ok(); ++i) {
            // Each control starts on a four-byte boundary, counted from the start of the template,
            // but the strings before it can end two bytes short of one.
            in.AlignDword();
            Control control;
            control.helpId = in.Dword();
            control.exStyle = in.Dword();
            control.style = in.Dword();
            control.x = in.Short();
            control.y = in.Short();
            control.cx = in.Short();
            control.cy = in.Short();
            // The extended format stores the id in 32 bits. Cutting it to 16 makes both 0x0000FFFF
            // and 0xFFFFFFFF come out as -1, the id of the static controls.
            control.id = static_cast<int16_t>(in.Dword());
            control.windowClass = in.StringOrOrdinal();
            control.text = in.StringOrOrdinal();
            // The inner read takes the byte count first, then Skip passes over that many bytes,
            // usually 0.
            in.Skip(in.Word());  // creation data
            dialog->controls.push_back(control);
        }
        return in.ok();
    }

    static HMODULE module_;
};

// A static member that isn't inline needs this one definition outside the class.
HMODULE VorlixResources::module_ = nullptr;

const std::wstring kButton = L"#128";
const std::wstring kStatic = L"#130";
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;

// Compares by position, so the order of the expected list is checked too, and with it the tab
// order. The extended style and help id are held against 0, not against the expected entry.
void ExpectControls(const Dialog& dialog, const std::vector<Control>& expected) {
    // Stops before the loop can index past the shorter list. ASSERT leaves only this function; the
    // calling test goes on.
    ASSERT_EQ(dialog.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const Control& got = dialog.controls[i];
        const Control& want = expected[i];
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.windowClass, want.windowClass);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style << " != " << want.style;
        EXPECT_EQ(got.exStyle, 0u);
        EXPECT_EQ(got.helpId, 0u);
    }
}

// Checks the header fields that both dialogs share; size, caption and styles differ and stay in
// the tests.
void ExpectDialogFont(const Dialog& dialog) {
    EXPECT_EQ(dialog.font, L"MS Shell Dlg");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.weight, 0);  // normal
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, DEFAULT_CHARSET);
    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.menu, L"");
    EXPECT_EQ(dialog.windowClass, L"");
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
}

TEST_F(VorlixResources, ExecutableLoads) { ASSERT_NE(module_, nullptr) << "cannot load " << VORLIX_WIN32_EXE; }

TEST_F(VorlixResources, MainDialogTemplate) {
    Dialog dialog;
    ASSERT_TRUE(ReadDialog(IDD_MAIN, &dialog));
    EXPECT_EQ(dialog.caption, L"Convert BMP to ZRV");
    // The number pins the exact bits, and the next check spells out the flags that make them up.
    EXPECT_EQ(dialog.style, 0x90C800C8u);
    EXPECT_EQ(dialog.style, static_cast<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                 DS_SETFONT | DS_FIXEDSYS));
    EXPECT_EQ(dialog.exStyle, static_cast<uint32_t>(WS_EX_APPWINDOW));
    EXPECT_EQ(dialog.cx, 226);
    EXPECT_EQ(dialog.cy, 86);
    ExpectDialogFont(dialog);
    // Listed in template order, not by place on the screen: Close comes first, though it lies to
    // the right of both conversion buttons.
    ExpectControls(dialog, {
        {IDOK, kButton, L"Close", 161, 55, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDC_ENCODE, kButton, L"&BMP --> ZRV", 19, 37, 60, 34, kChild | BS_PUSHBUTTON | WS_TABSTOP},
        {-1, kStatic, L"Program is used to convert arbitrary BMP to ZRV...", 18, 15, 191, 17,
         kChild | SS_LEFT | WS_GROUP},
        {IDC_DECODE, kButton, L"ZR&V --> BMP", 89, 37, 60, 34, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    });
}

TEST_F(VorlixResources, AboutBoxTemplate) {
    Dialog dialog;
    ASSERT_TRUE(ReadDialog(IDD_ABOUTBOX, &dialog));
    EXPECT_EQ(dialog.caption, L"Info \u00fcber Vorlix");
    // The main dialog's style less 0x10000000, the WS_VISIBLE bit.
    EXPECT_EQ(dialog.style, 0x80C800C8u);  // not WS_VISIBLE
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.cx, 235);
    EXPECT_EQ(dialog.cy, 55);
    ExpectDialogFont(dialog);
    // Has to come before controls[2] is read below; the count check in ExpectControls would be too
    // late for that.
    ASSERT_EQ(dialog.controls.size(), 4u);
    // Passed back as its own expected text, so for this line only the place, the style and being
    // non-empty are tested.
    const std::wstring notice = dialog.controls[2].text;  // the maker's line, ours to word
    EXPECT_FALSE(notice.empty());
    ExpectControls(dialog, {
        {-1, kStatic, L"#128", 11, 17, 20, 20, kChild | SS_ICON},
        {-1, kStatic, L"Vorlix Version 1.0", 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
        {-1, kStatic, notice, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
        {IDOK, kButton, L"OK", 178, 7, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    });
}

TEST_F(VorlixResources, WindowMenuString) {
    // Strings are stored in blocks of 16, numbered from 1: id 40 would be in block 40 / 16 + 1 =
    // 3. Looking up the block pins the language, which LoadStringW doesn't let the caller name.
    ASSERT_FALSE(German(RT_STRING, IDS_ABOUTBOX / 16 + 1).empty());
    wchar_t text[64] = {};
    // Returns the number of characters copied, 0 when there is no such string.
    ASSERT_GT(LoadStringW(module_, IDS_ABOUTBOX, text, 64), 0);
    EXPECT_STREQ(text, L"&Info \u00fcber Vorlix...");
    // No application title of the framework's kind: the executable names the program.
    EXPECT_EQ(LoadStringW(module_, 0xE000, text, 64), 0);
}

// The group names nine images: 48, 32 and 16 pixels at 4 bits, then at 8, then at 24;
// each is a bitmap of double height (picture and mask) at that depth.
TEST_F(VorlixResources, IconGroupHasNineImages) {
    const std::vector<uint8_t> group = German(RT_GROUP_ICON, IDR_MAINFRAME);
    ASSERT_GE(group.size(), 6u);
    TemplateReader in(group.data(), group.size());
    EXPECT_EQ(in.Word(), 0);
    EXPECT_EQ(in.Word(), 1);  // icons, not cursors
    // The loop below relies on nine entries, so a different count ends the test here.
    ASSERT_EQ(in.Word(), 9);
    const int sizes[] = {48, 32, 16};
    const int depths[] = {4, 8, 24};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        // The size changes fastest: i = 4 gives sizes[1] and depths[1], 32 pixels at 8 bits.
        const int size = sizes[i % 3], depth = depths[i / 3];
        EXPECT_EQ(in.Byte(), size);
        EXPECT_EQ(in.Byte(), size);
        in.Skip(2 + 2);  // colour count, reserved, planes
        in.Word();       // bit count: not always filled in by tools; the image says it
        in.Dword();      // bytes in the image
        // The group holds only a directory; each entry ends with the id of a separate RT_ICON
        // resource that holds the picture.
        const uint16_t imageId = in.Word();
        const std::vector<uint8_t> image = German(RT_ICON, imageId);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        // Copied rather than cast, so the header has its proper type and alignment. The size check
        // above makes sure there are enough bytes.
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biHeight, 2 * size);
        EXPECT_EQ(header.biBitCount, depth);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    }
    EXPECT_TRUE(in.ok());
}

// Looks up one string in the table for language 0407 and code page 04e4, the pair that
// VersionBlock also expects under Translation. A missing entry gives a marker text, so a
// comparison fails with a readable message.
std::wstring VersionString(const std::vector<uint8_t>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040704e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
    // The value points into the block; returning a wstring copies it.
    return static_cast<const wchar_t*>(value);
}

TEST_F(VorlixResources, VersionBlock) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(VORLIX_WIN32_EXE, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(VORLIX_WIN32_EXE, 0, size, block.data()));

    // VerQueryValueW sets this to a place inside the block, so the block must stay alive and
    // unchanged while it is used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    const WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", (void**)&translation, &length));
    // The length counts bytes here: a language and a code page of two bytes each.
    ASSERT_EQ(length, 4u);  // one pair
    EXPECT_EQ(translation[0], 0x0407);
    EXPECT_EQ(translation[1], 0x04E4);

    EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.0.1");
    EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.0.0.1");
    EXPECT_EQ(VersionString(block, L"InternalName"), L"Vorlix.exe");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"Vorlix.exe");
    // For these only presence is tested, not the wording.
    for (const wchar_t* placeholder : {L"CompanyName", L"FileDescription", L"ProductName", L"LegalCopyright"})
        EXPECT_NE(VersionString(block, placeholder), L"<missing>") << placeholder;
}

// The manifest asks for common controls 6 and DPI awareness (see win32/Vorlix.exe.manifest).
TEST_F(VorlixResources, Manifest) {
    // Id 1 is where Windows looks for the manifest of an executable. Unlike German(), this lookup
    // doesn't insist on a language.
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    // The resource carries no terminating NUL of its own, so the length has to come from
    // SizeofResource.
    const std::string manifest(text, SizeofResource(module_, found));
    for (const char* part : {"Microsoft.Windows.Common-Controls", "PerMonitorV2", "asInvoker", "longPathAware"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

}  // namespace
