/*
 * Checks status codes that hold the severity in their two lowest bits, a number in the bits above
 * and a group from bit 16 up; 0x17, for example, is number 5 with severity 3 in group 0. A
 * constant converts to a ZEVSTATUS that takes over its code and name and has an empty message, and
 * comparison, severity tests and copying then work on that object. Transfer results come in by a
 * second way, ZEVSTATUS_FromTransferResult. The last test covers turning numbers into text.
 */
#include "baselib/status/zevstatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Constants are usable in static initialisers of any translation unit.
static_assert(ZEVSTATUS_SERVER_ELIMITED_ACCESS.code == 0x4001F);
// Two names share code 0x30007. The comparison is itself a constant expression, so making it
// run-time work would stop the build here.
static_assert(ZEVSTATUS_TRANSFER_ERROR == ZEVSTATUS_TRANSFER_EUNSPECIFIED);
// Filled during static initialisation; EqualityComparesCodesOnly reads it back later and expects
// 0x40017.
const ZEVSTATUS gEarlyStatus = ZEVSTATUS_SERVER_EMAINTENANCE;

// Passes the length along with the pointer, so text behind an embedded null would take part in the
// comparison too.
std::u16string Text(const WSTRING& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.length()));
}

struct CONSTANT_ROW
{
    // Kept in the constant's own type, so that the conversion to ZEVSTATUS happens inside the loop
    // that checks it.
    ZEVSTATUS_CONSTANT constant;
    uint32_t code;
    const char16_t* name; // null: empty
};

TEST(ZevStatusConstants, CodesAndNamesAreTheWellKnownOnes)
{
    // The name is data of its own and need not match the identifier: ZEVSTATUS_SERVER_IMAINTENANCE
    // carries the text of its E sibling, ZEVSTATUS_SERVER_ELIMITED_ACCESS a whole sentence, and
    // two rows have none.
    const CONSTANT_ROW rows[] = {
        {ZEVSTATUS_SYSTEM_SUCCESS, 0x0, u"ZEVSTATUS_SYSTEM_SUCCESS"},
        {ZEVSTATUS_SYSTEM_EINITIALIZE, 0x17, u"ZEVSTATUS_SYSTEM_EINITIALIZE"},
        {ZEVSTATUS_DEVICE_SCRIPT_ERROR, 0x1000F, u"ZEVSTATUS_DEVICE_SCRIPT_ERROR"},
        {ZEVSTATUS_CONTENT_WNOFILES, 0x20006, u"ZEVSTATUS_CONTENT_WNOFILES"},
        {ZEVSTATUS_CONTENT_EINTERNAL_STATE_ERROR, 0x20017, u"ZEVSTATUS_CONTENT_EINTERNAL_STATE_ERROR"},
        {ZEVSTATUS_TRANSFER_ERROR, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE, 0x3034B,
         u"ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE"},
        {ZEVSTATUS_TRANSFER_RELATED_FAILED, 0x30343, u"ZEVSTATUS_TRANSFER_RELATED_FAILED"},
        {ZEVSTATUS_WARNING_SUCCESS, 0x40002, u"ZEVSTATUS_WARNING_SUCCESS"},
        {ZEVSTATUS_SERVER_WARNING_1, 0x40006, nullptr},
        {ZEVSTATUS_SERVER_IMAINTENANCE, 0x40011, u"ZEVSTATUS_SERVER_EMAINTENANCE"},
        {ZEVSTATUS_SERVER_ELIMITED_ACCESS, 0x4001F,
         u"The update server can not be reached at the moment due to limited internet access."},
        {ZEVSTATUS_SERVER_PROTOCOL_SUCCESS, 0x50000, nullptr},
        {ZEVSTATUS_SERVER_NOTMODIFIED, 0x51F40, u"ZEVSTATUS_SERVER_NOTMODIFIED"},
        {ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED, 0x50FA2, u"ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED"},
        {ZEVSTATUS_SERVER_PROTOCOL_ERROR, 0x50003, u"ZEVSTATUS_SERVER_ERROR"},
        {ZEVSTATUS_SERVER_EAUTH_FAILED_2, 0x50013, u"ZEVSTATUS_SERVER_EAUTH_FAILED"},
    };
    for (const CONSTANT_ROW& row : rows)
    {
        const ZEVSTATUS status = row.constant;
        EXPECT_EQ(row.code, status.code);
        // A std::u16string must not be built from a null pointer, so a missing name is compared as
        // empty text.
        EXPECT_EQ(std::u16string(row.name != nullptr ? row.name : u""), Text(status.name));
        EXPECT_TRUE(status.message.IsEmpty());
    }
}

