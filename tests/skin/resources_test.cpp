// The program's resources as the linker stored them (Windows only: read
// back with the resource functions of the system).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "res/resource.h"
#include "text/version.h"

namespace {

// Find needs the language spelled out, because a lookup without one would leave the choice to the
// system and could not show how a resource was stored.
const WORD kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 2052
const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);          // 1033

// A view into the loaded module: nothing is owned or freed, and a null data pointer means that the
// lookup failed.
struct Resource {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// Looks in the running program itself, hence the null module. A resource that is not found gives
// an empty Resource, so callers test data before they read.
Resource Find(const wchar_t* type, const wchar_t* name, WORD language) {
    HRSRC found = ::FindResourceExW(nullptr, type, name, language);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    return {static_cast<const BYTE*>(::LockResource(loaded)), ::SizeofResource(nullptr, found)};
}

// Reads a dialog template field by field.
class TemplateReader {
public:
    // The template has no field offsets, only an order. Each read starts where the last one
    // stopped, so skipping a field or taking the wrong width spoils everything after it.
    explicit TemplateReader(const BYTE* p) : m_p(p) {}
    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return Take<short>(); }
    BYTE Byte() { return Take<BYTE>(); }
    // Skips the padding before a control's record. The address is rounded up, not the distance
    // from the start; the two agree because the template itself starts on a multiple of four. An
    // address ending in 6 moves on by two bytes.
    void Align() {
        while (reinterpret_cast<UINT_PTR>(m_p) % 4) ++m_p;
    }
    // A string, or "#n" for an ordinal, or "" for none.
    std::string SzOrOrd() {
        // The first word decides the form, so it is only peeked at: for a string it is already the
        // first character. The words 0xFFFF, 0x0080 become "#128"; a single zero word falls
        // through to Sz and gives "".
        if (Peek() == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return Sz();
    }
    // Consumes the terminating zero as well, which leaves the reader on the next field. The result
    // is UTF-8 so that it compares with the literals in the tests.
    std::string Sz() {
        std::wstring s;
        for (WORD c; (c = Word()) != 0;) s += static_cast<wchar_t>(c);
        return ToUtf8(CString(s));
    }

private:
    template <class T>
    T Take() {
        // Copied rather than read through a cast pointer, since a DWORD in the template may follow
        // a string and need not be aligned for its type.
        T v;
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return v;
    }
    WORD Peek() const {
        WORD v;
        std::memcpy(&v, m_p, sizeof v);
        return v;
    }
    const BYTE* m_p;
};

// Always eight digits, so that styles line up with the expected text: 0x40000 becomes
// "0x00040000". That takes 10 characters and the terminator, which fits the 16-byte buffer.
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(v));
    return buf;
}

