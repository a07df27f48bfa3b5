// The order of two versions of one item.
#include "backend/install_records.h"
#include "baselib/debugtools/assert.h"

// Orders two versions by timestamp when their content ids are equal, and otherwise by the low bits
// of the ids, with the timestamp settling a tie.
bool VERSION_DEF::IsNewerThan(const VERSION_DEF& ver) const
{
    if (m_contentID == ver.m_contentID)
        return m_timestamp > ver.m_timestamp;
    const uint32_t rule = m_contentID & 0xC0000000u;
    const uint32_t other = ver.m_contentID & 0xC0000000u;
    // An id with both top bits clear compares by 9 bits, any other by 22. With 9 bits, 0x203 & 511
    // gives 3, so 0x203 ranks below 0x004.
    uint32_t mask = 4194303u;
    if (rule == 0)
    {
        mask = 511u;
        ASSERT_AS(other == 0, "(ver.m_contentID & 0xC0000000) == 0");
    }
    else if (rule == 0x80000000u || rule == 0x40000000u)
    {
        ASSERT_AS(
            other == 0x80000000u || other == 0x40000000u,
            "(ver.m_contentID & 0xC0000000) == 0x80000000 || (ver.m_contentID & 0xC0000000) == 0x40000000");
    }
    else
    {
        ASSERT_AS(other == 0xC0000000u, "(ver.m_contentID & 0xC0000000) == 0xC0000000");
    }
    const uint32_t mine = m_contentID & mask;
    const uint32_t theirs = ver.m_contentID & mask;
    if (mine == theirs)
    {
        ASSERT_AS(m_timestamp != ver.m_timestamp, "m_timestamp != ver.m_timestamp");
        return m_timestamp > ver.m_timestamp;
    }
    return mine > theirs;
}
