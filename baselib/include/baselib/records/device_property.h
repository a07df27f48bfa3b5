// DEVICE_PROPERTY: one device option as the framework's device-property service
// hands it out, a property node with the children "name" and "value".
#pragma once

#include <string>

// A node of the framework's property tree.
class PROPERTY_NODE
{
public:
    // Gives the node back; it must not be used afterwards.
    virtual void Release() = 0;
    // The child of that name, to be released by the caller; null when there is none.
    virtual PROPERTY_NODE* GetChild(const char* name) = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::u16string GetText() const = 0;
    virtual void SetText(const std::u16string& text) = 0;

protected:
    ~PROPERTY_NODE() = default;
};

// Told when an option was set.
class DEVICE_PROPERTY_LISTENER
{
public:
    virtual void OnDevicePropertyChanged(const std::u16string& name, const std::u16string& value) = 0;

protected:
    ~DEVICE_PROPERTY_LISTENER() = default;
};

struct DEVICE_PROPERTY
{
    // The texts of the children "name" and "value"; empty when the child is
    // missing or empty.
    std::u16string GetName() const;
    std::u16string GetValue() const;
    // The value, in any letter case, is "true".
    bool GetBool() const;
    // Sets "value" to "true" or "false"; nothing when there is no such child.
    void SetBool(bool value);
    // SetBool, then tells the listener (when there is one) the name and the value.
    void SetBoolAndNotify(bool value);

    PROPERTY_NODE* node = nullptr;
    DEVICE_PROPERTY_LISTENER* listener = nullptr;
};
