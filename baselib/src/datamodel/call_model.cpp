/*
 * Runs call models: a bound call checks its argument count against the range the binder reports
 * and then hands the arguments to the binder, which does the work. Argument sets answer requests
 * by index, and the text set serves one string at index 0. Each call model also keeps a validity
 * child behind a flagged pointer; the flag says that the child belongs to someone else and so
 * decides whether it is deleted here.
 */
#include "baselib/datamodel/call_model.h"

#include "baselib/datamodel/multi_model.h"

void CALL_ARGS::SetNotImplemented()
{
    ASSERT_MSG(false, "Setting arg not implemented");
}

bool TEXT_CALL_ARGS::GetArg(int32_t index, CSTRING& out)
{
    if (index != 0)
        return false;
    out = mText;
    return true;
}

bool TEXT_CALL_ARGS::WrongType(int32_t index)
{
    if (index == 0)
        ASSERT_MSG(false, "Wrong argument type");
    return false;
}

// ---------------------------------------------------------------- CALL_MODEL

CALL_MODEL::~CALL_MODEL()
{
    if (!mValid.get_flag0())
        delete mValid.get();
}

MODEL* CALL_MODEL::GetModel(ModelType, NAME_VIEW name)
{
    return model_valid::GetChild(mValid, name);
}

bool CALL_MODEL::IsValid()
{
    return model_valid::IsValid(mValid);
}

void CALL_MODEL::SetValid(bool valid)
{
    model_valid::SetValid(mValid, valid);
}

void CALL_MODEL::SetExternalValid(BOOL_MODEL* model)
{
    // An owned child is deleted before it is replaced, unless the caller passes that same child
    // back, which merely turns it into an external one.
    if (!mValid.get_flag0() && mValid.get() != model)
        delete mValid.get();
    // A null model leaves no child: valid again, and a child made later is
    // the call model's own.
    mValid.set(model);
    mValid.set_flag0(model != nullptr);
}

int32_t CALL_BINDER::NoSuchArg()
{
    ASSERT(false);
    return 0;
}

// ---------------------------------------------------------------- BOUND_CALL_MODEL

BOUND_CALL_MODEL::BOUND_CALL_MODEL(CALL_BINDER* binder, bool valid) : mBinder(binder)
{
    if (!valid)
        SetValid(false);
}

BOUND_CALL_MODEL::BOUND_CALL_MODEL(CALL_BINDER* binder, BOOL_MODEL* externalValid) : mBinder(binder)
{
    SetExternalValid(externalValid);
}

BOUND_CALL_MODEL::BOUND_CALL_MODEL(CALL_BINDER* binder, MULTI_MODEL* parent, NAME_VIEW name) : mBinder(binder)
{
    if (parent != nullptr)
        parent->AddModel(this, name);
}

int32_t BOUND_CALL_MODEL::Call(CALL_ARGS& arguments)
{
    const int32_t maxExpectedArgs = GetMaxArgs();
    const int32_t minExpectedArgs = GetMinArgs();
    const int32_t passedArgs = arguments.GetCount();
    if (passedArgs < minExpectedArgs)
        ASSERT_MSG(minExpectedArgs <= passedArgs, "Not enough parameters for EXPFUNC");
    // Compared as unsigned, a maximum of -1 becomes the largest value and so lets every count
    // through.
    if ((unsigned)passedArgs > (unsigned)maxExpectedArgs)
        ASSERT_MSG((unsigned)passedArgs <= (unsigned)maxExpectedArgs, "Too many parameters for EXPFUNC");
    return mBinder != nullptr ? mBinder->Invoke(arguments) : 0;
}

int32_t BOUND_CALL_MODEL::GetMaxArgs()
{
    return mBinder != nullptr ? mBinder->GetArgRange().max : 0;
}

int32_t BOUND_CALL_MODEL::GetMinArgs()
{
    return mBinder != nullptr ? mBinder->GetArgRange().min : 0;
}

int32_t BOUND_CALL_MODEL::GetArgType(int32_t index)
{
    return mBinder != nullptr ? mBinder->GetArgType(index) : 0;
}

const void* BOUND_CALL_MODEL::GetDefaultArg(int32_t index)
{
    return mBinder != nullptr ? mBinder->GetDefaultArg(index) : nullptr;
}

int32_t BOUND_CALL_MODEL::CallWithText(const CSTRING& text)
{
    // Empty text means a call without arguments, so the binder sees a count of 0 and not one empty
    // string.
    if (text.IsEmpty())
    {
        EMPTY_CALL_ARGS none;
        return Call(none);
    }
    TEXT_CALL_ARGS one(text);
    return Call(one);
}
