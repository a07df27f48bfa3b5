/*
 * Implements a tagged value whose one payload field holds a number, a plain word or a pointer, as
 * mTag says. The owned flag decides whether reset releases the payload; a borrowed value only
 * looks at someone else's. Most setters follow one path: acquire the new payload, call BeginChange
 * to release the old one and set the tag, store the payload, then call EndChange to tell an
 * enclosing variable. Texts, objects and tuples are shared by counting, while word arrays and
 * object-word pairs are copied for each holder.
 */
#include "baselib/object_system/value.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "baselib/object_system/object.h"
#include "baselib/object_system/report.h"
#include "baselib/object_system/tuple.h"
#include "baselib/object_system/variable.h"

// --- stored texts: a count in front of the characters, 0 for static texts
namespace
{
// Laid out like a heap text, with the count just before the characters, so empty texts need no
// allocation. Its count of 0 makes the share and release functions leave it alone.
struct NARROW_EMPTY
{
    uint8_t count = 0;
    char text[1] = {0};
};
// The count is as wide as one character, so it sits directly before the text, where WideCount
// looks for it.
struct WIDE_EMPTY
{
    uint16_t count = 0;
    char16_t text[1] = {0};
};
NARROW_EMPTY gNarrowEmpty;
WIDE_EMPTY gWideEmpty;

size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool WideEqual(const char16_t* a, const char16_t* b)
{
    for (; *a != 0 && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}

// Valid only for pointers made by NewNarrow or for the static empty text; in front of other
// characters there is no count to read.
uint8_t& NarrowCount(const char* stored)
{
    return *reinterpret_cast<uint8_t*>(const_cast<char*>(stored) - 1);
}
uint16_t& WideCount(const char16_t* stored)
{
    return *reinterpret_cast<uint16_t*>(const_cast<char16_t*>(stored) - 1);
}

// Allocates the count, the characters and a closing zero: "ab" takes 4 bytes, holding 1, 'a', 'b'
// and 0. The result points past the count, and the caller holds its one share.
const char* NewNarrow(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return gNarrowEmpty.text;
    char* block = static_cast<char*>(std::malloc(length + 2));
    if (block == nullptr)
        throw std::bad_alloc();
    block[0] = 1;
    std::memcpy(block + 1, text, length);
    block[length + 1] = 0;
    return block + 1;
}

const char16_t* NewWide(const char16_t* text, size_t length)
{
    if (text == nullptr || length == 0)
        return gWideEmpty.text;
    // The count takes one character's room in front.
    char16_t* block = static_cast<char16_t*>(std::malloc((length + 2) * sizeof(char16_t)));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<uint16_t*>(block) = 1;
    std::memcpy(block + 1, text, length * sizeof(char16_t));
    block[length + 1] = 0;
    return block + 1;
}

// A new share of a stored text; a fresh copy once the count is full.
const char* ShareNarrow(const char* stored)
{
    uint8_t& count = NarrowCount(stored);
    if (count == 0)
        return stored;
    // One more share would wrap the byte from 255 to 0, the mark of a static text, and the block
    // would not be freed. Callers must therefore store the returned pointer, which can differ from
    // the one passed in.
    if (count == 0xFF)
        return NewNarrow(stored, std::strlen(stored));
    ++count;
    return stored;
}

const char16_t* ShareWide(const char16_t* stored)
{
    uint16_t& count = WideCount(stored);
    if (count == 0)
        return stored;
    // The wide count has 16 bits, so the switch to a fresh copy comes at 65535 shares.
    if (count == 0xFFFF)
        return NewWide(stored, WideLength(stored));
    ++count;
    return stored;
}

void ReleaseNarrow(const char* stored)
{
    uint8_t& count = NarrowCount(stored);
    if (count == 0)
        return;
    // The block begins at the count, one place before the text, so that is the address to free.
    if (count == 1)
        std::free(const_cast<char*>(stored) - 1);
    else
        --count;
}

void ReleaseWide(const char16_t* stored)
{
    uint16_t& count = WideCount(stored);
    if (count == 0)
        return;
    if (count == 1)
        std::free(const_cast<char16_t*>(stored) - 1);
    else
        --count;
}

// Stores the length in front of the words: the range 7, 9 becomes 2, 7, 9. A null or reversed
// range still gets a block, holding just the length 0. There is no share count, so one holder
// frees it.
uint32_t* NewWordArray(const uint32_t* first, const uint32_t* last)
{
    const size_t n = (first != nullptr && last > first) ? size_t(last - first) : 0;
    uint32_t* block = static_cast<uint32_t*>(std::malloc((n + 1) * sizeof(uint32_t)));
    if (block == nullptr)
        throw std::bad_alloc();
    block[0] = uint32_t(n);
    if (n > 0)
        std::memcpy(block + 1, first, n * sizeof(uint32_t));
    return block;
}

} // namespace

// Gives 0 for the static empty text, which is not counted, and otherwise the number of holders.
unsigned VALUE::TextShareCount(const char* stored)
{
    return NarrowCount(stored);
}
unsigned VALUE::WideTextShareCount(const char16_t* stored)
{
    return WideCount(stored);
}

// --- construction

VALUE::VALUE(const VALUE& other) : mTag(other.mTag)
{
    // Takes a share of its own even when other is borrowed, so the copy does not depend on other's
    // lifetime.
    ClonePayloadFrom(other);
}

// Ownership moves along with the payload, so a borrowed value stays borrowed in its new place. The
// flags that tie a value to a variable belong to the place and are not carried over. The source
// ends up empty and owned, and reports that, since it may be a variable's content.
VALUE::VALUE(VALUE&& other) noexcept
    : mTag(other.mTag), mFlags(uint8_t(other.mFlags & (OwnedFlag | MarkFlag)))
{
    mNumber.i = other.mNumber.i;
    other.mWord = 0;
    other.mTag = T_EMPTY;
    other.mFlags = uint8_t((other.mFlags & ~MarkFlag) | OwnedFlag);
    other.ReportChange();
}

// Copies the bits without the owned flag, so nothing is counted or released. The source's payload
// must stay alive for as long as the view is used.
VALUE::VALUE(const VALUE& source, BORROW) : mTag(source.mTag), mFlags(uint8_t(source.mFlags & MarkFlag))
{
    mNumber.i = source.mNumber.i;
}

VALUE VALUE::Borrow(const VALUE& source)
{
    return VALUE(source, BORROW());
}

VALUE::VALUE(uint32_t low, uint32_t high) : mTag(T_INT64)
{
    // Low 1 and high 2 give 0x200000001, or 8589934593; widening high before the shift keeps its
    // bits.
    mNumber.i = int64_t((uint64_t(high) << 32) | low);
}

VALUE::VALUE(OBJECT* object, bool adopt)
{
    if (object == nullptr)
        return;
    // With adopt the caller's reference passes to this value and must not be released by the
    // caller; otherwise the value takes one of its own.
    if (!adopt)
        object->AddRef();
    mWord = uintptr_t(object);
    mTag = T_OBJECT;
}

VALUE::VALUE(const char* text, TAG tag) : mTag(tag)
{
    mWord = uintptr_t(NewNarrow(text, text != nullptr ? std::strlen(text) : 0));
}

VALUE::VALUE(const CSTRING& text, TAG tag) : mTag(tag)
{
    mWord = uintptr_t(NewNarrow(text.c_str(), size_t(text.length())));
}

VALUE::VALUE(const char16_t* text) : mTag(T_WTEXT)
{
    mWord = uintptr_t(NewWide(text, text != nullptr ? WideLength(text) : 0));
}

VALUE::VALUE(const WSTRING& text) : mTag(T_WTEXT)
{
    mWord = uintptr_t(NewWide(text.c_str(), size_t(text.length())));
}

VALUE::VALUE(const uint32_t* first, const uint32_t* last) : mTag(T_WORDARRAY)
{
    mWord = uintptr_t(NewWordArray(first, last));
}

VALUE VALUE::Int64(int64_t n)
{
    VALUE v;
    v.mTag = T_INT64;
    v.mNumber.i = n;
    return v;
}

VALUE VALUE::Identifier(TOKEN id)
{
    VALUE v;
    v.mTag = T_IDENTIFIER;
    v.mWord = id;
    return v;
}

// Gives this value a payload of its own equal to other's (the tag is set).
void VALUE::ClonePayloadFrom(const VALUE& other)
{
    // Writes the payload without releasing the old one, so callers use it where there is nothing
    // to release. A text with a null word is cloned as the static empty text, which gives the copy
    // readable characters.
    switch (other.mTag)
    {
    case T_TEXT:
    case T_MODELPATH:
        mWord = uintptr_t(other.mWord != 0 ? ShareNarrow(other.getText()) : gNarrowEmpty.text);
        break;
    case T_WTEXT:
        mWord = uintptr_t(other.mWord != 0 ? ShareWide(other.getWideText()) : gWideEmpty.text);
        break;
    case T_OBJECT:
        mWord = other.mWord;
        if (mWord != 0)
            getObject()->AddRef();
        break;
    case T_WORDARRAY:
    {
        const uint32_t* words = other.getWordArray();
        // Word 0 of the block is the length, so the data to copy starts at words + 1.
        mWord = uintptr_t(words != nullptr ? NewWordArray(words + 1, words + 1 + words[0])
                                           : NewWordArray(nullptr, nullptr));
        break;
    }
    case T_TUPLE:
    case T_TUPLE2:
        mWord = other.mWord;
        if (mWord != 0)
            getTuple()->AddRef();
        break;
    case T_OBJECTWORD:
    {
        const OBJECT_WORD* pair = reinterpret_cast<const OBJECT_WORD*>(other.mWord);
        if (pair == nullptr)
        {
            mWord = 0;
            break;
        }
        if (pair->object != nullptr)
            pair->object->AddRef();
        // reset deletes the pair of an owned value, so two holders cannot share one; the object
        // inside gains a reference for the new pair.
        mWord = uintptr_t(new OBJECT_WORD{pair->object, pair->word});
        break;
    }
    default:
        mNumber.i = other.mNumber.i;
        break;
    }
}

// --- payload access

TOKEN VALUE::getIdentifier() const
{
    if (mTag != T_IDENTIFIER)
        ASSERT(isIdentifier());
    return TOKEN(mWord);
}

// Apart from the pair case the tag is not checked: the word is simply read as a pointer, so
// callers must know that the value holds an object.
OBJECT* VALUE::getObject() const
{
    if (mTag == T_OBJECTWORD)
        return mWord != 0 ? reinterpret_cast<OBJECT_WORD*>(mWord)->object : nullptr;
    return reinterpret_cast<OBJECT*>(mWord);
}

const uint32_t* VALUE::getWordArray() const
{
    return mTag == T_WORDARRAY ? reinterpret_cast<const uint32_t*>(mWord) : nullptr;
}

uint32_t VALUE::getObjectWordWord() const
{
    return (mTag == T_OBJECTWORD && mWord != 0) ? reinterpret_cast<OBJECT_WORD*>(mWord)->word : 0;
}

bool VALUE::isCallableObject() const
{
    return mTag == T_OBJECT && mWord != 0 && getObject()->IsCallable();
}

bool VALUE::isVariable() const
{
    return mTag == T_OBJECT && mWord != 0 && getObject()->GetKind() == OBJECT::KIND_VARIABLE;
}

// --- release and change steps

void VALUE::reset()
{
    // A borrowed value is left wholly unchanged, tag and word included; the caller has to
    // overwrite them.
    if (!isOwned())
        return;
    if (mTag != T_EMPTY)
    {
        switch (mTag)
        {
        case T_TEXT:
        case T_MODELPATH:
            if (mWord != 0)
                ReleaseNarrow(getText());
            break;
        case T_WTEXT:
            if (mWord != 0)
                ReleaseWide(getWideText());
            break;
        case T_OBJECT:
            if (mWord != 0)
                getObject()->Release();
            break;
        case T_WORDARRAY:
            std::free(reinterpret_cast<void*>(mWord));
            break;
        case T_TUPLE:
        case T_TUPLE2:
            if (mWord != 0)
                getTuple()->Release();
            break;
        case T_OBJECTWORD:
        {
            OBJECT_WORD* pair = reinterpret_cast<OBJECT_WORD*>(mWord);
            if (pair != nullptr)
            {
                if (pair->object != nullptr)
                    pair->object->Release();
                // The pair holds its own reference to the object, given back above before the pair
                // itself goes.
                delete pair;
            }
            break;
        }
        default:
            break;
        }
    }
    // Tag and payload are cleared together, so a second reset finds an empty value and releases
    // nothing twice.
    mNumber.i = 0;
    mTag = T_EMPTY;
}

// Returns null for a plain value. The cast further down is valid only because the two flags mark
// this value as the VARIABLE_CONTENT part of a variable.
VARIABLE* VALUE::EnclosingVariable()
{
    if ((mFlags & ExtensionFlag) == 0)
        return nullptr;
    if ((mFlags & VariableFlag) == 0)
    {
        OBJSYS_REPORT("VariableFlag");
        return nullptr;
    }
    return static_cast<VARIABLE_CONTENT*>(this)->GetVariable();
}

// Whatever is to be stored must be acquired before this call, because releasing the old payload
// may free the text or object the new one comes from. The returned variable goes to EndChange once
// the payload is in place, so it is not told of a half-written value.
VARIABLE* VALUE::BeginChange(TAG tag)
{
    reset();
    mTag = tag;
    // reset does not touch the flags, so a value that was borrowed becomes an owner here.
    mFlags = uint8_t((mFlags | OwnedFlag) & ~MarkFlag);
    return EnclosingVariable();
}

void VALUE::EndChange(VARIABLE* variable)
{
    if (variable != nullptr)
        variable->Changed();
}

// --- setters

int VALUE::clear()
{
    if (mTag == T_EMPTY)
        return 0;
    VARIABLE* variable = BeginChange(T_EMPTY);
    mNumber.i = 0;
    EndChange(variable);
    return 1;
}

// Stores the word as it is, with no reference taken, so it suits kinds whose payload needs no
// release.
int VALUE::setRaw(uintptr_t word, TAG tag)
{
    if (mTag == tag && mWord == word)
        return 0;
    VARIABLE* variable = BeginChange(tag);
    // The word can be narrower than the 64-bit number it shares room with; clearing the number
    // first leaves no old bits behind.
    mNumber.i = 0;
    mWord = word;
    EndChange(variable);
    return 1;
}

int VALUE::setInt64(int64_t n)
{
    if (mTag == T_INT64 && mNumber.i == n)
        return 0;
    // An owned integer has nothing to release, so it is overwritten in place; other cases take the
    // full change path.
    VARIABLE* variable = mTag == T_INT64 && isOwned() ? EnclosingVariable() : BeginChange(T_INT64);
    mFlags = uint8_t((mFlags | OwnedFlag) & ~MarkFlag);
    mNumber.i = n;
    EndChange(variable);
    return 1;
}

int VALUE::setDouble(double d)
{
    // NaN does not equal itself, so storing NaN over NaN still counts as a change.
    if (mTag == T_DOUBLE && mNumber.d == d)
        return 0;
    VARIABLE* variable = mTag == T_DOUBLE && isOwned() ? EnclosingVariable() : BeginChange(T_DOUBLE);
    mFlags = uint8_t((mFlags | OwnedFlag) & ~MarkFlag);
    mNumber.d = d;
    EndChange(variable);
    return 1;
}

int VALUE::setText(const char* text, TAG tag)
{
    if (mTag == tag && mWord != 0)
    {
        const char* mine = getText();
        // Equal characters count as no change, even when they sit at another address.
        if (mine == text || (text != nullptr && std::strcmp(mine, text) == 0))
            return 0;
    }
    if (mTag == tag && mWord == 0 && text == nullptr)
        return 0;
    // Copy before releasing: text may be this value's own characters.
    const char* stored = NewNarrow(text, text != nullptr ? std::strlen(text) : 0);
    VARIABLE* variable = BeginChange(tag);
    mWord = uintptr_t(stored);
    EndChange(variable);
    return 1;
}

int VALUE::setText(const CSTRING& text, TAG tag)
{
    if (mTag == tag && mWord != 0)
    {
        const char* mine = getText();
        if ((text.IsEmpty() && mine[0] == 0) || text == mine)
            return 0;
    }
    // Copied before BeginChange, while the old text is still there.
    const char* stored = NewNarrow(text.c_str(), size_t(text.length()));
    VARIABLE* variable = BeginChange(tag);
    mWord = uintptr_t(stored);
    EndChange(variable);
    return 1;
}

int VALUE::setWideText(const char16_t* text)
{
    if (mTag == T_WTEXT && mWord != 0)
    {
        const char16_t* mine = getWideText();
        if (mine == text || (text != nullptr && WideEqual(mine, text)))
            return 0;
    }
    // text may point into this value's own characters, so the copy has to be finished before they
    // are released.
    const char16_t* stored = NewWide(text, text != nullptr ? WideLength(text) : 0);
    VARIABLE* variable = BeginChange(T_WTEXT);
    mWord = uintptr_t(stored);
    EndChange(variable);
    return 1;
}

int VALUE::setWideText(const WSTRING& text)
{
    return setWideText(text.c_str());
}

// Takes another value's text by adding a share instead of copying characters. Used for the three
// text kinds, with the tag taken over from other.
int VALUE::ShareText(const VALUE& other)
{
    if (mTag == other.mTag && mWord == other.mWord)
        return 0;
    if (mTag == other.mTag && mWord != 0 && other.mWord != 0)
    {
        const bool same = other.mTag == T_WTEXT ? WideEqual(getWideText(), other.getWideText())
                                                : std::strcmp(getText(), other.getText()) == 0;
        if (same)
            return 0;
    }
    VALUE copy(other); // a share, taken before this value lets go of its own
    VARIABLE* variable = BeginChange(TAG(other.mTag));
    mWord = copy.mWord;
    // The share now belongs to this value; emptying copy keeps its destructor from releasing it.
    copy.mWord = 0;
    copy.mTag = T_EMPTY;
    EndChange(variable);
    return 1;
}

int VALUE::setObject(OBJECT* object)
{
    if (object == nullptr)
        return clear();
    if (mTag == T_OBJECT && getObject() == object)
        return 0;
    // Taken before the old payload goes: if this value holds a tuple with the last reference to
    // the object, releasing the tuple first would destroy the object.
    object->AddRef();
    VARIABLE* variable = BeginChange(T_OBJECT);
    mWord = uintptr_t(object);
    EndChange(variable);
    return 1;
}

// Points at the object without holding a reference, so something else must keep it alive for as
// long as this value refers to it.
int VALUE::setObjectRef(OBJECT* object)
{
    if (object == nullptr)
    {
        OBJSYS_REPORT("_oValue");
        return clear();
    }
    if (mTag == T_OBJECT && getObject() == object)
    {
        if (isOwned())
        {
            // Hand our reference back, keep pointing at the object.
            mFlags &= uint8_t(~OwnedFlag);
            object->Release();
        }
        return 0;
    }
    VARIABLE* variable = BeginChange(T_OBJECT);
    // BeginChange has just set the flag; left on, reset would release a reference that was not
    // taken.
    mFlags &= uint8_t(~OwnedFlag);
    mWord = uintptr_t(object);
    EndChange(variable);
    return 1;
}

int VALUE::setTuple(TUPLE* tuple, TAG tag)
{
    if (mTag == tag && getTuple() == tuple)
        return 0;
    // Counted before the release below, so a tuple reachable only through the old payload
    // survives. A null tuple is stored as the tag with a zero word.
    if (tuple != nullptr)
        tuple->AddRef();
    VARIABLE* variable = BeginChange(tag);
    mWord = uintptr_t(tuple);
    EndChange(variable);
    return 1;
}

// Makes no comparison: even equal words are stored anew and count as a change. The new block is
// filled first, so the range may lie in this value's own array.
int VALUE::setWordArray(const uint32_t* first, const uint32_t* last)
{
    uint32_t* words = NewWordArray(first, last);
    VARIABLE* variable = BeginChange(T_WORDARRAY);
    mWord = uintptr_t(words);
    EndChange(variable);
    return 1;
}

int VALUE::setObjectWord(OBJECT* object, uint32_t word)
{
    // The pair holds a reference of its own; a null object is allowed and is skipped again in
    // reset.
    if (object != nullptr)
        object->AddRef();
    OBJECT_WORD* pair = new OBJECT_WORD{object, word};
    VARIABLE* variable = BeginChange(T_OBJECTWORD);
    mWord = uintptr_t(pair);
    EndChange(variable);
    return 1;
}

// Copies through the setter for other's kind, so payloads are counted or cloned and an enclosing
// variable hears of a real change. Assigning a borrowed value to itself turns it into a holder.
int VALUE::assign(const VALUE& other)
{
    if (&other == this)
    {
        if (isOwned())
            return 0;
        makeOwned();
        return 1;
    }
    switch (other.mTag)
    {
    case T_EMPTY:
        return clear();
    case T_INT64:
        return setInt64(other.mNumber.i);
    case T_DOUBLE:
        return setDouble(other.mNumber.d);
    case T_TEXT:
    case T_WTEXT:
    case T_MODELPATH:
        return ShareText(other);
    case T_OBJECT:
        if (other.mWord == 0)
            return clear();
        // setObject would see the same object and return early, leaving this value borrowed.
        if (mTag == T_OBJECT && getObject() == other.getObject() && !isOwned())
        {
            // Same object, but this view must become a holder of its own.
            getObject()->AddRef();
            mFlags |= OwnedFlag;
            return 0;
        }
        return setObject(other.getObject());
    case T_WORDARRAY:
    {
        const uint32_t* words = other.getWordArray();
        return words != nullptr ? setWordArray(words + 1, words + 1 + words[0])
                                : setWordArray(nullptr, nullptr);
    }
    case T_TUPLE:
    case T_TUPLE2:
        return setTuple(other.getTuple(), TAG(other.mTag));
    case T_OBJECTWORD:
        return setObjectWord(other.getObject(), other.getObjectWordWord());
    default:
        return setRaw(other.mWord, TAG(other.mTag));
    }
}

// Moves the payload and its ownership without changing counts. The source is emptied first and not
// touched after reset, because it may be an item of the very tuple that reset frees.
int VALUE::take(VALUE& other)
{
    if (&other == this)
        return 0;
    const uint8_t tag = other.mTag;
    const int64_t payload = other.mNumber.i;
    const uint8_t flags = other.mFlags;
    other.mWord = 0;
    other.mTag = T_EMPTY;
    other.mFlags = uint8_t((other.mFlags & ~MarkFlag) | OwnedFlag);
    other.ReportChange();

    reset();
    mTag = tag;
    mNumber.i = payload;
    // Only the owned and mark flags travel with the payload; the flags that describe this value's
    // place stay as they were.
    mFlags = uint8_t((mFlags & ~(OwnedFlag | MarkFlag)) | (flags & (OwnedFlag | MarkFlag)));
    ReportChange();
    return 1;
}

void VALUE::swap(VALUE& other)
{
    if (&other == this)
        return;
    // The payloads trade places with their ownership, so no count changes. Both sides are complete
    // before either one reports.
    std::swap(mTag, other.mTag);
    std::swap(mNumber.i, other.mNumber.i);
    const uint8_t keep = OwnedFlag | MarkFlag;
    const uint8_t mine = mFlags & keep;
    mFlags = uint8_t((mFlags & ~keep) | (other.mFlags & keep));
    other.mFlags = uint8_t((other.mFlags & ~keep) | mine);
    other.ReportChange();
    ReportChange();
}

// Turns a view into a holder, so the value can outlive its source. Tuple items are treated first,
// even when the tuple itself is already owned, since they may be borrowed on their own; nested
// tuples are reached the same way.
void VALUE::makeOwned()
{
    if ((mTag == T_TUPLE || mTag == T_TUPLE2) && mWord != 0)
        getTuple()->MakeElementsOwned();
    if (isOwned() || mWord == 0)
    {
        mFlags |= OwnedFlag;
        return;
    }
    // Cloning writes to this value while reading the source, so it reads from a separate view.
    // That view is borrowed and releases nothing when it ends.
    const VALUE view(*this, BORROW());
    ClonePayloadFrom(view);
    mFlags |= OwnedFlag;
}

// --- truth, order, minus

bool VALUE::toBool() const
{
    // Texts and tuples are true when not empty, so the text "0" is true, and so is a tuple holding
    // a single 0. Kinds without a rule are reported and count as true.
    switch (mTag)
    {
    case T_EMPTY:
        return false;
    case T_INT:
        return getInt() != 0;
    case T_INT64:
        return mNumber.i != 0;
    case T_TEXT:
        return mWord != 0 && getText()[0] != 0;
    case T_WTEXT:
        return mWord != 0 && getWideText()[0] != 0;
    case T_DOUBLE:
        return mNumber.d != 0.0;
    case T_OBJECT:
    case T_IDENTIFIER:
    case T_OBJECTWORD:
        return true;
    case T_TUPLE:
        return mWord != 0 && getTuple()->GetSize() != 0;
    default:
        OBJSYS_REPORT("false");
        return true;
    }
}

// Returns a negative, zero or positive result. Numbers compare by value across kinds, so integer 2
// equals double 2.0; other values of different kinds are ordered by tag alone, so the text "2"
// does not equal the integer 2.
int VALUE::compare(const VALUE& other) const
{
    const TAG a = nType();
    const TAG b = other.nType();
    if (isTypeNumeric(a) && isTypeNumeric(b))
    {
        if (a == T_DOUBLE || b == T_DOUBLE)
        {
            const double x = toDouble();
            const double y = other.toDouble();
            // NaN is neither below nor above a number, so it gives 0 here.
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a != T_INT64 && b != T_INT64)
            return getInt() < other.getInt() ? -1 : (getInt() > other.getInt() ? 1 : 0);
        // Widens a 32-bit side to 64 bits, so nothing is cut off and the sign is kept.
        const int64_t x = a == T_INT64 ? mNumber.i : int64_t(getInt());
        const int64_t y = b == T_INT64 ? other.mNumber.i : int64_t(other.getInt());
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a != b)
        return a > b ? 1 : -1;
    switch (a)
    {
    case T_EMPTY:
        return 0;
    case T_TEXT:
        return CompareStrings(CSTRING(mWord != 0 ? getText() : ""),
                              CSTRING(other.mWord != 0 ? other.getText() : ""));
    case T_WTEXT:
        return CompareWide(WSTRING(mWord != 0 ? getWideText() : u""),
                           other.mWord != 0 ? other.getWideText() : u"");
    case T_TUPLE:
        if (mWord == 0 || other.mWord == 0)
            break;
        return getTuple()->Compare(other.getTuple());
    case T_OBJECT:
        // Equals goes by identity, so two different objects can match; a pair that does not match
        // is ordered by address below.
        if (mWord != 0 && other.mWord != 0 && getObject()->Equals(other.getObject()))
            return 0;
        break;
    default:
        break;
    }
    if (mWord == other.mWord)
        return 0;
    return mWord < other.mWord ? 1 : -1;
}

void VALUE::negate()
{
    if (!isTypeNumeric(nType()))
    {
        ASSERT(isTypeNumeric(nType()));
        OBJSYS_REPORT("Unary minus needs numeric");
        return;
    }
    switch (mTag)
    {
    case T_INT:
        // Unsigned arithmetic avoids signed overflow: 5 becomes 0xFFFFFFFB, read back as -5, and
        // the lowest integer stays as it is. Going through the setter also tells an enclosing
        // variable.
        setRaw(uint32_t(0u - uint32_t(getInt())), T_INT);
        break;
    case T_INT64:
        setInt64(int64_t(0ull - uint64_t(mNumber.i)));
        break;
    default:
        setDouble(-mNumber.d);
        break;
    }
}
