#pragma once

// The values that inter-application events carry: descriptors, object
// specifiers and descriptor lists. All three are small copyable values.
//
// A descriptor is a four-character type code with its data:
//   "null"  nothing (also what a missing parameter or reply reads as)
//   "long"  a 32-bit integer, 4 bytes in the processor's order
//   "bool"  a Boolean, 1 byte
//   "utxt"  Unicode text, UTF-16LE bytes without a byte-order mark
//   "utf8"  UTF-8 text ("TEXT" is read the same way: text is UTF-8 here)
//   "type"  a four-character code (a class, property or type code)
//   "qdrt"  a rectangle: four 16-bit integers top, left, bottom, right,
//           each in the processor's order (8 bytes)
//   "list"  an ordered list of descriptors
//   "obj "  an object specifier (a record with the keys "want", "form",
//           "seld" and "from")
// Any other type code carries its bytes unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class AppleEventObjectSpecifier;

class AppleEventDescriptor {
public:
    // The "null" descriptor.
    AppleEventDescriptor() = default;

    static AppleEventDescriptor Integer(std::int32_t value);
    static AppleEventDescriptor Boolean(bool value);
    // "utxt" made from UTF-8 text.
    static AppleEventDescriptor UnicodeText(std::string_view utf8);
    // "utf8": the text as it stands.
    static AppleEventDescriptor Text(std::string utf8);
    // "type" holding a four-character code.
    static AppleEventDescriptor TypeCode(std::string code);
    // "qdrt"; each edge is clamped to the 16-bit range.
    static AppleEventDescriptor Rectangle(int top, int left, int bottom, int right);
    static AppleEventDescriptor List(std::vector<AppleEventDescriptor> items);
    // A record of the given type: keys and values in order.
    static AppleEventDescriptor Record(std::string type, std::vector<std::string> keys,
                                       std::vector<AppleEventDescriptor> values);
    // Any type with its bytes.
    static AppleEventDescriptor Raw(std::string type, std::string data);

    const std::string& Type() const { return m_type; }
    // The bytes of a scalar descriptor ("" for lists and records).
    const std::string& Data() const { return m_data; }
    bool IsNull() const { return m_kind == Kind::Scalar && m_type == "null"; }
    bool IsList() const { return m_kind == Kind::List; }
    // A record: an object specifier or anything built with Record.
    bool IsRecord() const { return m_kind == Kind::Record; }
    // The elements of a list, or the values of a record.
    const std::vector<AppleEventDescriptor>& Items() const { return m_items; }
    // The keys of a record, in the order of Items().
    const std::vector<std::string>& Keys() const { return m_keys; }
    // The value stored under `key` in a record; "null" when there is none.
    AppleEventDescriptor Field(std::string_view key) const;

    // The text form, as the framework reads a reply "as text": text types give
    // their bytes unchanged ("utxt" stays UTF-16LE), an integer its decimal
    // digits, a Boolean "true" or "false", a type code its four characters,
    // a rectangle its 8 bytes; anything else "".
    std::string StringValue() const;
    // The text as UTF-8: like StringValue, except that "utxt" is decoded.
    std::string Utf8Value() const;
    // "bool" as stored; "long" when not 0; the text "true"; else false.
    bool BooleanValue() const;
    // "long" as stored (also from 1, 2 or 8 stored bytes); "bool" 0 or 1;
    // text types their leading decimal number; else 0.
    std::int32_t IntegerValue() const;

    // A short readable form for logs: 12, true, "text", 'type', [a, b],
    // rect(t, l, b, r), and object specifiers as "pbnd of cwin 1".
    std::string Describe() const;

    friend bool operator==(const AppleEventDescriptor&, const AppleEventDescriptor&) = default;

private:
    enum class Kind : unsigned char { Scalar, List, Record };

    Kind m_kind = Kind::Scalar;
    std::string m_type = "null";
    std::string m_data;
    std::vector<std::string> m_keys;
    std::vector<AppleEventDescriptor> m_items;
};

// A reference to an object inside the target application: an element of a
// class picked by index or by name, or a property, inside a container. The
// nil specifier (default-constructed) stands for the target application
// itself, which is what a missing container means.
class AppleEventObjectSpecifier {
public:
    AppleEventObjectSpecifier() = default;

    bool IsNil() const { return m_descriptor.IsNull(); }
    // The class code ("cwin", "pcap"; "prop" for a property).
    std::string ObjectClass() const;
    // The form: "indx" (by position), "name" (by name), "prop" (a property).
    std::string Form() const;
    // The selection data: the index, the name or the property code.
    AppleEventDescriptor Key() const;
    // The container; nil for the application.
    AppleEventObjectSpecifier Container() const;

    // The specifier as an "obj " descriptor ("null" for nil), and back. A
    // descriptor that is not an object specifier gives nil.
    const AppleEventDescriptor& ToDescriptor() const { return m_descriptor; }
    static AppleEventObjectSpecifier FromDescriptor(const AppleEventDescriptor& descriptor);

    // "pbnd of cwin 1", "pisf of pcap \"Finder\"", "application" for nil.
    std::string Describe() const;

    friend bool operator==(const AppleEventObjectSpecifier&, const AppleEventObjectSpecifier&) = default;

private:
    AppleEventDescriptor m_descriptor;
};

// The element of `objectClass` at position `index` (from 1) in `container`.
AppleEventObjectSpecifier GetIndexedObjectDescriptor(const std::string& objectClass,
                                                     const AppleEventObjectSpecifier& container, int index);
// The element of `objectClass` named `name` (UTF-8) in `container`.
AppleEventObjectSpecifier GetNamedObjectDescriptor(const std::string& objectClass,
                                                   const AppleEventObjectSpecifier& container,
                                                   const std::string& name);
// The property `propertyCode` of `container`.
AppleEventObjectSpecifier GetPropertyObjectDescriptor(const AppleEventObjectSpecifier& container,
                                                      const std::string& propertyCode);

// An ordered list of descriptors. A new list is empty; a list can also be nil
// (ReplyDescList when the reply holds no list): using any member of a nil
// list throws the framework's NilObjectException. Indexes count from 1; an
// index outside 1..Count throws OutOfBoundsException.
class AppleEventDescList {
public:
    AppleEventDescList() = default;
    static AppleEventDescList Nil();
    // The list inside a "list" descriptor; nil for any other descriptor.
    static AppleEventDescList FromDescriptor(const AppleEventDescriptor& descriptor);

    bool IsNil() const { return m_nil; }

    void AppendInteger(std::int32_t value);
    // Appends UTF-8 text (a "utf8" descriptor).
    void AppendString(const std::string& text);
    void AppendDescriptor(const AppleEventDescriptor& item);

    int Count() const;
    // The item's text form (AppleEventDescriptor::StringValue).
    std::string StringItem(int index) const;
    std::int32_t IntegerItem(int index) const;
    AppleEventDescriptor Item(int index) const;

    // A "list" descriptor; "null" for a nil list.
    AppleEventDescriptor ToDescriptor() const;

private:
    const AppleEventDescriptor& checkedItem(int index) const;

    std::vector<AppleEventDescriptor> m_items;
    bool m_nil = false;
};

} // namespace rt
