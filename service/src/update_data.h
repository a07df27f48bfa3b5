// The program-update and partner parts of a demo service data folder, made
// from the template (service/README.md, "Program update" and "Partner download").
#pragma once

#include <QString>

// Writes outDir/selfupdate (the manifest with the installer's size, SHA-256
// and URL, and the installer itself) and copies outDir/partner, when the
// template has them. False with error set when a part is malformed.
bool MakeUpdateData(const QString& templateDir, const QString& outDir, QString& error);