// Severities 1 and 2 are neither success nor failure, so !Succeeded() does not imply Failed().
// 0x40011 ends in binary 01 and 0x50FA2 in binary 10, and both tests answer false for them.
TEST(ZevStatus, SucceededAndFailedTestOnlySeverityZeroAndThree)
{
    // Transfer result 0 counts as a failure here although its name says OK: its code 0x30003 has
    // both low bits set.
    const struct
    {
        ZEVSTATUS status;
        bool succeeded;
        bool failed;
        uint32_t severity;
    } rows[] = {
        {ZEVSTATUS(0), true, false, 0},
        {ZEVSTATUS_SERVER_NOTMODIFIED, true, false, 0},
        {ZEVSTATUS_SERVER_IMAINTENANCE, false, false, 1},
        {ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED, false, false, 2},
        {ZEVSTATUS_SERVER_EMAINTENANCE, false, true, 3},
        {ZEVSTATUS_FromTransferResult(0), false, true, 3},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.succeeded, row.status.Succeeded()) << std::hex << row.status.code;
        // The static forms have to give the same answers as the methods.
        EXPECT_EQ(row.succeeded, RK_STATUS::IsSuccess(row.status));
        EXPECT_EQ(row.failed, row.status.Failed()) << std::hex << row.status.code;
        EXPECT_EQ(row.failed, RK_STATUS::IsFailure(row.status));
        EXPECT_EQ(row.severity, row.status.GetSeverity());
    }
}

TEST(ZevStatus, EqualityComparesCodesOnly)
{
    EXPECT_TRUE(ZEVSTATUS(ZEVSTATUS_TRANSFER_ERROR) == ZEVSTATUS_TRANSFER_EUNSPECIFIED);
    EXPECT_FALSE(ZEVSTATUS(ZEVSTATUS_SERVER_IMAINTENANCE) == ZEVSTATUS_SERVER_EMAINTENANCE);
    EXPECT_TRUE(ZEVSTATUS(0) == ZEVSTATUS_SYSTEM_SUCCESS);
    // Equal to ZEVSTATUS_SYSTEM_SUCCESS, yet without its name: a status built from a bare number
    // does not look one up.
    EXPECT_TRUE(ZEVSTATUS(0).name.IsEmpty());
    // 0x3 is number 0 with severity 3, the code of ZEVSTATUS_SYSTEM_ERROR. The added message must
    // not disturb equality, whichever side the constant is on.
    ZEVSTATUS withText(0x3);
    withText.message = u"disk gone";
    EXPECT_TRUE(withText == ZEVSTATUS_SYSTEM_ERROR);
    EXPECT_TRUE(ZEVSTATUS_SYSTEM_ERROR == withText);
    EXPECT_EQ(0x40017u, gEarlyStatus.code);
}

TEST(ZevStatus, CopyAndSelfAssignmentKeepCodeAndTexts)
{
    ZEVSTATUS status = ZEVSTATUS_DEVICE_ENOT_CONNECTED;
    status.message = u"no device";
    ZEVSTATUS copy(status);
    const ZEVSTATUS& same = copy; // through a reference, as aliasing code reaches it
    copy = same;
    EXPECT_EQ(status.code, copy.code);
    EXPECT_EQ(u"no device", Text(copy.message));
    EXPECT_EQ(u"ZEVSTATUS_DEVICE_ENOT_CONNECTED", Text(copy.name));
    // The kind puts group 2 and severity 3 around the number it is given: 0x20000 + 9 * 4 + 3 =
    // 0x20027.
    ZEVSTATUS_CONTENT_ERROR_KIND kind(u"built at run time", 9);
    EXPECT_EQ(0x20027u, kind.code);
    EXPECT_EQ(u"built at run time", Text(kind.name));
}

