// VALUE: the dynamic value of the object system, the one type in which
// properties, arguments, results, array items and variable contents travel.
//
// A cell of a payload word, a type tag and a flag byte. Small numbers,
// identifiers and raw pointers sit in the payload; texts, word arrays,
// tuples and object references are shared or copied as their kind says:
//
//   tag  kind            payload
//   0    empty           0
//   1    integer         signed 32-bit number
//   2    64-bit integer  the number (inline)
//   3    text            stored narrow text (shared, counted in its block)
//   4    wide text       stored wide text
//   5    double          the number (inline)
//   6    object          OBJECT holding one reference
//   7    identifier      TOKEN
//   8    word array      heap block {count; words}
//   9, 10, 15            plain word, carried unchanged
//   11, 14 tuple         TUPLE holding one share
//   12   model path      stored narrow text naming a model
//   13   model           MODEL pointer, not owned
//   16   object and word heap pair {OBJECT with one reference; word}
//   17   interface       raw pointer, no reference
//
// A value that is not owned is a borrowed view of another value's payload:
// resetting it does nothing. The content of a variable reports every change
// of itself to its variable.
#pragma once

#include <cstdint>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datamodel/gcoor.h"
#include "baselib/datetime/datetime.h"
#include "baselib/object_system/token.h"

class OBJECT;
class TUPLE;
class MODEL;
class VARIABLE;

class VALUE
{
public:
    enum TAG : uint8_t
    {
        T_EMPTY = 0,
        T_INT = 1,
        T_INT64 = 2,
        T_TEXT = 3,
        T_WTEXT = 4,
        T_DOUBLE = 5,
        T_OBJECT = 6,
        T_IDENTIFIER = 7,
        T_WORDARRAY = 8,
        T_WORD9 = 9,
        T_WORD10 = 10,
        T_TUPLE = 11,
        T_MODELPATH = 12,
        T_MODEL = 13,
        T_TUPLE2 = 14,
        T_WORD15 = 15,
        T_OBJECTWORD = 16,
        T_INTERFACE = 17,
    };
    enum FLAG : uint8_t
    {
        OwnedFlag = 1,
        VariableFlag = 2,
        ExtensionFlag = 4,
        MarkFlag = 8,
    };
    // A heap pair of tag 16.
    struct OBJECT_WORD
    {
        OBJECT* object;
        uint32_t word;
    };

    VALUE() = default;
    VALUE(const VALUE& other);
    // Takes tag, payload and the owned and mark bits; other becomes empty.
    VALUE(VALUE&& other) noexcept;
    explicit VALUE(int32_t n) : mWord(uint32_t(n)), mTag(T_INT) {}
    explicit VALUE(double d) : mTag(T_DOUBLE) { mNumber.d = d; }
    VALUE(uint32_t low, uint32_t high);
    // Tag 6 with a new reference (adopt: taking over the caller's); null
    // gives empty.
    explicit VALUE(OBJECT* object, bool adopt = false);
    // A new stored text of tag 3 or 12.
    VALUE(const char* text, TAG tag);
    VALUE(const CSTRING& text, TAG tag);
    explicit VALUE(const char16_t* text);
    explicit VALUE(const WSTRING& text);
    VALUE(const uint32_t* first, const uint32_t* last);
    explicit VALUE(MODEL* model) : mWord(uintptr_t(model)), mTag(T_MODEL) {}
    ~VALUE() { reset(); }

    // The borrowed view: same tag and payload, nothing shared or counted.
    static VALUE Borrow(const VALUE& source);
    static VALUE Int64(int64_t n);
    static VALUE Identifier(TOKEN id);

    VALUE& operator=(const VALUE& other)
    {
        assign(other);
        return *this;
    }
    VALUE& operator=(VALUE&& other) noexcept
    {
        take(other);
        return *this;
    }

    // --- predicates
    TAG nType() const { return TAG(mTag); }
    bool isEmpty() const { return mTag == T_EMPTY; }
    bool isInteger() const { return mTag == T_INT; }
    bool isIdentifier() const { return mTag == T_IDENTIFIER; }
    bool isInt64() const { return mTag == T_INT64; }
    bool isText() const { return mTag == T_TEXT; }
    bool isWideText() const { return mTag == T_WTEXT; }
    static bool isTypeNumeric(TAG tag) { return tag == T_INT || tag == T_INT64 || tag == T_DOUBLE; }
    bool isCallableObject() const;
    bool isVariable() const;
    bool isOwned() const { return (mFlags & OwnedFlag) != 0; }
    bool isMarked() const { return (mFlags & MarkFlag) != 0; }
    void setMark() { mFlags |= MarkFlag; }

