/*
 * Presents one VALUE as a model of the type a caller asks for. GetRealModel builds a typed view on
 * the first request, keeps it and passes later requests on to it. The getters of a view convert
 * the current content on each call, and its setters write through the VALUE_MODEL, so all views
 * share one value. Changes are announced through NotifyChange, first to the model's own viewers
 * and then to the first view.
 */
#include "baselib/object_system/value_model.h"

VALUE_MODEL::~VALUE_MODEL()
{
    // The first view belongs to this model, so pointers to it from GetRealModel must not be used
    // after this point.
    delete mFirstView;
}

void VALUE_MODEL::NotifyChange()
{
    NotifyViewers();
    if (mFirstView != nullptr)
        mFirstView->NotifyChange();
}

MODEL* VALUE_MODEL::GetRealModel(ModelType type)
{
    if (type == GENERIC_MODEL_TYPE)
        return this;
    // Once a view exists, it is asked for the other types too, under an empty name; only one view
    // is held and owned here.
    if (mFirstView != nullptr)
        return mFirstView->GetModel(type, NAME_VIEW());
    // A type without a view leaves the member null, so the next request tries again.
    mFirstView = CreateTypedView(type);
    return mFirstView;
}

MODEL* VALUE_MODEL::CreateTypedView(ModelType type)
{
    return CreateTypedValueView(type, this);
}

MODEL* CreateTypedValueView(ModelType type, VALUE_MODEL* valueModel)
{
    // The new view belongs to the caller. Dates, times and datetimes are among the types that have
    // none and give null.
    switch (type)
    {
    case BOOL_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<bool>(valueModel);
    case INT_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<int32_t>(valueModel);
    case DOUBLE_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<double>(valueModel);
    case STR_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<CSTRING>(valueModel);
    case WSTR_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<WSTRING>(valueModel);
    case GCOOR_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<GCOOR>(valueModel);
    case TIMESPAN_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<TIMESPANTYPE>(valueModel);
    case QWORD_MODEL_TYPE:
        return new VALUE_TYPED_VIEW<int64_t>(valueModel);
    default:
        return nullptr;
    }
}

template <> bool VALUE_TYPED_VIEW<bool>::GetValue()
{
    return mValueModel->GetContent().toBool();
}
template <> void VALUE_TYPED_VIEW<bool>::SetValue(bool value)
{
    mValueModel->SetInt(value ? 1 : 0);
}

template <> int32_t VALUE_TYPED_VIEW<int32_t>::GetValue()
{
    return mValueModel->GetContent().toInt();
}
template <> void VALUE_TYPED_VIEW<int32_t>::SetValue(int32_t value)
{
    mValueModel->SetInt(value);
}

template <> double VALUE_TYPED_VIEW<double>::GetValue()
{
    return mValueModel->GetContent().toDouble();
}
template <> void VALUE_TYPED_VIEW<double>::SetValue(double value)
{
    mValueModel->SetDouble(value);
}

template <> CSTRING VALUE_TYPED_VIEW<CSTRING>::GetValue()
{
    CSTRING out;
    // A failed conversion reads as the empty text, since a view has no way to tell its caller
    // about it.
    return mValueModel->GetContent().toCSTRING(out) ? out : CSTRING();
}
template <> void VALUE_TYPED_VIEW<CSTRING>::SetValue(const CSTRING& value)
{
    mValueModel->SetText(value);
}

template <> WSTRING VALUE_TYPED_VIEW<WSTRING>::GetValue()
{
    WSTRING out;
    return mValueModel->GetContent().toWSTRING(out) ? out : WSTRING();
}
template <> void VALUE_TYPED_VIEW<WSTRING>::SetValue(const WSTRING& value)
{
    mValueModel->SetWideText(value);
}

template <> GCOOR VALUE_TYPED_VIEW<GCOOR>::GetValue()
{
    GCOOR out;
    // toGcoor leaves out alone when it fails, so the caller then gets a default-constructed
    // coordinate.
    mValueModel->GetContent().toGcoor(out);
    return out;
}
template <> void VALUE_TYPED_VIEW<GCOOR>::SetValue(GCOOR value)
{
    mValueModel->SetGcoor(value);
}

template <> TIMESPANTYPE VALUE_TYPED_VIEW<TIMESPANTYPE>::GetValue()
{
    TIMESPANTYPE out;
    mValueModel->GetContent().toTimeSpan(out);
    return out;
}
template <> void VALUE_TYPED_VIEW<TIMESPANTYPE>::SetValue(TIMESPANTYPE value)
{
    mValueModel->SetTimeSpan(value);
}

template <> int64_t VALUE_TYPED_VIEW<int64_t>::GetValue()
{
    int64_t out = 0;
    mValueModel->GetContent().tryInt64(out);
    return out;
}
template <> void VALUE_TYPED_VIEW<int64_t>::SetValue(int64_t value)
{
    // The low half goes first, then the high one: 0x100000002 is passed as 2 and 1.
    mValueModel->SetInt64(uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32));
}