// A named result becomes 0x30000 + result * 4 + 3: 108 gives 435, which is 0x1B3, and so 0x301B3.
// Unnamed results collapse into 0x30007, the code of result 1, so their number is lost and the
// name alone tells the two apart.
TEST(ZevStatusFromTransferResult, NamedResultsKeepTheirNumberOthersBecomeTransferError)
{
    // The unnamed rows probe the edges of the gaps, such as 4 and 99 or 212 and 299. The largest
    // 32-bit value, whose product with 4 would overflow, must reach the fallback as well.
    const struct
    {
        uint32_t result;
        uint32_t code;
        const char16_t* name;
    } rows[] = {
        {0, 0x30003, u"ZEVSTATUS_TRANSFER_OK"},
        {1, 0x30007, u"ZEVSTATUS_TRANSFER_EUNSPECIFIED"},
        {3, 0x3000F, u"ZEVSTATUS_TRANSFER_EEXTRACT_FAILED"},
        {108, 0x301B3, u"ZEVSTATUS_TRANSFER_ESOURCE_DATA_PROBLEM"},
        {110, 0x301BB, u"ZEVSTATUS_TRANSFER_ESOURCE_UNSPECIFIED"},
        {208, 0x30343, u"ZEVSTATUS_TRANSFER_ETARGET_DATA_PROBLEM"},
        {211, 0x3034F, u"ZEVSTATUS_TRANSFER_ETARGET_UNSPECIFIED"},
        {300, 0x304B3, u"ZEVSTATUS_TRANSFER_ETARGET_CREATE_DIR_FAILED"},
        {4, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {99, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {111, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {199, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {212, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {299, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {301, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
        {0xFFFFFFFFu, 0x30007, u"ZEVSTATUS_TRANSFER_ERROR"},
    };
    for (const auto& row : rows)
    {
        const ZEVSTATUS status = ZEVSTATUS_FromTransferResult(row.result);
        EXPECT_EQ(row.code, status.code) << row.result;
        EXPECT_EQ(std::u16string(row.name), Text(status.name)) << row.result;
    }
    // A finished transfer is recognised by comparison with result 0, and equals nothing else.
    EXPECT_TRUE(ZEVSTATUS_FromTransferResult(0) == ZEVSTATUS_FromTransferResult(0));
    // Result 0 gives 0x30003, which differs from this constant, so the constant cannot be used to
    // detect a finished transfer.
    EXPECT_FALSE(ZEVSTATUS_FromTransferResult(0) == ZEVSTATUS_TRANSFER_SUCCESS);
    EXPECT_TRUE(ZEVSTATUS_FromTransferResult(107) == ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND);
}

TEST(NumberToString, UsesTheSystemFormats)
{
    EXPECT_STREQ("-42", NumberToCSTRING(-42).c_str());
    // Would print as -1 if the value went through a signed 32-bit overload.
    EXPECT_STREQ("4294967295", NumberToCSTRING(4294967295u).c_str());
    EXPECT_STREQ("-9223372036854775807", NumberToCSTRING(int64_t(-9223372036854775807LL)).c_str());
    EXPECT_STREQ("18446744073709551615", NumberToCSTRING(uint64_t(18446744073709551615ULL)).c_str());
    EXPECT_STREQ("2.500000", NumberToCSTRING(2.5).c_str());
    // Where int64_t is long, long long is a separate type, and the call still has to resolve
    // without ambiguity.
    EXPECT_STREQ("-5", NumberToCSTRING(-5LL).c_str());
    EXPECT_EQ(u"-42", Text(NumberToWSTRING(-42)));
    EXPECT_EQ(u"4294967295", Text(NumberToWSTRING(4294967295u)));
    EXPECT_EQ(u"18446744073709551615", Text(NumberToWSTRING(uint64_t(18446744073709551615ULL))));
    // Doubles get six decimals, so the rest of 0.3333... is cut off by rounding.
    EXPECT_EQ(u"0.333333", Text(NumberToWSTRING(1.0 / 3)));
}

} // namespace
