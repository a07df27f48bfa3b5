/*
 * Tests names against a fixed ASCII whitelist, alone or as a slash-separated path, so an accepted
 * name can be joined to a folder without adding a separator or a "..".
 */
#include "service_paths.h"

#include <QStringList>

bool IsPlainSegment(const QString& segment)
{
    if (segment.isEmpty() || segment.size() > 128 || segment.front() == u'.')
        return false;
    for (QChar c : segment)
    {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'_' || u == u'-' || u == u'.';
        if (!plain)
            return false;
    }
    return true;
}

bool IsPlainRelativePath(const QString& path)
{
    // split keeps empty parts, so "", "/a", "a/" and "a//b" all fail on an empty segment.
    const QStringList segments = path.split(u'/');
    for (const QString& segment : segments)
        if (!IsPlainSegment(segment))
            return false;
    return true;
}
