/*
 * Fixes the behaviour of `CXmlDocument` as a reader and writer of project files: how attribute
 * text becomes numbers, how nodes are found, which files are refused and what a save leaves on
 * disk. The attribute getters work on the attributes selected last, so reading always goes from
 * `Load` through a node and `SelectAttributes` to the getter. Most reading tests do this through
 * one helper that writes the text to the test folder first. The writing tests build a tree, save
 * it and compare it as bytes, through an outside XML tool or by loading it again.
 */
#include "project/XmlDocument.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/File.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using test::ReadBytes;
using test::RunTool;
using test::TestPath;
using test::TestPathW;
using test::WriteBytes;

/// Loads the text as a file and selects the attributes of the root's first child.
struct Loaded {
    CXmlDocument document;
    HRESULT loaded = E_FAIL;
    XmlNode root;

    // A refused file leaves `root` empty, and the last two calls still run on it; the test of bad
    // files depends on that. `name` lets a test load a second file without overwriting one it
    // still needs.
    explicit Loaded(const std::string& xml, const std::string& name = "in.xml") {
        WriteBytes(TestPathW(name), xml);
        loaded = document.Load(TestPathW(name));
        root = document.SelectRootNode("Project");
        document.SelectAttributes(root.FirstChild());
    }
};

TEST(XmlDocument, GettersFollowTheFileFormat) {
    // One text with the result of each getter. The bool is true exactly where the unsigned value
    // is not zero, so "true" and ".5" both read as false.
    struct Case {
        const char* text;
        uint32_t uintValue;
        bool boolValue;
        int64_t int64Value;
        float floatValue;
    };
    constexpr float kMax = std::numeric_limits<float>::max();
    // `#` starts a hexadecimal number for the unsigned getter only, and too many digits stop at
    // 4,294,967,295. Decimal text is limited to the signed 32-bit range first and then taken as
    // unsigned: "3000000000" gives 2,147,483,647 and "-1" gives 4,294,967,295. Floats beyond the
    // range stop at the largest finite value, and the words for infinity and not-a-number give 0.
    // Digits and exponent are weighed together, so a tiny fraction with e52 can still be 1.
    const Case cases[] = {
        {"#1F", 31, true, 0, 0.0f},
        {"#", 0, false, 0, 0.0f},
        {"#ffffffff", 4294967295u, true, 0, 0.0f},
        {"#123456789", 4294967295u, true, 0, 0.0f},
        {"#1Fzz", 31, true, 0, 0.0f},
        {"12abc", 12, true, 12, 12.0f},
        {"-1", 4294967295u, true, -1, -1.0f},
        {"-5", 4294967291u, true, -5, -5.0f},
        {"  +7", 7, true, 7, 7.0f},
        {"1", 1, true, 1, 1.0f},
        {"0", 0, false, 0, 0.0f},
        {"true", 0, false, 0, 0.0f},
        {"", 0, false, 0, 0.0f},
        {"3000000000", 2147483647u, true, 3000000000, 3.0e9f},
        {"-2147483648", 2147483648u, true, -2147483648LL, -2147483648.0f},
        {"99999999999999999999", 2147483647u, true, std::numeric_limits<int64_t>::max(), 1e20f},
        {"-99999999999999999999", 2147483648u, true, std::numeric_limits<int64_t>::min(), -1e20f},
        {"2.5e2x", 2, true, 2, 250.0f},
        {".5", 0, false, 0, 0.5f},
        {"1e", 1, true, 1, 1.0f},
        {"-0.125E-1", 0, false, 0, -0.0125f},
        {"nan", 0, false, 0, 0.0f},
        {"inf", 0, false, 0, 0.0f},
        {"-infinity", 0, false, 0, 0.0f},
        {"1e39", 1, true, 1, kMax},
        {"-1e400", 4294967295u, true, -1, -kMax},
        {"1e-50", 1, true, 1, 0.0f},
        {"0.0000000000000000000000000000000000000000000000000001e52", 0, false, 0, 1.0f},
        {"1.401298464e-45", 1, true, 1, std::bit_cast<float>(1u)},
    };
    // All texts become attributes `a0`, `a1` and so on of one element. They are not escaped, so a
    // new case must not contain quotes, `&` or `<`.
    std::string xml = "<Project><E";
    for (size_t i = 0; i < std::size(cases); ++i)
        xml += " a" + std::to_string(i) + "=\"" + cases[i].text + "\"";
    xml += "/></Project>";
    Loaded in(xml);
    ASSERT_EQ(in.loaded, S_OK);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        const std::string name = "a" + std::to_string(i);
        // Starting values that differ from the usual results reveal a getter that reports success
        // without storing anything.
        uint32_t u = 99;
        bool b = true;
        int64_t l = 99;
        float f = 99.0f;
        // The result is S_OK even for text that is no number; only an absent attribute is a
        // failure.
        EXPECT_EQ(in.document.GetAttributeUInt(name, u), S_OK);
        EXPECT_EQ(u, c.uintValue);
        EXPECT_EQ(in.document.GetAttributeBool(name, b), S_OK);
        EXPECT_EQ(b, c.boolValue);
        EXPECT_EQ(in.document.GetAttributeInt64(name, l), S_OK);
        EXPECT_EQ(l, c.int64Value);
        EXPECT_EQ(in.document.GetAttributeFloat(name, f), S_OK);
        // Comparing the bits also separates 0 from -0, which are equal as floats. "-infinity" has
        // to give the positive zero.
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(c.floatValue)) << f;
    }
}

