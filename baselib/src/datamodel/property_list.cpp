/*
 * Keeps a list of property entries, each tying a name, a display name and a template text to the
 * value model found in mPropertyModel. AddProperty and RemoveProperties change the list and then
 * notify about all items. Both can also be reached as call models through GetModel, which
 * translates "current" into an indexed path as well.
 */
#include "baselib/datamodel/property_list.h"

#include "baselib/object_system/report.h"
#include "baselib/object_system/value.h"

PROPERTY_ENTRY::PROPERTY_ENTRY(MODEL* valueModel, const CSTRING& name, const CSTRING& displayName,
                               const CSTRING& templateText)
    : mName(name), mDisplayName(displayName), mTemplate(templateText), mValueModel(valueModel)
{
    mModel.AddModel(&mName, "propertyname");
    mModel.AddModel(&mDisplayName, "propertydisplayname");
    // An unknown property has no value child rather than a null one.
    if (mValueModel != nullptr)
        mModel.AddModel(mValueModel, "value");
    mModel.AddModel(&mTemplate, "_template");
}

// A name that mPropertyModel does not know is reported but still added, as an entry without a
// value child. A name already in the list is ignored without a notification, even if its display
// name or template differs. An empty display name falls back to the property name.
void PROPERTYLIST_MODEL::AddProperty(const CSTRING& displayName, const CSTRING& propertyName,
                                     const CSTRING& templateText)
{
    if (mPropertyModel == nullptr)
    {
        ASSERT(mPropertyModel != nullptr);
        return;
    }
    if (mPropertyModel->GetModel(GENERIC_MODEL_TYPE, NAME_VIEW(propertyName)) == nullptr)
        OBJSYS_REPORT("mPropertyModel->GetModel( GENERIC_MODEL_TYPE, PropertyName ) != 0");
    for (MODELLIST_ITEM* item : Items())
        if (item->GetName() == propertyName)
            return;
    MODEL* valueModel = mPropertyModel->GetModel(GENERIC_MODEL_TYPE, NAME_VIEW(propertyName));
    AddItem(new PROPERTY_ENTRY(valueModel, propertyName, displayName.IsEmpty() ? propertyName : displayName,
                               templateText));
    NotifyAllItemsChanged();
}

void PROPERTYLIST_MODEL::RemoveProperties()
{
    RemoveAllItems();
    NotifyAllItemsChanged();
}

MODEL* PROPERTYLIST_MODEL::GetModel(ModelType type, NAME_VIEW path)
{
    NAME_VIEW head, rest;
    path.SplitAt('.', head, rest);
    if (head == NAME_VIEW("addproperty") || head == NAME_VIEW("removeproperties"))
    {
        // The call model is created at the first request and stored under its name, so later
        // requests find the same one.
        MODEL* call = GetCore().GetChildren().FindModel(head);
        if (call == nullptr)
        {
            call = head == NAME_VIEW("addproperty")
                       ? MakeCallModel(this, &PROPERTYLIST_MODEL::AddProperty)
                       : MakeCallModel(this, &PROPERTYLIST_MODEL::RemoveProperties);
            AddOwnedModel(call, head);
        }
        return rest.empty() ? call : call->GetModel(type, rest);
    }
    if (head == NAME_VIEW("current"))
    {
        VALUE item;
        GetItemValue(item, GetCurrentIndex());
        if (item.nType() != VALUE::T_MODEL)
            return nullptr;
        // With index 2, "current.value" becomes "@2.value". The string is kept in a local because
        // the view passed to ResolvePath only points into it.
        CSTRING at = Format("@%d", GetCurrentIndex());
        if (!rest.empty())
            at += "." + rest.ToString();
        return ResolvePath(type, NAME_VIEW(at));
    }
    return ResolvePath(type, path);
}
