/*
 * Splits a command line into options, which start with a dash, and the parameters behind them,
 * then hands them out by name or index. Parse fills both stores and clears them first, so it has
 * to run before the getters; these look options up through FindOption. A fault is reported and
 * ends Parse with false, but what was stored up to then stays.
 */
#include "baselib/program_argument_handler.h"

#include "baselib/debugtools/assert.h"

// The condition texts are the ones the reports have always carried, so that
// "ignored_asserts.txt" entries and log readers keep matching them.
#define ARGS_REPORT(condition)                                                                               \
    ASSERTION_HANDLER::AssertionFailed(ASSERTION_HANDLER::GetInstance(), __FILE__, __LINE__, condition,      \
                                       nullptr)

bool PROGRAM_ARGUMENT_HANDLER::Parse(int argc, const char* const* argv)
{
    mOptions.clear();
    mParameters.clear();
    if (argc < 0 || (argc > 0 && argv == nullptr))
    {
        ARGS_REPORT("argc >= 0 && (argc == 0 || argv != 0)");
        return false;
    }

    // Entry 0 is the program name. The first entry without a dash ends the options.
    int i = 1;
    for (; i < argc; ++i)
    {
        const char* entry = argv[i];
        if (entry == nullptr)
        {
            ARGS_REPORT("Arguments[i] != 0");
            return false;
        }
        if (entry[0] != '-')
            break;
        const CSTRING option(entry + 1);
        if (option.GetLength() == 0)
        {
            ARGS_REPORT("(\"Option.GetLength()==0\", false)");
            return false;
        }
        const int equalIndex = option.Find('=');
        if (equalIndex < 0)
        {
            // Stored with an empty value so that HasOption finds it. A repeated option replaces
            // the earlier one.
            mOptions[option] = CSTRING();
            continue;
        }
        if (equalIndex == 0)
        {
            ARGS_REPORT("(\"EqualIndex==0||Option.GetLength()==EqualIndex\", false)");
            return false;
        }
        // For "-size=10" the index is 4, which gives the name "size" and the value "10".
        mOptions[option.Left(equalIndex)] = option.Mid(equalIndex + 1);
    }

    // All places exist first, so a fault leaves the rest of them empty.
    mParameters.resize(argc > i ? static_cast<size_t>(argc - i) : 0);
    // i goes on from the first parameter: with argc 5 and i at 3 there are two places, 0 and 1.
    for (size_t place = 0; i < argc; ++i, ++place)
    {
        const char* entry = argv[i];
        if (entry == nullptr)
        {
            ARGS_REPORT("Arguments[i] != 0");
            return false;
        }
        // Options must come before all parameters, so even a negative number such as "-5" is
        // refused here.
        if (entry[0] == '-')
        {
            ARGS_REPORT("(\"Arguments[i][0]=='-'\", false)");
            return false;
        }
        mParameters[place] = entry;
    }
    return true;
}

// The name is given without its dash. The pointer leads into mOptions and is valid only until the
// next Parse.
const CSTRING* PROGRAM_ARGUMENT_HANDLER::FindOption(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto it = mOptions.find(CSTRING(name));
    return it == mOptions.end() ? nullptr : &it->second;
}

bool PROGRAM_ARGUMENT_HANDLER::HasOption(const char* name) const
{
    return FindOption(name) != nullptr;
}

bool PROGRAM_ARGUMENT_HANDLER::GetOption(const char* name, CSTRING& value) const
{
    const CSTRING* found = FindOption(name);
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

bool PROGRAM_ARGUMENT_HANDLER::GetOptionInt(const char* name, int& value) const
{
    const CSTRING* found = FindOption(name);
    std::int32_t number = 0;
    // A missing option or text that is no number leaves the caller's value untouched.
    if (found == nullptr || !found->ToInt(&number, 10))
        return false;
    value = number;
    return true;
}

bool PROGRAM_ARGUMENT_HANDLER::GetOptionWide(const char* name, WSTRING& value) const
{
    const CSTRING* found = FindOption(name);
    if (found == nullptr)
        return false;
    value = ToWSTRING(*found);
    return true;
}

// After a fault among the parameters this still counts the places left empty.
int PROGRAM_ARGUMENT_HANDLER::GetParameterCount() const
{
    return static_cast<int>(mParameters.size());
}

CSTRING PROGRAM_ARGUMENT_HANDLER::GetParameter(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mParameters.size())
    {
        ARGS_REPORT("(\"ParameterIndex>=mParameters.size()\", false)");
        return CSTRING();
    }
    return mParameters[static_cast<size_t>(index)];
}