TEST(XmlDocument, MissingAttributesGiveDefaultsAndFail) {
    Loaded in("<Project><E present=\"\" Name=\"x\"/></Project>");
    ASSERT_EQ(in.loaded, S_OK);
    uint32_t u = 5;
    bool b = true;
    int64_t l = 5;
    float f = 5.0f;
    std::wstring s = L"old";
    wchar_t buffer[8] = L"old";
    // Every variable holds an old value beforehand, so the comparison below proves that a failed
    // getter clears its output and does not leave it alone.
    EXPECT_EQ(in.document.GetAttributeUInt("missing", u), E_FAIL);
    EXPECT_EQ(in.document.GetAttributeBool("missing", b), E_FAIL);
    EXPECT_EQ(in.document.GetAttributeInt64("missing", l), E_FAIL);
    EXPECT_EQ(in.document.GetAttributeFloat("missing", f), E_FAIL);
    EXPECT_EQ(in.document.GetAttributeString("missing", s), E_FAIL);
    EXPECT_EQ(in.document.GetAttribute("missing", buffer), E_FAIL);
    EXPECT_EQ(std::tuple(u, b, l, f, s, std::wstring(buffer)), std::tuple(0u, false, 0, 0.0f, L"", L""));

    // Attribute names are exact.
    EXPECT_EQ(in.document.GetAttributeString("name", s), E_FAIL);
    // An attribute that is present but empty is a success with empty text, unlike a missing one.
    EXPECT_EQ(in.document.GetAttributeString("present", s), S_OK);
    EXPECT_EQ(s, L"");

    // After the release nothing is selected, so even `Name`, which the element does have, is no
    // longer found.
    ASSERT_EQ(in.document.ReleaseAttributes(), S_OK);
    EXPECT_EQ(in.document.GetAttributeString("Name", s), E_FAIL);
    EXPECT_EQ(in.document.SelectAttributes(XmlNode()), E_FAIL);
}

TEST(XmlDocument, FixedBuffersAreCutAndTerminated) {
    Loaded in("<Project><E Name=\"abcdefghij\" Wide=\"\xC3\xA9\xF0\x9F\x8E\xB5\"/></Project>");
    // Room for four characters and the terminator: ten letters are cut to "abcd", and the getter
    // still returns S_OK.
    wchar_t buffer[5];
    EXPECT_EQ(in.document.GetAttribute("Name", buffer), S_OK);
    EXPECT_EQ(std::wstring(buffer), L"abcd");
    std::wstring wide;
    EXPECT_EQ(in.document.GetAttributeString("Wide", wide), S_OK);
    // The six bytes in the file are two characters in UTF-8, one of them outside the 16-bit range.
    EXPECT_EQ(wide, L"\u00E9\U0001F3B5");
}

TEST(XmlDocument, SectionsMatchExactlyAndChildrenIgnoreCase) {
    Loaded in(
        "<Project><editcontent/><EditContent><file n=\"1\"/><!-- note --><FILE n=\"2\"/>\n  <Other/>"
        "<File n=\"3\"/></EditContent></Project>");
    ASSERT_EQ(in.loaded, S_OK);
    EXPECT_FALSE(in.document.SelectRootNode("project"));
    // The lower-case element stands first in the file and has to be passed over, because sections
    // are matched by exact case.
    const XmlNode section = CXmlDocument::SelectSingleNode(in.root, "EditContent");
    ASSERT_TRUE(section);
    EXPECT_EQ(section.Name(), "EditContent");
    EXPECT_FALSE(CXmlDocument::SelectSingleNode(in.root, "EDITCONTENT"));

    // The comment and the blank text are no children; the walk meets every element.
    std::vector<std::string> seen;
    for (XmlNode child = CXmlDocument::GetFirstChild(section); child; child = child.NextSibling()) {
        // `IsNamed` ignores case, so `file`, `FILE` and `File` all pass while `Other` does not.
        if (!child.IsNamed("File")) {
            seen.push_back("other");
            continue;
        }
        std::wstring n;
        in.document.SelectAttributes(child);
        in.document.GetAttributeString("n", n);
        seen.push_back(test::Narrow(n));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "other", "3"}));
}

