// Runs the demo content service alone until it is stopped.
//
//   quorvex-demo-service [--port N] [--data DIR] [--lang DIR] [--corrupt] [--cut-after BYTES]
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <limits>

#include "service/demo_service.h"

// Parses the command line, sets up one DemoService and runs the Qt event loop until the process is
// stopped. The options reach the service before Start, so the first request already meets them. A
// bad number ends with exit code 2, a failed start with 1 and the service's own error text.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The demo content service on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port to listen on (0: a free one).", "N", "0");
    const QCommandLineOption data("data", "Data folder to serve.", "DIR", DemoService::DefaultDataDir());
    const QCommandLineOption lang("lang", "Folder of the built language packs.", "DIR",
                                  DemoService::DefaultLanguageDir());
    const QCommandLineOption corrupt("corrupt", "Serve package files with one byte changed (tests).");
    const QCommandLineOption cut("cut-after", "Close every package download after BYTES (tests).", "BYTES");
    parser.addOptions({port, data, lang, corrupt, cut});
    parser.process(app);

    bool ok = false;
    // The upper bound keeps the cast to uint16_t below from wrapping: 65536 would become 0 and
    // quietly pick a free port.
    const uint port16 = parser.value(port).toUInt(&ok);
    if (!ok || port16 > 65535)
    {
        std::fprintf(stderr, "quorvex-demo-service: --port wants 0..65535\n");
        return 2;
    }
    DemoService service;
    service.SetLanguageDir(parser.value(lang));
    service.SetCorruptPackages(parser.isSet(corrupt));
    if (parser.isSet(cut))
    {
        const qlonglong bytes = parser.value(cut).toLongLong(&ok);
        if (!ok || bytes < 0)
        {
            std::fprintf(stderr, "quorvex-demo-service: --cut-after wants a byte count\n");
            return 2;
        }
        // The largest int as the count makes the cut hold for every download of the run; 0 bytes
        // is accepted too.
        service.CutNextDownloads(std::numeric_limits<int>::max(), bytes);
    }
    const QUrl base = service.Start(parser.value(data), static_cast<uint16_t>(port16));
    if (base.isEmpty())
    {
        std::fprintf(stderr, "quorvex-demo-service: %s\n", qPrintable(service.LastError()));
        return 1;
    }
    std::printf("Serving %s\n", qPrintable(base.toString()));
    // A piped stdout is buffered in blocks, so without the flush a program waiting for the address
    // would not see it while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
