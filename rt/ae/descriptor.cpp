/*
 * Builds descriptors from native values, reads them back under loose conversion rules, and renders
 * them for logs. A scalar keeps a type code and its bytes, while lists and records keep child
 * descriptors in m_items, and records pair those children by index with m_keys. Object specifiers
 * are "obj " records whose "from" field nests the container's specifier, so Container and Describe
 * recurse until a missing field reads as null and gives nil. Descriptor lists wrap a vector with a
 * nil flag: appending, counting and item reads throw on nil, while ToDescriptor gives "null".
 */
#include "rt/ae/descriptor.h"

#include <algorithm>
#include <cstring>

#include "rt/core/exceptions.h"
#include "rt/text/strings.h"
#include "rt/text/textconverter.h"

namespace rt {
namespace {

// Copies the value's bytes in the processor's order, so an int32 of 1 is 01 00 00 00 on a
// little-endian machine and 00 00 00 01 on a big-endian one.
template <class T>
std::string nativeBytes(T value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Precondition: bytes holds at least sizeof(T) bytes; IntegerValue's size switch and Describe's
// 8-byte rectangle test check this before calling.
template <class T>
T fromNativeBytes(const std::string& bytes)
{
    T value{};
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Saturates rather than wraps: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t clamp16(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

bool isTextType(const std::string& type)
{
    return type == "utxt" || type == "utf8" || type == "TEXT";
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

// Four native-order bytes, which IntegerValue reads back through its 4-byte case.
AppleEventDescriptor AppleEventDescriptor::Integer(std::int32_t value)
{
    return Raw("long", nativeBytes(value));
}

// IntegerValue's 1-byte case reads this back as 0 or 1.
AppleEventDescriptor AppleEventDescriptor::Boolean(bool value)
{
    return Raw("bool", std::string(1, value ? '\1' : '\0'));
}

// Converted once here; each Utf8Value call converts back, while StringValue hands out the UTF-16
// bytes.
AppleEventDescriptor AppleEventDescriptor::UnicodeText(std::string_view utf8)
{
    return Raw("utxt", GetTextConverter(Encodings::UTF8, Encodings::UTF16).convert(utf8));
}

AppleEventDescriptor AppleEventDescriptor::Text(std::string utf8)
{
    return Raw("utf8", std::move(utf8));
}

AppleEventDescriptor AppleEventDescriptor::TypeCode(std::string code)
{
    return Raw("type", std::move(code));
}

// Four clamped edges give exactly 8 bytes, the size Describe needs to print rect(...);
// Rectangle(0, 0, 100, 70000) stores right as 32767.
AppleEventDescriptor AppleEventDescriptor::Rectangle(int top, int left, int bottom, int right)
{
    return Raw("qdrt", nativeBytes(clamp16(top)) + nativeBytes(clamp16(left)) + nativeBytes(clamp16(bottom))
                           + nativeBytes(clamp16(right)));
}

// Element types are not checked, so a list may mix types; m_data stays empty.
AppleEventDescriptor AppleEventDescriptor::List(std::vector<AppleEventDescriptor> items)
{
    AppleEventDescriptor d;
    d.m_kind = Kind::List;
    d.m_type = "list";
    d.m_items = std::move(items);
    return d;
}

AppleEventDescriptor AppleEventDescriptor::Record(std::string type, std::vector<std::string> keys,
                                                  std::vector<AppleEventDescriptor> values)
{
    AppleEventDescriptor d;
    d.m_kind = Kind::Record;
    d.m_type = std::move(type);
    // A key without a value (or the reverse) is a programmer's error; keep the pairs.
    const std::size_t n = std::min(keys.size(), values.size());
    // Field indexes m_items by a key's position, so both vectors must match: three keys and two
    // values keep two pairs and drop the third key.
    keys.resize(n);
    values.resize(n);
    d.m_keys = std::move(keys);
    d.m_items = std::move(values);
    return d;
}

// The result is always a scalar, so Raw("list", ...) is not seen by IsList.
AppleEventDescriptor AppleEventDescriptor::Raw(std::string type, std::string data)
{
    AppleEventDescriptor d;
    d.m_type = std::move(type);
    d.m_data = std::move(data);
    return d;
}

// Scans in key order, so with duplicate keys the first wins; scalars and lists have no keys and
// give null.
AppleEventDescriptor AppleEventDescriptor::Field(std::string_view key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key)
            return m_items[i];
    }
    return {};
}

// Numeric types go through IntegerValue, so their digits reflect its narrowing.
std::string AppleEventDescriptor::StringValue() const
{
    if (m_kind != Kind::Scalar)
        return {};
    if (isTextType(m_type) || m_type == "type" || m_type == "enum" || m_type == "qdrt")
        return m_data;
    if (m_type == "long" || m_type == "shor" || m_type == "comp")
        return Str(IntegerValue());
    if (m_type == "bool")
        return BooleanValue() ? "true" : "false";
    return {};
}

std::string AppleEventDescriptor::Utf8Value() const
{
    if (m_kind == Kind::Scalar && m_type == "utxt")
        return GetTextConverter(Encodings::UTF16, Encodings::UTF8).convert(m_data);
    return StringValue();
}

// Text must decode to exactly "true"; "True" or "1" give false, and "shor" or "comp" always give
// false.
bool AppleEventDescriptor::BooleanValue() const
{
    if (m_kind != Kind::Scalar)
        return false;
    if (m_type == "bool")
        return !m_data.empty() && m_data[0] != '\0';
    if (m_type == "long")
        return IntegerValue() != 0;
    if (isTextType(m_type))
        return Utf8Value() == "true";
    return false;
}

std::int32_t AppleEventDescriptor::IntegerValue() const
{
    if (m_kind != Kind::Scalar)
        return 0;
    if (m_type == "long" || m_type == "shor" || m_type == "comp" || m_type == "bool") {
        // The stored byte count, not the type code, picks the width: a "long" holding 2 bytes
        // reads as int16. One byte is unsigned, so 0xFF gives 255, not -1.
        switch (m_data.size()) {
        case 1:
            return static_cast<unsigned char>(m_data[0]);
        case 2:
            return fromNativeBytes<std::int16_t>(m_data);
        case 4:
            return fromNativeBytes<std::int32_t>(m_data);
        case 8:
            // Keeps the low 32 bits: 5000000000 reads as 705032704.
            return static_cast<std::int32_t>(fromNativeBytes<std::int64_t>(m_data));
        default:
            return 0;
        }
    }
    if (isTextType(m_type))
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(Val(Utf8Value()), INT32_MIN, INT32_MAX));
    return 0;
}

// Recurses into lists and records; an "obj " record prints in specifier form instead of key: value
// pairs.
std::string AppleEventDescriptor::Describe() const
{
    if (m_kind == Kind::List) {
        std::string text = "[";
        for (std::size_t i = 0; i < m_items.size(); ++i)
            text += (i ? ", " : "") + m_items[i].Describe();
        return text + "]";
    }
    if (m_kind == Kind::Record) {
        if (m_type == "obj ")
            return AppleEventObjectSpecifier::FromDescriptor(*this).Describe();
        std::string text = "{";
        for (std::size_t i = 0; i < m_items.size(); ++i)
            text += (i ? ", " : "") + m_keys[i] + ": " + m_items[i].Describe();
        return text + "}";
    }
    if (m_type == "null")
        return "null";
    if (m_type == "long" || m_type == "bool")
        return StringValue();
    if (isTextType(m_type))
        return quoted(Utf8Value());
    if (m_type == "type" || m_type == "enum")
        return "'" + m_data + "'";
    // A "qdrt" of any other size falls through to the generic byte-count form.
    if (m_type == "qdrt" && m_data.size() == 8) {
        auto edge = [&](int i) { return Str(fromNativeBytes<std::int16_t>(m_data.substr(i * 2, 2))); };
        return "rect(" + edge(0) + ", " + edge(1) + ", " + edge(2) + ", " + edge(3) + ")";
    }
    // Types with no branch here show their code and size, e.g. 'shor'(2 bytes).
    return "'" + m_type + "'(" + Str(static_cast<std::int64_t>(m_data.size())) + " bytes)";
}

// --- object specifiers ---

std::string AppleEventObjectSpecifier::ObjectClass() const
{
    return m_descriptor.Field("want").StringValue();
}

std::string AppleEventObjectSpecifier::Form() const
{
    return m_descriptor.Field("form").StringValue();
}

AppleEventDescriptor AppleEventObjectSpecifier::Key() const
{
    return m_descriptor.Field("seld");
}

AppleEventObjectSpecifier AppleEventObjectSpecifier::Container() const
{
    return FromDescriptor(m_descriptor.Field("from"));
}

// Anything but an "obj " record gives nil, including the "null" a missing "from" field yields,
// which ends Container's recursion at the application.
AppleEventObjectSpecifier AppleEventObjectSpecifier::FromDescriptor(const AppleEventDescriptor& descriptor)
{
    AppleEventObjectSpecifier specifier;
    if (descriptor.IsRecord() && descriptor.Type() == "obj ")
        specifier.m_descriptor = descriptor;
    return specifier;
}

// Forms other than prop, indx and name print the class, the form code and the key's own Describe
// output.
std::string AppleEventObjectSpecifier::Describe() const
{
    if (IsNil())
        return "application";
    const AppleEventObjectSpecifier container = Container();
    const std::string form = Form();
    std::string text;
    if (form == "prop")
        text = Key().StringValue();
    else if (form == "indx")
        text = ObjectClass() + " " + Key().StringValue();
    else if (form == "name")
        text = ObjectClass() + " " + quoted(Key().Utf8Value());
    else
        text = ObjectClass() + " " + form + " " + Key().Describe();
    if (!container.IsNil())
        text += " of " + container.Describe();
    return text;
}

namespace {

// The container goes in as its descriptor, so a nil container stores "null" under "from"; the form
// is an "enum", which Form reads back through StringValue.
AppleEventObjectSpecifier makeSpecifier(const std::string& objectClass, const std::string& form,
                                        AppleEventDescriptor key, const AppleEventObjectSpecifier& container)
{
    return AppleEventObjectSpecifier::FromDescriptor(AppleEventDescriptor::Record(
        "obj ", {"want", "form", "seld", "from"},
        {AppleEventDescriptor::TypeCode(objectClass), AppleEventDescriptor::Raw("enum", form), std::move(key),
         container.ToDescriptor()}));
}

} // namespace

AppleEventObjectSpecifier GetIndexedObjectDescriptor(const std::string& objectClass,
                                                     const AppleEventObjectSpecifier& container, int index)
{
    return makeSpecifier(objectClass, "indx", AppleEventDescriptor::Integer(index), container);
}

AppleEventObjectSpecifier GetNamedObjectDescriptor(const std::string& objectClass,
                                                   const AppleEventObjectSpecifier& container,
                                                   const std::string& name)
{
    return makeSpecifier(objectClass, "name", AppleEventDescriptor::UnicodeText(name), container);
}

AppleEventObjectSpecifier GetPropertyObjectDescriptor(const AppleEventObjectSpecifier& container,
                                                      const std::string& propertyCode)
{
    // "prop" serves as both class and form, so Describe's prop branch prints only the property
    // code.
    return makeSpecifier("prop", "prop", AppleEventDescriptor::TypeCode(propertyCode), container);
}

// --- descriptor lists ---

AppleEventDescList AppleEventDescList::Nil()
{
    AppleEventDescList list;
    list.m_nil = true;
    return list;
}

// A "list" with no items gives an empty list that is not nil; only non-list descriptors give nil.
AppleEventDescList AppleEventDescList::FromDescriptor(const AppleEventDescriptor& descriptor)
{
    if (!descriptor.IsList())
        return Nil();
    AppleEventDescList list;
    list.m_items = descriptor.Items();
    return list;
}

void AppleEventDescList::AppendInteger(std::int32_t value)
{
    AppendDescriptor(AppleEventDescriptor::Integer(value));
}

void AppleEventDescList::AppendString(const std::string& text)
{
    // A "utf8" descriptor, so StringItem gives back the same bytes unchanged.
    AppendDescriptor(AppleEventDescriptor::Text(text));
}

void AppleEventDescList::AppendDescriptor(const AppleEventDescriptor& item)
{
    if (m_nil)
        throw NilObjectException("AppleEventDescList is nil");
    m_items.push_back(item);
}

int AppleEventDescList::Count() const
{
    if (m_nil)
        throw NilObjectException("AppleEventDescList is nil");
    return static_cast<int>(m_items.size());
}

const AppleEventDescriptor& AppleEventDescList::checkedItem(int index) const
{
    if (m_nil)
        throw NilObjectException("AppleEventDescList is nil");
    // Maps 1-based to 0-based after both checks: with 3 items, index 1 is m_items[0], while 0 or 4
    // throws with the index and count in the message.
    if (index < 1 || index > static_cast<int>(m_items.size()))
        throw OutOfBoundsException("AppleEventDescList index " + Str(index) + " of "
                                   + Str(static_cast<std::int64_t>(m_items.size())));
    return m_items[static_cast<std::size_t>(index - 1)];
}

std::string AppleEventDescList::StringItem(int index) const
{
    return checkedItem(index).StringValue();
}

std::int32_t AppleEventDescList::IntegerItem(int index) const
{
    return checkedItem(index).IntegerValue();
}

AppleEventDescriptor AppleEventDescList::Item(int index) const
{
    return checkedItem(index);
}

AppleEventDescriptor AppleEventDescList::ToDescriptor() const
{
    // Unlike the other members, a nil list gives "null" here instead of throwing.
    if (m_nil)
        return {};
    return AppleEventDescriptor::List(m_items);
}

} // namespace rt
