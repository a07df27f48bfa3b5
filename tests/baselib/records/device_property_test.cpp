/*
 * Runs DEVICE_PROPERTY on a node tree held in memory. The property asks its node for the "name" or
 * "value" child, reads or writes that child's text and gives the child back. The fake nodes count
 * both sides of this, so a child that is never released shows up as a difference. A boolean is
 * kept as the text "true" or "false".
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "baselib/records/device_property.h"

namespace
{

// A node with leaf children; counts what was taken and given back.
class FAKE_NODE : public PROPERTY_NODE
{
public:
    // Only counts. The parent's map owns the children, so they stay readable after their release.
    void Release() override { ++released; }
    PROPERTY_NODE* GetChild(const char* name) override
    {
        auto it = children.find(name);
        if (it == children.end())
            return nullptr;
        // A failed lookup is not counted, since a null result leaves nothing to release.
        ++taken;
        return &it->second;
    }
    bool IsEmpty() const override { return text.empty(); }
    std::u16string GetText() const override { return text; }
    void SetText(const std::u16string& value) override { text = value; }

    std::u16string text;
    std::map<std::string, FAKE_NODE> children;
    int taken = 0;
    int released = 0;
};

struct LISTENER : DEVICE_PROPERTY_LISTENER
{
    void OnDevicePropertyChanged(const std::u16string& name, const std::u16string& value) override
    {
        // Joins both texts, so that one comparison covers the name, the value and the number of
        // calls.
        told.push_back(name + u"=" + value);
    }
    std::vector<std::u16string> told;
};

// Adds up the direct children only; releases of the node itself are not included.
int ReleasedChildren(FAKE_NODE& node)
{
    int released = 0;
    for (auto& [name, child] : node.children)
        released += child.released;
    return released;
}

} // namespace

TEST(DeviceProperty, GetBoolIgnoresCaseAndIsFalseForAnythingElse)
{
    const struct
    {
        const char16_t* value;
        bool expected;
    } cases[] = {{u"true", true},   {u"TRUE", true}, {u"True", true},
                 {u"false", false}, {u"", false},    {u"1", false}};
    for (const auto& c : cases)
    {
        FAKE_NODE node;
        node.children["value"].text = c.value;
        DEVICE_PROPERTY property{&node, nullptr};
        EXPECT_EQ(property.GetBool(), c.expected);
        // One read takes one child and has to give it back, whatever the text was.
        EXPECT_EQ(ReleasedChildren(node), 1);
    }
}

TEST(DeviceProperty, MissingChildrenGiveEmptyTexts)
{
    FAKE_NODE node;
    DEVICE_PROPERTY property{&node, nullptr};
    EXPECT_EQ(property.GetName(), u"");
    EXPECT_FALSE(property.GetBool());
    // There is no "value" child to write to, so the call must simply return.
    property.SetBool(true);
    // Has no node at all, which must read as empty text just like a missing child.
    DEVICE_PROPERTY none;
    EXPECT_EQ(none.GetValue(), u"");
}

TEST(DeviceProperty, SetBoolAndNotifyTellsTheListenerTheNewTexts)
{
    FAKE_NODE node;
    node.children["name"].text = u"voice";
    node.children["value"].text = u"false";
    LISTENER listener;
    DEVICE_PROPERTY property{&node, &listener};
    // The listener must get the text after the write: "voice=true", not the old "false".
    property.SetBoolAndNotify(true);
    EXPECT_EQ(node.children["value"].text, u"true");
    EXPECT_EQ(listener.told, (std::vector<std::u16string>{u"voice=true"}));
    // Every child taken was given back.
    EXPECT_EQ(node.taken, ReleasedChildren(node));
}
