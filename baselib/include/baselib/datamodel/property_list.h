// PROPERTYLIST_MODEL: selected children of another model (the property
// model) as a list of named, displayable entries. Filled through the call
// models "addproperty" (display name, property name, template) and
// "removeproperties"; "current" is the entry at the cursor at the time of
// the call; every other path is the model list's.
#pragma once

#include "baselib/datamodel/model_list.h"

// One entry: "propertyname", "propertydisplayname", "value" (the property
// model's child, not owned) and "_template", as children of its multi model.
class PROPERTY_ENTRY : public MODELLIST_ITEM
{
public:
    PROPERTY_ENTRY(MODEL* valueModel, const CSTRING& name, const CSTRING& displayName,
                   const CSTRING& templateText);

    CSTRING GetName() override { return mName.GetValue(); }
    CSTRING GetDisplayName() override { return mDisplayName.GetValue(); }
    CSTRING GetTemplate() override { return mTemplate.GetValue(); }
    MODEL* GetValueModel() override { return mValueModel; }
    MODEL* GetItemModel() override { return &mModel; }

private:
    MULTI_MODEL mModel;
    STR_TYPED_MODEL mName;
    STR_TYPED_MODEL mDisplayName;
    STR_TYPED_MODEL mTemplate;
    MODEL* mValueModel;
};

class PROPERTYLIST_MODEL : public MODELLIST_MODEL
{
public:
    explicit PROPERTYLIST_MODEL(MODEL* propertyModel = nullptr) : mPropertyModel(propertyModel) {}

    MODEL* GetModel(ModelType type, NAME_VIEW path) override;
    int32_t GetClassId() const override { return ModelClassId<PROPERTYLIST_MODEL>(); }

    void SetPropertyModel(MODEL* model) { mPropertyModel = model; }
    // An empty display name shows the property name; a name listed already
    // changes nothing.
    void AddProperty(const CSTRING& displayName, const CSTRING& propertyName, const CSTRING& templateText);
    void RemoveProperties();

private:
    MODEL* mPropertyModel;
};
