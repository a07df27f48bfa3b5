// Makes a demo service data folder from a template: documents copied, package
// files written with made-up bytes (the same at every run) and their sizes and
// SHA-256 values written into the catalogues (service/README.md, "Data folder").
#pragma once

#include <QString>

// Replaces outDir with the made folder; false with error set when the template
// is malformed or a file cannot be written.
bool MakeDemoServiceData(const QString& templateDir, const QString& outDir, QString& error);
