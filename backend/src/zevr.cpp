/*
 * Defines the process-wide exit flag, which is zero at program start.
 */
#include "backend/zevr.h"

int g_WeAreExiting = 0;