TEST(XmlDocument, LoadKeepsNothingOfABadFile) {
    const std::string whole =
        "<Project Version=\"9.0\"><EditContent><File n=\"1\"/><File n=\"2\"/></EditContent></Project>";
    struct Case {
        const char* name;
        std::string xml;
        HRESULT result;
    };
    // The last tag has ten characters, so the second case lacks `</Project>` and nothing else.
    // S_FALSE is not negative, so a test with FAILED would take it for success; callers have to
    // compare with S_OK.
    const Case cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), S_FALSE},
        {"without the last tag", whole.substr(0, whole.size() - 10), S_FALSE},
        {"not XML", "RIFF\x10\0\0\0WAVE", S_FALSE},
        {"empty", "", S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded in(c.xml);
        EXPECT_EQ(in.loaded, c.result);
        EXPECT_FALSE(in.root);
    }
    CXmlDocument document;
    EXPECT_EQ(document.Load(L""), E_FAIL);
    // A file that cannot be opened gives a real error code, in contrast to one that opens but does
    // not parse.
    EXPECT_TRUE(FAILED(document.Load(TestPathW("missing.xml"))));
    EXPECT_FALSE(document.SelectRootNode("Project"));
}

TEST(XmlDocument, LoadDetectsTheEncoding) {
    // "<Project Name="é"/>" in UTF-16 with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // Each unit is written with its low byte first, as the mark FF FE announces: U+00E9 becomes E9
    // 00.
    for (const char16_t c : std::u16string(u"<Project Name=\"\u00E9\"><E/></Project>")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    Loaded in(utf16);
    ASSERT_EQ(in.loaded, S_OK);
    ASSERT_EQ(in.document.SelectAttributes(in.root), S_OK);
    std::wstring name;
    EXPECT_EQ(in.document.GetAttributeString("Name", name), S_OK);
    EXPECT_EQ(name, L"\u00E9");
}

TEST(XmlDocument, SavesElementsInAppendOrderAndReplacesAttributesInPlace) {
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    ASSERT_EQ(root.SetAttribute("Application", std::wstring_view(L"Mellovar")), S_OK);
    ASSERT_EQ(root.SetAttribute("Version", std::wstring_view(L"9.0")), S_OK);
    ASSERT_EQ(document.AppendToDocument(root), S_OK);
    // A document has one root, so a second is refused and the first stays.
    EXPECT_EQ(document.AppendToDocument(document.CreateElement("Second")), E_FAIL);

    // Created in the opposite order to the one in which they are appended, so the saved order can
    // only come from the appending. `Dropped` is never appended and must not reach the file.
    XmlNode second = document.CreateElement("Second");
    XmlNode first = document.CreateElement("First");
    XmlNode dropped = document.CreateElement("Dropped");
    ASSERT_TRUE(dropped);
    // S_OK is 0, so the combined value stays S_OK only if every call returned it.
    HRESULT hr = first.SetAttribute("AudioSubType", int32_t{1});
    hr |= first.SetAttribute("Dirty", int16_t{1});
    hr |= first.SetAttribute("AudioSubType", int32_t{7});
    // The bits of an unsigned mask go out as a signed number, "-1", and the unsigned getter turns
    // that back into 0xFFFFFFFF at the end of this test.
    hr |= first.SetAttribute("Mask", static_cast<int32_t>(0xFFFFFFFFu));
    hr |= first.SetAttribute("Start", int64_t{-5'000'000'000});
    hr |= first.SetAttribute("Path", std::wstring_view(L"a&b <\"c\">/\u00E9"));
    hr |= second.AppendChild(document.CreateElement("Inner"));
    hr |= root.AppendChild(first);
    hr |= root.AppendChild(second);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(root.AppendChild(XmlNode()), E_FAIL);
    EXPECT_FALSE(document.CreateElement(""));
    // A document made for writing has no loaded root.
    EXPECT_FALSE(document.SelectRootNode("Project"));

    const std::wstring path = TestPathW("saved.xml");
    ASSERT_EQ(document.Save(path), S_OK);
    const std::string saved = ReadBytes(path);
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // file begins.
    EXPECT_EQ(saved.rfind("<Project Application=\"Mellovar\" Version=\"9.0\">", 0), 0u) << saved;
    // An independent parser sees the same tree, attributes in the order first set.
    EXPECT_EQ(RunTool("xmllint --noout saved.xml && xmllint --xpath 'name(/Project/*[1])' saved.xml"), "First\n");
    EXPECT_EQ(RunTool("xmllint --xpath 'name(/Project/*[2]/*[1])' saved.xml"), "Inner\n");
    EXPECT_EQ(RunTool("xmllint --xpath 'count(//Dropped)' saved.xml"), "0\n");
    EXPECT_EQ(RunTool("xmllint --xpath 'string(/Project/First/@Path)' saved.xml"), "a&b <\"c\">/\xC3\xA9\n");
    // The cut ends at the first `/` after the tag's start, which is the one inside the `Path`
    // value. What is left shows that `AudioSubType` kept its first place with its second value,
    // and that `&`, `<` and quotes are escaped while `>` is not.
    const size_t at = saved.find("<First ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(
        saved.substr(at, saved.find('/', at) - at),
        "<First AudioSubType=\"7\" Dirty=\"1\" Mask=\"-1\" Start=\"-5000000000\" Path=\"a&amp;b &lt;&quot;c&quot;>");

    Loaded in(saved, "again.xml");
    ASSERT_EQ(in.loaded, S_OK);
    uint32_t mask = 0;
    int64_t start = 0;
    EXPECT_EQ(in.document.GetAttributeUInt("Mask", mask), S_OK);
    EXPECT_EQ(in.document.GetAttributeInt64("Start", start), S_OK);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    EXPECT_EQ(start, -5'000'000'000);
}

/// Flushes denormal results and takes denormal operands as zero while it lives.
class DenormalsAsZero {
public:
#if defined(__SSE__)
    // Bits of the SSE control register: the first turns denormal results into zero, the second
    // reads denormal operands as zero.
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    // The whole register is saved, so the destructor also restores rounding and exception settings
    // as they were. The register belongs to the thread, so other threads are not affected.
    DenormalsAsZero() : m_saved(_mm_getcsr()) {
        _mm_setcsr(m_saved | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalsAsZero() {
        _mm_setcsr(m_saved);
    }

private:
    unsigned m_saved;
#endif
};

TEST(XmlDocument, FloatsReadBackWithTheSameBits) {
    // Denormals carry small integers stored as float bits; the rest cover the edges of the range. Libraries that a
    // host loads may make the process take denormals as zero, as here.
    DenormalsAsZero denormalsAsZero;
    // Among them are the smallest and largest denormal (0x00000001, 0x007FFFFF), the smallest
    // normal value (0x00800000), the largest finite one (0x7F7FFFFF), negative zero (0x80000000)
    // and 16,777,215 (0x4B7FFFFF).
    const uint32_t patterns[] = {0x00000001, 0x00000007, 0x007FFFFF, 0x00800000, 0x3DCCCCCD, 0x3F800000,
                                 0x7F7FFFFF, 0x80000001, 0xBF800001, 0x80000000, 0x4B7FFFFF};
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    ASSERT_EQ(document.AppendToDocument(root), S_OK);
    XmlNode values = document.CreateElement("Values");
    for (size_t i = 0; i < std::size(patterns); ++i)
        ASSERT_EQ(values.SetAttribute("v" + std::to_string(i), std::bit_cast<float>(patterns[i])), S_OK);
    ASSERT_EQ(root.AppendChild(values), S_OK);
    ASSERT_EQ(document.Save(TestPathW("floats.xml")), S_OK);

    // Still inside the special mode, so the parsing has to manage without denormal arithmetic just
    // as the writing did.
    Loaded in(ReadBytes(TestPathW("floats.xml")), "floats-again.xml");
    ASSERT_EQ(in.loaded, S_OK);
    for (size_t i = 0; i < std::size(patterns); ++i) {
        float value = 0.0f;
        ASSERT_EQ(in.document.GetAttributeFloat("v" + std::to_string(i), value), S_OK);
        // Compared as integers, because in this mode a float comparison would take all denormals
        // for zero and find 0x00000001 equal to 0x00000007.
        EXPECT_EQ(std::bit_cast<uint32_t>(value), patterns[i]) << i;
    }
}

TEST(XmlDocument, AFailedSaveLeavesTheOldFile) {
    const std::wstring path = TestPathW("project.xml");
    WriteBytes(path, "<Project old=\"1\"/>");
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    // The root exists but has not been appended, so the document is still empty and the save is
    // refused.
    EXPECT_EQ(document.Save(path), E_UNEXPECTED);
    ASSERT_EQ(document.AppendToDocument(root), S_OK);
    {
        // The fault lasts only for this block, and `Happened` makes sure that the error came from
        // it and not from some other cause.
        ScopedWriteFault fault(1);
        EXPECT_EQ(document.Save(path), E_OUTOFMEMORY);
        EXPECT_TRUE(fault.Happened());
    }
    EXPECT_EQ(ReadBytes(path), "<Project old=\"1\"/>");
    // The folder holds the old file and nothing else, so the failed save has not left a partly
    // written file beside it.
    EXPECT_EQ(test::FilesIn(TestPathW()), std::vector<std::string>{"project.xml"});
}

}  // namespace
}  // namespace brevasco
