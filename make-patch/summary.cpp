/*
 * Formats the closing report for the console. PrintSummary walks the archives once, giving a delta
 * archive one line and art.rcf two, and takes the entry count of the check line from art.rcf. The
 * helpers work in integers only, so percentages and ratios are cut off, not rounded.
 */
#include "make-patch/summary.h"

namespace mp {

// A comma goes before a digit when the count of digits from there to the end is a multiple of
// three, except at the very front: 1234567 has 7 digits, so commas fall at i = 1 and i = 4.
CString Thousands(std::uint64_t value) {
    std::wstring digits = std::to_wstring(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += L',';
        out += digits[i];
    }
    return CString(out);
}

namespace {

// Works in tenths of a percent: 1234 of 10000 gives permille 123, printed as 12.3%. A whole of
// zero has no share and prints a dash.
CString Share(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return L"-";
    const std::uint64_t permille = part * 1000 / whole;
    return CString::Formatted(L"%u.%u%%", static_cast<unsigned>(permille / 10), static_cast<unsigned>(permille % 10));
}

// The size xdelta3's defaults alone gave (what earlier releases wrote), and the kept size as a multiple of it.
CString AgainstDefaults(std::uint64_t bytes, std::uint64_t defaults) {
    // Without a default size there is nothing to divide by, and the archive's line simply ends
    // earlier.
    if (defaults == 0) return {};
    // 750 bytes against 1000 give 75 hundredths, printed as 0.75; the two-digit padding keeps 105
    // hundredths from reading as 1.5.
    const std::uint64_t hundredths = bytes * 100 / defaults;
    return CString::Formatted(L"；默认编码 %s 字节，现为其 %u.%02u 倍", Thousands(defaults), static_cast<unsigned>(hundredths / 100),
                              static_cast<unsigned>(hundredths % 100));
}

}  // namespace

void PrintSummary(const Report& report, Console& console) {
    console.Line(CString::Formatted(L"补丁已生成并通过校验：%s", report.out));
    std::uint64_t deltaEntries = 0, plainEntries = 0, checkedEntries = 0;
    for (const ArchiveReport& a : report.archives) {
        // A report with no entries and no patch prints nothing, except for art.rcf, where zero
        // changed entries is itself worth telling.
        if (a.art.empty() && a.entries == 0 && a.patchBytes == 0 && a.name != L"art.rcf") continue;
        if (a.name != L"art.rcf") {
            console.Line(CString::Formatted(L"  %-12s 原版 %s 字节，译本 %s 字节，补丁 %s 字节（%s，编码 %s）%s", a.name,
                                            Thousands(a.original.size), Thousands(a.result.size), Thousands(a.patchBytes),
                                            Share(a.patchBytes, a.result.size), a.encoding,
                                            AgainstDefaults(a.patchBytes, a.defaultBytes)));
            continue;
        }
        std::uint64_t bytes = 0, defaults = 0;
        for (const ArtPatchFile& f : a.art) {
            bytes += f.fileSize;
            defaults += f.defaultSize;
            (f.delta ? deltaEntries : plainEntries) += 1;
        }
        checkedEntries = a.art.size();
        console.Line(CString::Formatted(L"  %-12s 原版 %s 字节，patch\\art 共 %u 个文件 %s 字节（%s）%s", a.name,
                                        Thousands(a.original.size), static_cast<unsigned>(a.art.size()), Thousands(bytes),
                                        Share(bytes, a.original.size), AgainstDefaults(bytes, defaults)));
        console.Line(CString::Formatted(L"  %-12s 条目 %s 个，改动 %u 个：整体替换 %u 个，差异补丁 %u 个", L"",
                                        Thousands(a.entries), static_cast<unsigned>(a.art.size()),
                                        static_cast<unsigned>(plainEntries), static_cast<unsigned>(deltaEntries)));
    }
    console.Line(CString::Formatted(L"  校验：3 个存档补丁由解码器还原后与译本一致；%u 个改动条目按安装程序的方式重建后与译本一致",
                                    static_cast<unsigned>(checkedEntries)));
    if (report.installVerified) console.Line(L"  实际安装（--verify-install）：在临时副本上安装后，每个存档都与译本一致");
    if (!report.warnings.empty())
        console.Line(CString::Formatted(L"  警告 %u 条（见上）", static_cast<unsigned>(report.warnings.size())));
}

}  // namespace mp