// Changes ASCII letters only; ordinals such as "#128" and the bytes of multi-byte characters pass
// through as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One line for the dialog and one per control: every field the program and
// its layout depend on. Class names are compared without regard to case, as
// the system looks them up.
std::vector<std::string> DescribeDialog(int id) {
    Resource r = Find(RT_DIALOG, MAKEINTRESOURCEW(id), kChinese);
    if (!r.data) return {"missing"};
    TemplateReader t(r.data);
    std::vector<std::string> out;
    // Declarators in one list are evaluated from left to right, so several reads may share a line.
    // As operands of one + expression their order would not be fixed.
    const WORD version = t.Word(), signature = t.Word();
    // An extended template opens with version 1 and the signature 0xFFFF. The older form has other
    // fields in other places, so reading on would give nonsense.
    if (version != 1 || signature != 0xFFFF) return {"not an extended template"};
    const DWORD help = t.Dword(), ex = t.Dword(), style = t.Dword();
    const WORD count = t.Word();
    const short x = t.Short(), y = t.Short(), cx = t.Short(), cy = t.Short();
    // These three have variable length, and the title cannot be an ordinal, hence Sz for the last
    // one.
    std::string menu = t.SzOrOrd(), cls = t.SzOrOrd(), caption = t.Sz();
    std::string line = "help=" + std::to_string(help) + " ex=" + Hex(ex) + " style=" + Hex(style) + " pos=" +
                       std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(cx) + "," +
                       std::to_string(cy) + " menu=" + menu + " class=" + cls + " caption=" + caption;
    // The font fields are stored only if the style asks for them. Reading them when absent, or
    // leaving them unread when present, would shift every control that follows.
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        const WORD points = t.Word(), weight = t.Word();
        const BYTE italic = t.Byte(), charset = t.Byte();
        line += " font=" + std::to_string(points) + "," + std::to_string(weight) + "," + std::to_string(italic) +
                "," + std::to_string(charset) + "," + t.Sz();
    }
    out.push_back(line);
    for (WORD i = 0; i < count; ++i) {
        // Each control record starts on a DWORD boundary, while the text or extra data before it
        // may end between two.
        t.Align();
        const DWORD itemHelp = t.Dword(), itemEx = t.Dword(), itemStyle = t.Dword();
        const short ix = t.Short(), iy = t.Short(), icx = t.Short(), icy = t.Short();
        // The id takes a full DWORD in an extended template. The cast turns 0xFFFFFFFF into the -1
        // that the expected lines show for controls without an id of their own.
        const auto itemId = static_cast<int>(t.Dword());
        const std::string itemClass = Lower(t.SzOrOrd()), text = t.SzOrOrd();
        const WORD extra = t.Word();
        // Creation data is counted in bytes and stepped over, so that the next record is found
        // even if a control carries some.
        for (WORD e = 0; e < extra; ++e) t.Byte();
        out.push_back("help=" + std::to_string(itemHelp) + " ex=" + Hex(itemEx) + " style=" + Hex(itemStyle) +
                      " pos=" + std::to_string(ix) + "," + std::to_string(iy) + "," + std::to_string(icx) + "," +
                      std::to_string(icy) + " id=" + std::to_string(itemId) + " class=" + itemClass +
                      " text=" + text);
    }
    return out;
}

// Item 0 is the dialog's own line, so item 3 is the third control. Only control lines contain "
// text=", whose six characters are skipped; at() throws if there are too few lines.
std::string Text(const std::vector<std::string>& lines, std::size_t item) {
    const std::string& l = lines.at(item);
    return l.substr(l.find(" text=") + 6);
}

}  // namespace

// #128 is the Button class, #130 Static.
TEST(Resources, MainWindowTemplate) {
    // Positions are in dialog units. With a font cell of 8 x 15 pixels, 195 x 150 units make 195 *
    // 8 / 4 = 390 by 150 * 15 / 8 = 281 pixels, the size of the background picture. A change of
    // font or units here moves the buttons off their places on it.
    const std::vector<std::string> expected = {
        "help=0 ex=0x00040000 style=0x90000040 pos=0,0,195,150 menu= class= caption= font=11,0,0,1,宋体",
        "help=0 ex=0x00000000 style=0x5000080E pos=0,0,195,150 id=-1 class=#130 text=#129",
        "help=0 ex=0x00020000 style=0x50010000 pos=132,11,50,16 id=1 class=#128 text=开始",
        "help=0 ex=0x00020000 style=0x50010000 pos=143,40,50,16 id=2 class=#128 text=退出",
        "help=0 ex=0x00020000 style=0x50010000 pos=143,69,50,16 id=1002 class=#128 text=读我",
        "help=0 ex=0x00020000 style=0x50010000 pos=136,99,50,16 id=1003 class=#128 text=关于",
    };
    EXPECT_EQ(DescribeDialog(IDD_SETUP_DIALOG), expected);
}

