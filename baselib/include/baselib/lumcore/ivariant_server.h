// The framework's variant server: storage and conversions behind RkVariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "baselib/lumcore/gcom.h"

// Value type codes, and the bytes that SetData and IVARIANT_SERVER::Get pass.
enum RK_VALUE_TYPE : uint32_t
{
    RK_TYPE_UNTYPED = 0x800000, // the initial type
    RK_TYPE_INT = 0x800003,     // int32_t, 4 bytes
    RK_TYPE_DOUBLE = 0x800005,  // double, 8 bytes
    RK_TYPE_INT64 = 0x800008,   // int64_t, 8 bytes
    RK_TYPE_STRING = 0x80000A,  // the std::u16string object itself, sizeof(std::u16string)
    RK_TYPE_BOOL = 0x80000B,    // bool, 1 byte
    RK_TYPE_OBJECT = 0x800080,  // the type of an object record's property value
};

// A value object made by the server: its operation table, then its type code.
class VARIANT_VALUE
{
public:
    // Stores `bytes` bytes of a value of the current type (see RK_VALUE_TYPE);
    // a byte count that does not fit the type stores nothing.
    virtual void SetData(const void* data, size_t bytes) = 0;
    uint32_t GetType() const { return mType; }

protected:
    ~VARIANT_VALUE() = default;
    uint32_t mType = RK_TYPE_UNTYPED;
};

class IVARIANT_SERVER
{
public:
    GCOM_INTERFACE_NAME(IVARIANT_SERVER)

    // Operations in slot order. A value made by Create starts with one reference.
    virtual VARIANT_VALUE* Create() = 0;
    virtual void AddRef(VARIANT_VALUE* value) = 0;
    // Drops one reference; the last one frees the value. Null is ignored.
    virtual void Free(VARIANT_VALUE* value) = 0;
    // Gives target the type and the value of source.
    virtual void Copy(VARIANT_VALUE* target, const VARIANT_VALUE* source) = 0;
    // Sets the type; the stored value is cleared.
    virtual void SetType(VARIANT_VALUE* value, uint32_t type) = 0;
    // Writes the value, converted to type, into out (bytes as for SetData); false
    // when it cannot be given as that type or the byte count does not fit.
    virtual bool Get(const VARIANT_VALUE* value, uint32_t type, void* out, size_t bytes) = 0;
    // The value as text (the system passes 1, 0, 0 for the options); an untyped
    // value gives an empty text.
    virtual void ToText(std::u16string& out, const VARIANT_VALUE* value, int mode, int width, int flags) = 0;

protected:
    ~IVARIANT_SERVER() = default;
};
