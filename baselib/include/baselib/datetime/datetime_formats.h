#pragma once
// Text forms of dates and times of day, one class per field order. Narrow and
// wide texts use the same layouts; a parse ends with the value's own Set, so an
// impossible date is refused and leaves the target unchanged.

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datetime/datetime.h"

class DATE_FORMAT
{
public:
    explicit DATE_FORMAT(char separator) : separator_(separator) {}
    virtual ~DATE_FORMAT() = default;

    virtual void Format(const DATETYPE& date, WSTRING& out) const = 0;
    virtual void Format(const DATETYPE& date, CSTRING& out) const = 0;
    // Month and day only (in the class's order).
    virtual void FormatShort(const DATETYPE& date, WSTRING& out) const = 0;
    CSTRING FormatCSTRING(const DATETYPE& date) const;
    WSTRING FormatWSTRING(const DATETYPE& date) const;
    // The separators read may be any single character.
    virtual bool Parse(const WSTRING& text, DATETYPE& out) const = 0;
    virtual bool Parse(const CSTRING& text, DATETYPE& out) const = 0;
    // The field layout for people, e.g. "YYYY.MM.DD".
    virtual CSTRING GetPattern() const = 0;

protected:
    char separator_;
};

// Year, month, day. With '.' the text ends in a point ("2009.03.15."); a parse
// of year and month alone gives the first of the month.
class DATE_FORMAT_YMD : public DATE_FORMAT
{
public:
    explicit DATE_FORMAT_YMD(char separator) : DATE_FORMAT(separator) {}
    void Format(const DATETYPE& date, WSTRING& out) const override;
    void Format(const DATETYPE& date, CSTRING& out) const override;
    void FormatShort(const DATETYPE& date, WSTRING& out) const override;
    bool Parse(const WSTRING& text, DATETYPE& out) const override;
    bool Parse(const CSTRING& text, DATETYPE& out) const override;
    CSTRING GetPattern() const override;
};

// Year, day, month.
class DATE_FORMAT_YDM : public DATE_FORMAT
{
public:
    explicit DATE_FORMAT_YDM(char separator) : DATE_FORMAT(separator) {}
    void Format(const DATETYPE& date, WSTRING& out) const override;
    void Format(const DATETYPE& date, CSTRING& out) const override;
    void FormatShort(const DATETYPE& date, WSTRING& out) const override;
    bool Parse(const WSTRING& text, DATETYPE& out) const override;
    bool Parse(const CSTRING& text, DATETYPE& out) const override;
    CSTRING GetPattern() const override;
};

// Day, month, year.
class DATE_FORMAT_DMY : public DATE_FORMAT
{
public:
    explicit DATE_FORMAT_DMY(char separator) : DATE_FORMAT(separator) {}
    void Format(const DATETYPE& date, WSTRING& out) const override;
    void Format(const DATETYPE& date, CSTRING& out) const override;
    void FormatShort(const DATETYPE& date, WSTRING& out) const override;
    bool Parse(const WSTRING& text, DATETYPE& out) const override;
    bool Parse(const CSTRING& text, DATETYPE& out) const override;
    CSTRING GetPattern() const override;
};

// Month, day, year.
class DATE_FORMAT_MDY : public DATE_FORMAT
{
public:
    explicit DATE_FORMAT_MDY(char separator) : DATE_FORMAT(separator) {}
    void Format(const DATETYPE& date, WSTRING& out) const override;
    void Format(const DATETYPE& date, CSTRING& out) const override;
    void FormatShort(const DATETYPE& date, WSTRING& out) const override;
    bool Parse(const WSTRING& text, DATETYPE& out) const override;
    bool Parse(const CSTRING& text, DATETYPE& out) const override;
    CSTRING GetPattern() const override;
};