TEST(Resources, ProgressTemplate) {
    // The order of the lines is the order in the template, which is also the tab order and the
    // creation order, so moving a control fails the test even if its fields stay the same. The
    // progress bars are named by class string because they have no ordinal.
    const std::vector<std::string> expected = {
        "help=0 ex=0x00000000 style=0x80C000C8 pos=0,0,187,142 menu= class= caption=安装进度 font=8,400,0,1,MS Shell Dlg",
        "help=0 ex=0x00000000 style=0x50800000 pos=19,46,147,10 id=1000 class=msctls_progress32 text=",
        "help=0 ex=0x00000000 style=0x50800000 pos=19,107,148,9 id=1001 class=msctls_progress32 text=",
        "help=0 ex=0x00000000 style=0x50000007 pos=8,8,170,57 id=-1 class=#128 text=当前进度",
        "help=0 ex=0x00000000 style=0x50020000 pos=19,33,123,8 id=1002 class=#130 text=进度",
        "help=0 ex=0x00000000 style=0x50020002 pos=127,84,40,8 id=1005 class=#130 text=00:00:00",
        "help=0 ex=0x00000000 style=0x50020000 pos=19,20,147,8 id=1003 class=#130 text=统计文件信息中...",
        "help=0 ex=0x00000000 style=0x50020000 pos=152,34,17,8 id=1004 class=#130 text=00%",
        "help=0 ex=0x00000000 style=0x50020000 pos=152,95,17,8 id=1006 class=#130 text=00%",
        "help=0 ex=0x00000000 style=0x50000007 pos=7,72,171,58 id=-1 class=#128 text=总进度",
        "help=0 ex=0x00000000 style=0x50020000 pos=19,84,36,8 id=-1 class=#130 text=已用时间:",
        "help=0 ex=0x00000000 style=0x50020000 pos=19,95,17,8 id=-1 class=#130 text=进度",
    };
    EXPECT_EQ(DescribeDialog(IDD_STATE_DIALOG), expected);
}

TEST(Resources, AboutTemplate) {
    std::vector<std::string> got = DescribeDialog(IDD_ABOUTBOX);
    ASSERT_EQ(got.size(), 6u);
    const std::string first = Text(got, 3), second = Text(got, 4), third = Text(got, 5);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the label.
    EXPECT_EQ(first.rfind("技术：", 0), 0u);
    EXPECT_NE(first.find("\n\n组织："), std::string::npos);
    EXPECT_NE(first.find("\n\n翻译 ："), std::string::npos);
    EXPECT_NE(second.find("\n\n校对："), std::string::npos);
    EXPECT_EQ(third.find("："), std::string::npos) << "names only, no role label";
    EXPECT_EQ(third.find('\n'), std::string::npos) << "one line";
    // The credits have been checked by their shape; now their wording is replaced by a
    // placeholder, so that the full comparison below still covers position, style, id and class.
    for (std::size_t i = 3; i < 6; ++i) got[i] = got[i].substr(0, got[i].find(" text=")) + " text=<credits>";
    const std::vector<std::string> expected = {
        "help=0 ex=0x00000000 style=0x80C000C8 pos=0,0,296,172 menu= class= caption=关于 font=8,400,0,1,MS Shell Dlg",
        "help=0 ex=0x00000000 style=0x50010001 pos=38,148,50,14 id=1 class=#128 text=确定",
        "help=0 ex=0x00000000 style=0x5000000E pos=5,3,118,135 id=-1 class=#130 text=#135",
        "help=0 ex=0x00000000 style=0x50020000 pos=129,7,157,85 id=-1 class=#130 text=<credits>",
        "help=0 ex=0x00000000 style=0x50020000 pos=129,87,158,65 id=-1 class=#130 text=<credits>",
        "help=0 ex=0x00000000 style=0x50020000 pos=129,151,152,16 id=-1 class=#130 text=<credits>",
    };
    EXPECT_EQ(got, expected);
}

TEST(Resources, PicturesAreUncompressed32BitBottomUpBitmaps) {
    const struct {
        int id, width, height;
        LONG pixelsPerMetre;
    } cases[] = {{IDB_BACKGROUND, 390, 281, 3779}, {IDB_ABOUT, 177, 220, 2834}};
    for (const auto& c : cases) {
        Resource r = Find(RT_BITMAP, MAKEINTRESOURCEW(c.id), kChinese);
        ASSERT_TRUE(r.data) << c.id;
        // A bitmap resource starts directly with the info header; the file header of a .bmp file
        // is not stored.
        BITMAPINFOHEADER h;
        std::memcpy(&h, r.data, sizeof h);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height) << "positive: rows bottom-up";
        EXPECT_EQ(h.biBitCount, 32);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(h.biXPelsPerMeter, c.pixelsPerMetre);
        EXPECT_EQ(h.biYPelsPerMeter, c.pixelsPerMetre);
        // Rows of 32-bit pixels need no padding, so the background takes 40 + 390 * 281 * 4 =
        // 438400 bytes. The pixel loop relies on this size, hence ASSERT.
        ASSERT_EQ(r.size, 40u + static_cast<DWORD>(c.width * c.height * 4));
        const BYTE* bits = r.data + 40;
        int fourthNonZero = 0, green = 0, greenOnEdge = 0;
        for (int row = 0; row < c.height; ++row) {
            for (int x = 0; x < c.width; ++x) {
                const BYTE* p = bits + (row * c.width + x) * 4;
                fourthNonZero += p[3] != 0;
                // Bytes are stored as blue, green, red and an unused fourth. Only the exact colour
                // 0, 255, 0 counts, as in the outline cut from the picture.
                const bool key = p[0] == 0 && p[1] == 255 && p[2] == 0;
                green += key;
                // One condition covers all four edges, so a corner is counted once. Rows run
                // bottom-up here, which makes no difference to an edge test.
                greenOnEdge += key && (x == 0 || row == 0 || x == c.width - 1 || row == c.height - 1);
            }
        }
        EXPECT_EQ(fourthNonZero, 0);
        if (c.id == IDB_BACKGROUND) {
            // The number of distinct edge pixels, with the four corners not counted twice: 2 *
            // (390 + 281) - 4 = 1338. Equality means that the whole border is green.
            EXPECT_EQ(greenOnEdge, 2 * (c.width + c.height) - 4) << "outer rows and columns are cut out";
        } else {
            EXPECT_EQ(green, 0) << "the About picture has no pure green";
        }
    }
}

