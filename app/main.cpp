#include "shell/vellicor_app.h"

// The one application object; its guard probes the instance locks before main runs.
CVellicorApp theApp;

int main(int argc, char** argv)
{
    InstallPlainMessageBox();
    theApp.SetCommandLine(argc, argv);
    return theApp.WinMain();
}
