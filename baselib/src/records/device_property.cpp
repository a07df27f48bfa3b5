/*
 * Reads and writes the "name" and "value" children of a property node as text, with a bool kept as
 * "true" or "false". A missing node or child reads as empty text and is skipped on writing.
 */
#include "baselib/records/device_property.h"

namespace
{

std::u16string ChildText(PROPERTY_NODE* node, const char* name)
{
    std::u16string text;
    PROPERTY_NODE* child = node != nullptr ? node->GetChild(name) : nullptr;
    if (child == nullptr)
        return text;
    if (!child->IsEmpty())
        text = child->GetText();
    child->Release();
    return text;
}

} // namespace

std::u16string DEVICE_PROPERTY::GetName() const
{
    return ChildText(node, "name");
}

std::u16string DEVICE_PROPERTY::GetValue() const
{
    return ChildText(node, "value");
}

bool DEVICE_PROPERTY::GetBool() const
{
    std::u16string value = GetValue();
    // Lowers ASCII letters only. "TRUE" counts as true; "1" and empty text are false.
    for (char16_t& c : value)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return value == u"true";
}

void DEVICE_PROPERTY::SetBool(bool value)
{
    PROPERTY_NODE* child = node != nullptr ? node->GetChild("value") : nullptr;
    if (child == nullptr)
        return;
    child->SetText(value ? u"true" : u"false");
    child->Release();
}

void DEVICE_PROPERTY::SetBoolAndNotify(bool value)
{
    SetBool(value);
    // Sends the text read back from the node, even if SetBool found no child to change.
    if (listener != nullptr)
        listener->OnDevicePropertyChanged(GetName(), GetValue());
}
