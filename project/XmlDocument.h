/// The XML document through which project files are written and read.
///
/// Element and attribute names are ASCII and given as UTF-8; values are wide text. A writer creates an element, sets
/// its attributes and appends it to its parent when it is complete, so the file's order is the order of the appends.
/// A reader finds sections by their exact name, walks children comparing names without regard to case, and reads an
/// element's attributes through the typed getters between `SelectAttributes` and `ReleaseAttributes`.
#pragma once

#include <brevasco/Result.h>

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace brevasco {

/// A node of a `CXmlDocument`, valid while the document lives and holds it. A default one is null, and every
/// operation on a null node fails or gives null.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : m_node(node) {}

    explicit operator bool() const { return !m_node.empty(); }

    /// The element's name; empty for text and for a null node.
    std::string_view Name() const { return m_node.name(); }
    /// True if the node is an element of that name, letters compared without regard to case.
    bool IsNamed(std::string_view name) const;

    XmlNode FirstChild() const { return XmlNode(m_node.first_child()); }
    XmlNode NextSibling() const { return XmlNode(m_node.next_sibling()); }

    /// Moves an element made by `CXmlDocument::CreateElement` of the same document to the end of this node's
    /// children, with all that it holds.
    HRESULT AppendChild(XmlNode child);

    /// Sets the attribute's text. An attribute that the element has already keeps its place and gets the new value;
    /// a new one goes after the others. Integers are written in signed decimal, so a 32-bit value above 2147483647
    /// given as `int32_t` reads back through `GetAttributeUInt` with the same bits; floats in the shortest form that
    /// reads back to the same value.
    HRESULT SetAttribute(std::string_view name, std::wstring_view text);
    HRESULT SetAttribute(std::string_view name, int16_t value);
    HRESULT SetAttribute(std::string_view name, int32_t value);
    HRESULT SetAttribute(std::string_view name, int64_t value);
    HRESULT SetAttribute(std::string_view name, float value);

    pugi::xml_node Raw() const { return m_node; }

private:
    HRESULT SetAttributeText(std::string_view name, std::string_view text);

    pugi::xml_node m_node;
};

/// One document for one save or one open, used by one thread. Not copyable.
class CXmlDocument {
public:
    CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    /// An element that belongs to no parent yet. Null for an empty name.
    XmlNode CreateElement(std::string_view name);
    /// Makes the element the document's root. Fails if the document has one.
    HRESULT AppendToDocument(XmlNode root);

    /// Writes the document as UTF-8 without a declaration. The file is replaced only once all of it is written, so a
    /// failure leaves the old file whole. `E_UNEXPECTED` without a root element.
    HRESULT Save(std::wstring_view path) const;

    /// Reads a file in any encoding that its start declares or shows. `S_OK` only if the whole file is well formed;
    /// otherwise `S_FALSE` for a malformed file or the failure of reading it, and the document is empty.
    HRESULT Load(std::wstring_view path);

    /// The first child element of that exact name, or null.
    static XmlNode SelectSingleNode(XmlNode node, std::string_view name);
    /// The root element if it has that exact name and the document was loaded, or null.
    XmlNode SelectRootNode(std::string_view name) const;
    static XmlNode GetFirstChild(XmlNode node) { return node.FirstChild(); }

    /// Makes the element's attributes the ones that the getters read. `E_FAIL` for a null node.
    HRESULT SelectAttributes(XmlNode node);
    HRESULT ReleaseAttributes();

    /// The getters fail with `E_FAIL` only when the attribute is missing (or none are selected), and then give 0,
    /// false or empty text. A present attribute gives `S_OK` even when its text holds no number, which reads as 0.
    ///
    /// Copies the text into the buffer, cut to fit and terminated.
    HRESULT GetAttribute(std::string_view name, wchar_t* buffer, size_t capacity) const;
    template <size_t N>
    HRESULT GetAttribute(std::string_view name, wchar_t (&buffer)[N]) const {
        return GetAttribute(name, buffer, N);
    }
    /// "#" and hexadecimal digits; otherwise a signed 32-bit decimal whose bits are taken, so "-1" is 4294967295.
    /// Leading blanks and a sign are allowed before the decimal digits, and what follows the digits is ignored.
    HRESULT GetAttributeUInt(std::string_view name, uint32_t& value) const;
    /// The number of `GetAttributeUInt`, true if it is not 0: "true" is false.
    HRESULT GetAttributeBool(std::string_view name, bool& value) const;
    /// A decimal with "." and an optional exponent. Text without digits, such as "nan" or "inf", gives 0, and a
    /// number beyond the range of a float gives the largest float of its sign.
    HRESULT GetAttributeFloat(std::string_view name, float& value) const;
    /// A signed decimal, without the "#" rule.
    HRESULT GetAttributeInt64(std::string_view name, int64_t& value) const;
    /// The whole text.
    HRESULT GetAttributeString(std::string_view name, std::wstring& value) const;

private:
    /// The attribute's text, or null when it is missing.
    const char* FindAttribute(std::string_view name) const;

    pugi::xml_document m_document;
    pugi::xml_node m_unplaced;    // holds created elements until they are appended; never saved
    bool m_loaded = false;        // the document holds a file that parsed in full
    pugi::xml_node m_attributes;  // the element whose attributes the getters read, or null
};

/// The rules of the getters on a text, for readers that hold one already.
uint32_t ParseXmlUInt(std::string_view text);
int64_t ParseXmlInt64(std::string_view text);
float ParseXmlFloat(std::string_view text);

}  // namespace brevasco