    // --- payload access
    int32_t getInt() const { return int32_t(uint32_t(mWord)); }
    int64_t getInt64() const { return mNumber.i; }
    double getDouble() const { return mNumber.d; }
    uintptr_t getWord() const { return mWord; }
    // Reported for another tag; the payload is returned anyway.
    TOKEN getIdentifier() const;
    const char* getText() const { return reinterpret_cast<const char*>(mWord); }
    const char16_t* getWideText() const { return reinterpret_cast<const char16_t*>(mWord); }
    OBJECT* getObject() const;
    TUPLE* getTuple() const { return reinterpret_cast<TUPLE*>(mWord); }
    MODEL* getModel() const { return reinterpret_cast<MODEL*>(mWord); }
    const uint32_t* getWordArray() const; // {count, words...}
    uint32_t getObjectWordWord() const;

    // --- setters: 1 when the content changed, 0 when it already was that
    int clear();
    // For the tags whose payload owns nothing: 1, 7, 9, 10, 13, 15, 17.
    int setRaw(uintptr_t word, TAG tag);
    int setInt(int32_t n) { return setRaw(uint32_t(n), T_INT); }
    int setInt64(int64_t n);
    int setDouble(double d);
    int setText(const char* text, TAG tag = T_TEXT);
    int setText(const CSTRING& text, TAG tag = T_TEXT);
    int setWideText(const char16_t* text);
    int setWideText(const WSTRING& text);
    int setObject(OBJECT* object);
    // Refers to object without holding a reference; null is reported and
    // clears.
    int setObjectRef(OBJECT* object);
    int setTuple(TUPLE* tuple, TAG tag = T_TUPLE);
    int setWordArray(const uint32_t* first, const uint32_t* last);
    int setObjectWord(OBJECT* object, uint32_t word);

    // Copies other's content; the result is owned.
    int assign(const VALUE& other);
    // Moves other's content here (a borrowed source gives a borrowed result);
    // other becomes empty.
    int take(VALUE& other);
    void swap(VALUE& other);
    // A borrowed value gets a copy of its own payload.
    void makeOwned();
    // Releases an owned payload and leaves the value empty; a borrowed value
    // is left as it is.
    void reset();

    // --- truth, order, minus
    bool toBool() const;
    int compare(const VALUE& other) const;
    bool operator==(const VALUE& other) const { return compare(other) == 0; }
    bool operator!=(const VALUE& other) const { return compare(other) != 0; }
    void negate();

    // --- conversions
    int32_t toInt() const;
    bool tryInt(int32_t& out) const
    {
        out = toInt();
        return true;
    }
    int64_t toInt64() const;
    bool tryInt64(int64_t& out) const;
    double toDouble() const;
    bool tryDouble(double& out) const;
    bool toCSTRING(CSTRING& out) const;
    bool toWSTRING(WSTRING& out) const;
    bool toDate(DATETYPE& out) const;
    bool toTime(TIMETYPE& out) const;
    bool toDateTime(DATETIMETYPE& out) const;
    bool toTimeSpan(TIMESPANTYPE& out) const;
    bool toGcoor(GCOOR& out) const;
    int32_t toCoordinateUnits() const;
    bool tryBool(bool& out) const
    {
        out = toBool();
        return true;
    }
    // The model of tag 13, or the one a path of tag 12 names; null otherwise.
    MODEL* isModelRef() const;
    // Takes the model's content; flag inverts booleans and switches the text
    // width.
    void readFromModel(MODEL* model, bool flag);
    // Stores into the model; 1 when the model changed.
    int writeToModel(MODEL* model, bool flag) const;
    bool equalsModel(MODEL* model) const;

    // Stored-text share counts, for tests: 0 for a static text.
    static unsigned TextShareCount(const char* stored);
    static unsigned WideTextShareCount(const char16_t* stored);

protected:
    // Marks this value as a variable's content.
    void SetVariableFlag() { mFlags |= VariableFlag; }
    void SetExtensionFlag(bool on)
    {
        mFlags = uint8_t(on ? (mFlags | ExtensionFlag) : (mFlags & ~ExtensionFlag));
    }
    bool HasExtensionFlag() const { return (mFlags & ExtensionFlag) != 0; }

private:
    struct BORROW
    {
    };
    VALUE(const VALUE& source, BORROW);

    // Steps 1 to 3 of a change: release, store the tag, owned, no mark; the
    // variable to tell afterwards, or null.
    VARIABLE* BeginChange(TAG tag);
    static void EndChange(VARIABLE* variable);
    VARIABLE* EnclosingVariable();
    void ReportChange() { EndChange(EnclosingVariable()); }
    // Shares the stored text of other (tag 3, 4 or 12).
    int ShareText(const VALUE& other);
    void ClonePayloadFrom(const VALUE& other);

    union
    {
        uintptr_t mWord = 0;
        union
        {
            int64_t i;
            double d;
        } mNumber;
    };
    uint8_t mTag = T_EMPTY;
    uint8_t mFlags = OwnedFlag;
    uint16_t mUnused = 0;
};

// The low 8 bits of each wide character.
CSTRING NarrowString(const char16_t* text);
CSTRING NarrowString(const WSTRING& text);
// Each byte widened without sign.
WSTRING WidenString(const char* text);
// The ordinal order of a WSTRING and a wide text, 0 when equal (a null text
// counts as "").
int CompareWide(const WSTRING& a, const char16_t* b);