TEST(Resources, IconIsOne64PixelImageWithMask) {
    Resource group = Find(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME), kChinese);
    ASSERT_TRUE(group.data);
    // A header of three words and one 14-byte entry; the exact size rules out a second image.
    ASSERT_EQ(group.size, 6u + 14u);
    WORD head[3];
    std::memcpy(head, group.data, sizeof head);
    EXPECT_EQ(head[1], 1) << "icon";
    EXPECT_EQ(head[2], 1) << "one image";
    // The entry holds width and height as bytes 0 and 1, then planes at 4, bits at 6, size at 8
    // and id at 12. Where an .ico file would have a file offset, a resource has the id of the
    // image, which is looked up below.
    const BYTE* e = group.data + 6;
    WORD planes, bits, iconId;
    DWORD bytes;
    std::memcpy(&planes, e + 4, 2);
    std::memcpy(&bits, e + 6, 2);
    std::memcpy(&bytes, e + 8, 4);
    std::memcpy(&iconId, e + 12, 2);
    EXPECT_EQ(e[0], 64);
    EXPECT_EQ(e[1], 64);
    EXPECT_EQ(bits, 24);
    // 40 bytes of header, 64 * 64 * 3 = 12288 of colour and 64 * 64 / 8 = 512 of mask add up to
    // 12840.
    EXPECT_EQ(bytes, 12840u);
    EXPECT_EQ(iconId, 1);
    Resource image = Find(RT_ICON, MAKEINTRESOURCEW(iconId), kChinese);
    ASSERT_TRUE(image.data);
    EXPECT_EQ(image.size, 12840u) << "header, colour bits and a 1-bit mask";
    BITMAPINFOHEADER h;
    std::memcpy(&h, image.data, sizeof h);
    EXPECT_EQ(h.biWidth, 64);
    // An icon's header counts both layers in its height, so 64 rows are declared as 128.
    EXPECT_EQ(h.biHeight, 128) << "colour bits and mask";
    EXPECT_EQ(h.biBitCount, 24);
}

TEST(Resources, ReadMeIs577BytesOfGbkIn15Lines) {
    Resource r = Find(L"TEXT", MAKEINTRESOURCEW(IDR_README), kChinese);
    ASSERT_TRUE(r.data);
    ASSERT_EQ(r.size, 577u);
    const std::string text(reinterpret_cast<const char*>(r.data), r.size);
    EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Fifteen lines without a final break have 14 breaks. A line feed counts as bare unless a
    // carriage return stands right before it; the i > 0 test keeps a leading one from reading
    // before the text.
    int crlf = 0, bareLf = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') (i > 0 && text[i - 1] == '\r' ? crlf : bareLf)++;
    EXPECT_EQ(crlf, 14);
    EXPECT_EQ(bareLf, 0);
    EXPECT_NE(text.back(), '\n') << "no line break after the last line";
    // Valid GBK, and it says what it must.
    wchar_t wide[600];
    // With an explicit length no terminator is written, so n is the exact number of characters.
    // 600 are enough, as 577 bytes cannot decode to more than 577 characters. The flag makes an
    // invalid byte sequence fail with 0 instead of being replaced.
    const int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide, 600);
    ASSERT_GT(n, 0);
    const std::string utf8 = ToUtf8(CString(wide, static_cast<std::size_t>(n)));
    for (const char* must : {"00woi.rcf", "01woi.rcf", "02woi.rcf", "03woi.rcf", "1，", "2，", "3，", "4，", "1.1"})
        EXPECT_NE(utf8.find(must), std::string::npos) << must;
    // The lookup the program makes: the type name without regard to case.
    EXPECT_TRUE(::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_README), L"Text"));
}

