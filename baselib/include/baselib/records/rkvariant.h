// RkVariant: a typed value of the back end, stored in the framework's variant
// server (type codes in ivariant_server.h).
#pragma once

#include <cstdint>
#include <string>

#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ivariant_server.h"

class RkVariant
{
public:
    // An untyped value of its own.
    RkVariant();
    // Shares the source's value when the source is shared, else copies it.
    RkVariant(const RkVariant& source);
    RkVariant& operator=(const RkVariant& source);
    ~RkVariant();

    void SetType(uint32_t type);
    // The type code held by the value; RK_TYPE_UNTYPED when there is none.
    uint32_t GetType() const;

    // Each setter sets the matching type code, then the value.
    void SetInt(int32_t value);
    void SetInt64(int64_t value);
    void SetBool(bool value);
    void SetDouble(double value);
    void SetString(const std::u16string& value);

    // The value as the asked type; false, 0, 0.0 when it cannot be given so.
    bool AsBool() const;
    int32_t AsInt() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    // A text value as it is; any other value in its text form (empty when none).
    std::u16string AsString() const;

    // A shared variant's copies share its value object instead of duplicating it.
    void SetShared(bool shared) { mShared = shared; }
    bool IsShared() const { return mShared; }

private:
    bool Get(uint32_t type, void* out, size_t bytes) const;
    void Set(uint32_t type, const void* data, size_t bytes);

    // A variant without a server (no repository, or none serving values) holds
    // nothing: its setters do nothing and its getters give the empty results.
    VARIANT_VALUE* mValue;
    bool mShared;
    AUTOGCOM<IVARIANT_SERVER> mServer;
};

// A text-typed variant.
class RkStringVariant : public RkVariant
{
public:
    explicit RkStringVariant(const std::u16string& text) { SetString(text); }
};
