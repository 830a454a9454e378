/*
 * Wraps a pugixml tree so that callers build, save, load and query a document through HRESULTs and
 * typed attributes. While building, a new element waits under an unnamed holder node, is filled,
 * then moved to its parent; the finished root is moved to the top level, and saving skips the
 * holder. For reading, a load comes first, then nodes are selected by name and one element at a
 * time is made the source of the attribute getters. Numbers go through parsers that clamp instead
 * of failing, so a typed getter fails for a missing attribute, not for a malformed value.
 */
#include "project/XmlDocument.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/File.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

// Beyond any text length, so that adding a digit count cannot overflow.
constexpr int64_t kExponentLimit = int64_t{1} << 40;

constexpr unsigned kSaveFormat = pugi::format_default | pugi::format_no_declaration;

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Independent of the locale; bytes of multi-byte UTF-8 characters pass unchanged.
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    const char lower = LowerAscii(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// Leading blanks, a sign and decimal digits, stopping at the limits of the type.
template <class Integer>
Integer ParseDecimal(std::string_view text) {
    using Limits = std::numeric_limits<Integer>;
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Accumulated negatively, since the negative range is the larger one.
    Integer value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        const Integer digit = text[at] - '0';
        // Tested before the multiplication, which would otherwise overflow. For int32_t and a
        // value of -214748364, a next digit 8 has the limit -214748364 and gives exactly the
        // minimum; a 9 has the limit -214748363 and stops here.
        if (value < (Limits::min() + digit) / 10)
            return negative ? Limits::min() : Limits::max();
        value = static_cast<Integer>(value * 10 - digit);
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "2147483648" as an int32_t becomes 2147483647.
    return value == Limits::min() ? Limits::max() : static_cast<Integer>(-value);
}

// Stops at the first character that is no hex digit, so an empty text gives 0. The sum is held in
// 64 bits and checked after each digit, so it can't wrap before it is clamped.
uint32_t ParseHex(std::string_view digits) {
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

constexpr uint32_t kFloatSignBit = 0x80000000u;
constexpr uint32_t kFloatExponentBits = 0x7F800000u;
constexpr uint32_t kFloatMantissaBits = 0x007FFFFFu;
// A denormal float is its mantissa times 2^-149.
constexpr int kDenormalExponent = -149;
// Significant digits that tell every float from its neighbours.
constexpr int kFloatDigits = 9;

/// Sets the sign by its bit. A process may run with denormals taken as zero, so the float is not computed on.
float WithSign(float value, bool negative) {
    const uint32_t bits = std::bit_cast<uint32_t>(value) & ~kFloatSignBit;
    return std::bit_cast<float>(negative ? bits | kFloatSignBit : bits);
}

// A string_view must not be built from a null pointer; a missing attribute becomes an empty text,
// which the parsers turn into 0.
std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace

// The '#' must be the very first character, as blanks are skipped for decimals only. A decimal is
// read as signed and then reinterpreted: "-1" gives 0xFFFFFFFF, but "4294967295" stops at
// 2147483647, while "#FFFFFFFF" keeps all its bits.
uint32_t ParseXmlUInt(std::string_view text) {
    if (!text.empty() && text.front() == '#')
        return ParseHex(text.substr(1));
    return static_cast<uint32_t>(ParseDecimal<int32_t>(text));
}

int64_t ParseXmlInt64(std::string_view text) {
    return ParseDecimal<int64_t>(text);
}

// Measures the number first, then converts exactly that range: as a float, else as a double, else
// by its order of magnitude. Trailing text is ignored, a text without digits gives 0, and a value
// too large gives the largest float, not infinity.
float ParseXmlFloat(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';

    // The number's extent: digits with at most one point, then an exponent only if it has digits.
    const size_t start = at;
    // Counted in digits, not characters: for "12.5" it is 2, the number of digits before the
    // point.
    int64_t pointAt = -1;
    int64_t firstNonZero = -1;  // among the digits, counted from 0
    int64_t digits = 0;
    for (; at < text.size(); ++at) {
        if (IsDigit(text[at])) {
            if (firstNonZero < 0 && text[at] != '0')
                firstNonZero = digits;
            ++digits;
        } else if (text[at] == '.' && pointAt < 0) {
            pointAt = digits;
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0.0f;
    // Keeps the sign of "-0". It also ensures that the magnitude estimate below has a significant
    // digit to start from, whatever the exponent says.
    if (firstNonZero < 0)
        return WithSign(0.0f, negative);
    int64_t exponent = 0;
    if (at + 1 < text.size() && LowerAscii(text[at]) == 'e') {
        size_t exponentAt = at + 1;
        if (text[exponentAt] == '+' || text[exponentAt] == '-')
            ++exponentAt;
        // In "1.5e" or "1.5e+x" the 'e' belongs to the trailing text, and the number ends before
        // it.
        if (exponentAt < text.size() && IsDigit(text[exponentAt])) {
            size_t end = exponentAt;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
            exponent = ParseDecimal<int64_t>(text.substr(at + 1, end - at - 1));
            at = end;
        }
    }

    // The range begins after the sign, because from_chars does not accept a leading '+'.
    const char* first = text.data() + start;
    const char* last = text.data() + at;
    float value = 0.0f;
    if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last)
        return WithSign(value, negative);
    // Some libraries refuse a float that parses to a denormal. A double holds every float as a normal number.
    double wide = 0.0;
    if (const auto [end, error] = std::from_chars(first, last, wide); error == std::errc() && end == last) {
        value = std::fabs(wide) > std::numeric_limits<float>::max() ? std::numeric_limits<float>::max()
                                                                    : static_cast<float>(wide);
    } else {
        // Beyond a double too; the place of the first significant digit tells which way.
        const int64_t integerDigits = pointAt < 0 ? digits : pointAt;
        // The power of ten just above the digits: "0.001" has one integer digit and its first
        // non-zero at index 3, giving -2, and "12" gives 2. So "12e400" sums to 402 and becomes
        // the largest float, and "0.001e-400" sums to -402 and becomes 0.
        const int64_t magnitude = integerDigits - firstNonZero;
        const bool huge = magnitude + std::clamp<int64_t>(exponent, -kExponentLimit, kExponentLimit) > 0;
        value = huge ? std::numeric_limits<float>::max() : 0.0f;
    }
    return WithSign(value, negative);
}

// Ignores ASCII case, unlike SelectSingleNode and the attribute lookup, which need the exact
// spelling.
bool XmlNode::IsNamed(std::string_view name) const {
    if (m_node.type() != pugi::node_element)
        return false;
    const std::string_view own = m_node.name();
    if (own.size() != name.size())
        return false;
    for (size_t i = 0; i < own.size(); ++i) {
        if (LowerAscii(own[i]) != LowerAscii(name[i]))
            return false;
    }
    return true;
}

// Moves the child with its subtree and doesn't copy it, so the caller's handle stays valid and the
// element leaves its former parent. pugixml refuses a move between documents or into the child's
// own subtree, which comes back as E_FAIL.
HRESULT XmlNode::AppendChild(XmlNode child) {
    if (!*this || !child || child.m_node.type() != pugi::node_element)
        return E_FAIL;
    return m_node.append_move(child.m_node) ? S_OK : E_FAIL;
}

// An existing attribute is overwritten in place, so a name occurs once however often it is set.
// The views are copied because pugixml needs terminated strings.
HRESULT XmlNode::SetAttributeText(std::string_view name, std::string_view text) {
    if (m_node.type() != pugi::node_element || name.empty())
        return E_FAIL;
    const std::string key(name);
    pugi::xml_attribute attribute = m_node.attribute(key.c_str());
    if (!attribute)
        attribute = m_node.append_attribute(key.c_str());
    return attribute && attribute.set_value(std::string(text).c_str()) ? S_OK : E_FAIL;
}

HRESULT XmlNode::SetAttribute(std::string_view name, std::wstring_view text) {
    return SetAttributeText(name, ToUtf8(text));
}

HRESULT XmlNode::SetAttribute(std::string_view name, int16_t value) {
    return SetAttribute(name, int64_t{value});
}

HRESULT XmlNode::SetAttribute(std::string_view name, int32_t value) {
    return SetAttribute(name, int64_t{value});
}

// The narrower integer overloads end here too. The longest value has 20 characters, and to_chars
// adds no terminator, hence the explicit length.
HRESULT XmlNode::SetAttribute(std::string_view name, int64_t value) {
    char text[24];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return SetAttributeText(name, std::string_view(text, result.ptr));
}

HRESULT XmlNode::SetAttribute(std::string_view name, float value) {
    char text[32];
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    auto result = std::to_chars(std::begin(text), std::end(text), value);
    // Small integers stored as float bits are denormals. Where a library has made the process take denormals as
    // zero, the float formatter would write "0"; their value is formed from the bits as a double, which is normal.
    if ((bits & kFloatExponentBits) == 0 && (bits & kFloatMantissaBits) != 0) {
        // For bits 0x00000001 this is 1 * 2^-149, written as "1.40129846e-45", which ParseXmlFloat
        // turns back into the same bits.
        const double magnitude = std::ldexp(static_cast<double>(bits & kFloatMantissaBits), kDenormalExponent);
        result = std::to_chars(std::begin(text), std::end(text), (bits & kFloatSignBit) != 0 ? -magnitude : magnitude,
                               std::chars_format::general, kFloatDigits);
    }
    return SetAttributeText(name, std::string_view(text, result.ptr));
}

CXmlDocument::CXmlDocument() = default;

// The tree owns the element from the start, under the holder that is made on first use. An element
// that is never appended stays there and is left out of the saved file.
XmlNode CXmlDocument::CreateElement(std::string_view name) {
    if (name.empty())
        return {};
    if (!m_unplaced)
        m_unplaced = m_document.append_child(pugi::node_element);
    return XmlNode(m_unplaced.append_child(std::string(name).c_str()));
}

// Allows one root element: a second one, or the same one again, gets E_FAIL. The holder is also a
// top-level element and so has to be exempted.
HRESULT CXmlDocument::AppendToDocument(XmlNode root) {
    if (!root || root.Raw() == m_unplaced)
        return E_FAIL;
    for (const pugi::xml_node child : m_document.children()) {
        if (child.type() == pugi::node_element && child != m_unplaced)
            return E_FAIL;
    }
    return XmlNode(m_document).AppendChild(root);
}

HRESULT CXmlDocument::Save(std::wstring_view path) const {
    if (path.empty())
        return E_INVALIDARG;
    struct StringWriter : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;
    // Comments and other non-element nodes are printed but do not count as a root. Everything is
    // gathered in memory first, so the target is not touched before this is known.
    bool hasRoot = false;
    for (const pugi::xml_node child : m_document.children()) {
        if (child == m_unplaced)
            continue;
        hasRoot |= child.type() == pugi::node_element;
        child.print(writer, "\t", kSaveFormat, pugi::encoding_utf8);
    }
    // A file without a root element is no document; it must not replace one.
    return hasRoot ? WriteWholeFile(path, writer.text) : E_UNEXPECTED;
}

HRESULT CXmlDocument::Load(std::wstring_view path) {
    m_document.reset();
    // These handles point into the tree just reset and would dangle; handles that callers kept
    // from before are invalid as well.
    m_unplaced = {};
    m_attributes = {};
    m_loaded = false;
    if (path.empty())
        return E_FAIL;
    std::string content;
    if (const HRESULT hr = ReadWholeFile(path, content); FAILED(hr))
        return hr;
    // A malformed file leaves a partial tree, which would read as a smaller project.
    if (!m_document.load_buffer(content.data(), content.size(), pugi::parse_default, pugi::encoding_auto)) {
        m_document.reset();
        // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK to notice a malformed
        // file. The document is then empty, and SelectRootNode returns a null node.
        return S_FALSE;
    }
    m_loaded = true;
    return S_OK;
}

// Looks at direct children only and returns the first match, or a null node.
XmlNode CXmlDocument::SelectSingleNode(XmlNode node, std::string_view name) {
    if (!node || name.empty())
        return {};
    return XmlNode(node.Raw().child(std::string(name).c_str()));
}

// Gives a null node unless the last Load succeeded, so a document built in memory cannot be
// queried this way.
XmlNode CXmlDocument::SelectRootNode(std::string_view name) const {
    return m_loaded ? SelectSingleNode(XmlNode(m_document), name) : XmlNode();
}

// There is one selection per document. A reader that goes on to another element replaces it, and
// must select its own again before reading more attributes. A failed call leaves nothing selected.
HRESULT CXmlDocument::SelectAttributes(XmlNode node) {
    m_attributes = {};
    if (!node || node.Raw().type() != pugi::node_element)
        return E_FAIL;
    m_attributes = node.Raw();
    return S_OK;
}

HRESULT CXmlDocument::ReleaseAttributes() {
    m_attributes = {};
    return S_OK;
}

// Null means missing or nothing selected, while an attribute that is present but empty yields "".
// The getters rely on this: the first fails, the second succeeds. The pointer belongs to the tree.
const char* CXmlDocument::FindAttribute(std::string_view name) const {
    if (!m_attributes)
        return nullptr;
    const pugi::xml_attribute attribute = m_attributes.attribute(std::string(name).c_str());
    return attribute ? attribute.value() : nullptr;
}

// Like the other getters, it overwrites the output even when the attribute is missing, so a
// caller's default must be set after the failure, not before the call.
HRESULT CXmlDocument::GetAttribute(std::string_view name, wchar_t* buffer, size_t capacity) const {
    if (buffer == nullptr || capacity == 0)
        return E_FAIL;
    const char* text = FindAttribute(name);
    CopyText(buffer, capacity, FromUtf8(TextOf(text)));
    return text != nullptr ? S_OK : E_FAIL;
}

HRESULT CXmlDocument::GetAttributeUInt(std::string_view name, uint32_t& value) const {
    const char* text = FindAttribute(name);
    value = ParseXmlUInt(TextOf(text));
    return text != nullptr ? S_OK : E_FAIL;
}

HRESULT CXmlDocument::GetAttributeBool(std::string_view name, bool& value) const {
    const char* text = FindAttribute(name);
    // A numeric test: "1" and "-1" are true, while a word such as "true" has no digits and counts
    // as 0.
    value = ParseXmlUInt(TextOf(text)) != 0;
    return text != nullptr ? S_OK : E_FAIL;
}

HRESULT CXmlDocument::GetAttributeFloat(std::string_view name, float& value) const {
    const char* text = FindAttribute(name);
    value = ParseXmlFloat(TextOf(text));
    return text != nullptr ? S_OK : E_FAIL;
}

HRESULT CXmlDocument::GetAttributeInt64(std::string_view name, int64_t& value) const {
    const char* text = FindAttribute(name);
    value = ParseXmlInt64(TextOf(text));
    return text != nullptr ? S_OK : E_FAIL;
}

HRESULT CXmlDocument::GetAttributeString(std::string_view name, std::wstring& value) const {
    const char* text = FindAttribute(name);
    value = FromUtf8(TextOf(text));
    return text != nullptr ? S_OK : E_FAIL;
}

}  // namespace brevasco
