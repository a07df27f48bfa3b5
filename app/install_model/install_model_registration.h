// The install model's steps at the program's end: space requests dropped on
// the UI thread (a job waiting for an answer goes on), then the background
// jobs joined.
#pragma once

void RegisterInstallModelExitSteps();