TEST(Resources, ManifestAsksForNothingButTheCallersRights) {
    // Type 24 is RT_MANIFEST, and id 1 is the one the system reads when it starts a program.
    Resource r = Find(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), kEnglish);
    ASSERT_TRUE(r.data);
    const std::string xml(reinterpret_cast<const char*>(r.data), r.size);
    EXPECT_NE(xml.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(xml.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_EQ(xml.find("Common-Controls"), std::string::npos) << "classic controls";
    int manifests = 0;
    ::EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(24),
                         [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
                             // Only a lambda without captures converts to the callback type, so
                             // the counter travels through the LONG_PTR argument. Returning TRUE
                             // keeps the enumeration going; FALSE would stop it at the first
                             // manifest.
                             ++*reinterpret_cast<int*>(count);
                             return TRUE;
                         },
                         reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);
}

// The manifest says the program takes paths past 260 characters where the
// system allows them: as the system reads it (this test program carries the
// same manifest), not only as text.
TEST(Resources, ManifestDeclaresLongPathAwareness) {
    // Empty at the start, so a query that succeeded without writing anything would still fail the
    // comparison.
    wchar_t value[16] = L"";
    SIZE_T written = 0;
    ASSERT_TRUE(::QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                       L"longPathAware", value, 16, &written));
    EXPECT_STREQ(value, L"true");
}

TEST(Resources, VersionRecord) {
    Resource r = Find(RT_VERSION, MAKEINTRESOURCEW(1), kChinese);
    ASSERT_TRUE(r.data);
    // The queries return pointers into this block, so the copy must outlive every check below.
    std::vector<BYTE> copy(r.data, r.data + r.size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // 1.1.0.0, the version the run log names (text/version.h).
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
    // Each DWORD packs two 16-bit parts: 0x00010001 is 1.1 and zero is the .0.0 after it.
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS | fixed->dwFileDateLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 936);

    for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                               L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        // The table name is that same pair in hexadecimal: 0804 is 2052, and 03a8 is 936. If the
        // translation changes, this path has to change with it.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080403a8\\") + key;
        ASSERT_TRUE(::VerQueryValueW(copy.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) << ToUtf8(key);
        // For a string the length counts characters with the terminator, so 1 would be an empty
        // value.
        EXPECT_GT(length, 1u) << ToUtf8(key);
        // Matches FileVersion and ProductVersion, whose text must agree with the constant in the
        // code.
        if (std::wstring(key).find(L"Version") != std::wstring::npos) {
            EXPECT_STREQ(value, kProgramVersion);
        }
    }
}

TEST(Resources, AllButTheManifestAreChinese) {
    // Ids are written as numbers, so renumbering in res/resource.h does not carry this list along
    // and has to be repeated here.
    const struct {
        const wchar_t* type;
        int id;
    } chinese[] = {{RT_DIALOG, 102},       {RT_DIALOG, 130}, {RT_DIALOG, 131}, {L"TEXT", 132}, {RT_BITMAP, 129},
                   {RT_BITMAP, 135},       {RT_GROUP_ICON, 128}, {RT_ICON, 1}, {RT_VERSION, 1}};
    for (const auto& c : chinese) {
        EXPECT_TRUE(Find(c.type, MAKEINTRESOURCEW(c.id), kChinese).data) << c.id;
        // The English lookup must fail too: otherwise a second copy in that language could go
        // unnoticed.
        EXPECT_FALSE(Find(c.type, MAKEINTRESOURCEW(c.id), kEnglish).data) << c.id;
    }
    EXPECT_FALSE(Find(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), kChinese).data);
}