// "Sun, 15 Mar 2009". A date that is not set formats as an empty text, and so
// (reported) does a year beyond four digits; Parse refuses a year of five
// digits or more. There is no short form: FormatShort reports and leaves out
// as it was.
class DATE_FORMAT_RFC1123 : public DATE_FORMAT
{
public:
    explicit DATE_FORMAT_RFC1123(char separator = ' ') : DATE_FORMAT(separator) {}
    void Format(const DATETYPE& date, WSTRING& out) const override;
    void Format(const DATETYPE& date, CSTRING& out) const override;
    void FormatShort(const DATETYPE& date, WSTRING& out) const override;
    bool Parse(const WSTRING& text, DATETYPE& out) const override;
    bool Parse(const CSTRING& text, DATETYPE& out) const override;
    CSTRING GetPattern() const override;
};

class TIME_FORMAT
{
public:
    virtual ~TIME_FORMAT() = default;

    CSTRING FormatCSTRING(const TIMETYPE& time) const;
    WSTRING FormatWSTRING(const TIMETYPE& time) const;
    CSTRING Format2CSTRING(const TIMETYPE& time) const;
    WSTRING Format2WSTRING(const TIMETYPE& time) const;
    CSTRING Format3CSTRING(const TIMETYPE& time) const;
    WSTRING Format3WSTRING(const TIMETYPE& time) const;

    virtual void Format(const TIMETYPE& time, WSTRING& out) const = 0;
    virtual void Format(const TIMETYPE& time, CSTRING& out) const = 0;
    // The second form is an empty text, the third the same as Format.
    virtual void Format2(const TIMETYPE& time, WSTRING& out) const;
    virtual void Format2(const TIMETYPE& time, CSTRING& out) const;
    virtual void Format3(const TIMETYPE& time, WSTRING& out) const;
    virtual void Format3(const TIMETYPE& time, CSTRING& out) const;
    // Fields out of range wrap (25:00:00 reads as 01:00:00).
    virtual bool Parse(const WSTRING& text, TIMETYPE& out) const = 0;
    virtual bool Parse(const CSTRING& text, TIMETYPE& out) const = 0;
};

// "01:02:03.004"; a parse of three fields has milliseconds 0.
class TIME_FORMAT_HMS_MS : public TIME_FORMAT
{
public:
    void Format(const TIMETYPE& time, WSTRING& out) const override;
    void Format(const TIMETYPE& time, CSTRING& out) const override;
    bool Parse(const WSTRING& text, TIMETYPE& out) const override;
    bool Parse(const CSTRING& text, TIMETYPE& out) const override;
};

// "01-02-03".
class TIME_FORMAT_HMS_DASH : public TIME_FORMAT
{
public:
    void Format(const TIMETYPE& time, WSTRING& out) const override;
    void Format(const TIMETYPE& time, CSTRING& out) const override;
    bool Parse(const WSTRING& text, TIMETYPE& out) const override;
    bool Parse(const CSTRING& text, TIMETYPE& out) const override;
};

// "1:02:03".
class TIME_FORMAT_HMS : public TIME_FORMAT
{
public:
    void Format(const TIMETYPE& time, WSTRING& out) const override;
    void Format(const TIMETYPE& time, CSTRING& out) const override;
    bool Parse(const WSTRING& text, TIMETYPE& out) const override;
    bool Parse(const CSTRING& text, TIMETYPE& out) const override;
};

// "1:02".
class TIME_FORMAT_HM : public TIME_FORMAT
{
public:
    void Format(const TIMETYPE& time, WSTRING& out) const override;
    void Format(const TIMETYPE& time, CSTRING& out) const override;
    bool Parse(const WSTRING& text, TIMETYPE& out) const override;
    bool Parse(const CSTRING& text, TIMETYPE& out) const override;
};

// "01:02".
class TIME_FORMAT_HHMM : public TIME_FORMAT
{
public:
    void Format(const TIMETYPE& time, WSTRING& out) const override;
    void Format(const TIMETYPE& time, CSTRING& out) const override;
    bool Parse(const WSTRING& text, TIMETYPE& out) const override;
    bool Parse(const CSTRING& text, TIMETYPE& out) const override;
};
