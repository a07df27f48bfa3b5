// Makes the demo service's data folder at build time from its template.
//
//   make_demo_service <template folder> <data folder>
#include <QFile>
#include <QString>

#include <cstdio>

#include "service/demo_data.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_demo_service <template folder> <data folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QString error;
    if (!MakeDemoServiceData(QString::fromLocal8Bit(argv[1]), out, error))
    {
        std::fprintf(stderr, "make_demo_service: %s\n", qPrintable(error));
        return 1;
    }
    QFile stamp(out + "/.made");
    if (!stamp.open(QIODevice::WriteOnly) || stamp.write("made\n") < 0)
    {
        std::fprintf(stderr, "make_demo_service: cannot write the stamp\n");
        return 1;
    }
    return 0;
}
