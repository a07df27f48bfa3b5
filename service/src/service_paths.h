// The one rule for names the service takes from requests and templates.
#pragma once

#include <QString>

// 1..128 of A-Z a-z 0-9 _ - ., not starting with "." (no "..", no hidden
// file, no separator of any kind).
bool IsPlainSegment(const QString& segment);
// "/"-separated plain segments, none empty.
bool IsPlainRelativePath(const QString& path);
